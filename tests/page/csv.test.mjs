import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowser } from './harness.mjs';
import { sampleReport, blobColumn, index, table } from './fixtures.mjs';

const withPage = useBrowser();
const BOM = '\uFEFF';
const lines = (...l) => BOM + l.join('\r\n');

const csvReport = () => sampleReport({
  census: {
    totalPages: 81,
    rows: [
      { key: 'data', label: 'Dados', pages: 10, bytes: 81920, pct: 12.3456 },
      { key: 'blob', label: 'BLOB', pages: 5, bytes: 40960, pct: 0.125 },
    ],
  },
  indexes: [
    index('CLIENTES', 'PK_CLIENTES', { bytes: 60 * 8192, nodes: 20000, dupPct: 33.3, depth: 2 }),
    index('CLIENTES', 'IDX_CIDADE', { bytes: 40 * 8192, nodes: 20000, dupPct: 33.5, depth: 2 }),
    index('PEDIDOS', 'PK_PEDIDOS', { bytes: 150 * 8192, nodes: 1234567, dupPct: 0, depth: 3 }),
  ],
});

// Clicks the export button, picks `path` in the save dialog and lets the
// native write succeed; gives back the dialog options and the written text.
async function exportTo(p, path = '/tmp/saida.csv') {
  await p.click('#btn-csv');
  const save = (await p.calls('save')).at(-1);
  await p.answer('save', path);
  const write = (await p.calls('save_text')).at(-1);
  await p.answer('save_text', null);
  assert.equal(write.args.path, path);
  assert.equal(await p.text('#st-right'), 'CSV salvo em ' + path);
  return { options: save.args, content: write.args.content };
}

const exports = [
  { tab: 'comp', file: 'composicao.csv', content: lines(
    'tipo;paginas;bytes;percentual',
    'Dados;10;81920;12.35',
    'BLOB;5;40960;0.13') },
  { tab: 'tab', file: 'maiores_tabelas.csv', content: lines(
    'tabela;dados_bytes;indices_bytes;blobs_bytes;total_bytes;registros;bytes_por_registro;fill_pct;indices;versoes',
    'PEDIDOS;2048000;1228800;614400;3891200;1234567;120;59;2;0',
    'CLIENTES;1638400;819200;0;2457600;20000;46;83;2;1500',
    'LOG;409600;0;0;409600;10;0;0;0;3') },
  { tab: 'idx', file: 'maiores_indices.csv', content: lines(
    'indice;tabela;bytes;nodes;dup_pct;depth',
    'PK_PEDIDOS;PEDIDOS;1228800;1234567;0;3',
    'PK_CLIENTES;CLIENTES;491520;20000;33;2',
    'IDX_CIDADE;CLIENTES;327680;20000;34;2') },
  { tab: 'blob', file: 'colunas_blob.csv', content: lines(
    'coluna;payload_bytes;quantidade;media_bytes;pct_blobs',
    'PEDIDOS.ANEXO;460800;300;1536;75.00',
    'PEDIDOS.NOTAS;153600;1000;154;25.00') },
];

test('each tab exports its grid byte for byte', () =>
  withPage({}, async (p) => {
    await p.load(csvReport());
    for (const e of exports) {
      await p.tab(e.tab);
      const got = await exportTo(p);
      assert.deepEqual(got.options, { defaultPath: e.file, filters: [{ name: 'CSV', extensions: ['csv'] }] }, e.tab);
      assert.equal(got.content, e.content, e.tab);
      assert.deepEqual([...Buffer.from(got.content, 'utf8').subarray(0, 3)], [0xef, 0xbb, 0xbf]);
    }
  }));

test('the export follows the grid order and a column with all BLOB bytes has 100.00', () =>
  withPage({}, async (p) => {
    await p.load(sampleReport({ blobs: [blobColumn('SOLTA', 'ÚNICA;X', { count: 3, bytes: 4096 })] }));
    await p.sortBy('tab', 'name');
    assert.equal((await exportTo(p)).content, lines(
      'tabela;dados_bytes;indices_bytes;blobs_bytes;total_bytes;registros;bytes_por_registro;fill_pct;indices;versoes',
      'CLIENTES;1638400;819200;0;2457600;20000;46;83;2;1500',
      'LOG;409600;0;0;409600;10;0;0;0;3',
      'PEDIDOS;2048000;1228800;614400;3891200;1234567;120;59;2;0'));
    await p.tab('blob');
    assert.equal((await exportTo(p)).content, lines(
      'coluna;payload_bytes;quantidade;media_bytes;pct_blobs',
      '"SOLTA.ÚNICA;X";4096;3;1365;100.00'));
  }));

// Reads CSV text as RFC 4180 does: quoted fields may hold the separator, line
// breaks and doubled quotes.
function parseCsv(text) {
  const rows = [[]];
  let field = '';
  let quoted = false;
  for (let i = 0; i < text.length; i++) {
    const ch = text[i];
    if (quoted) {
      if (ch === '"' && text[i + 1] === '"') { field += '"'; i++; } else if (ch === '"') quoted = false;
      else field += ch;
    } else if (ch === '"' && field === '') quoted = true;
    else if (ch === ';') { rows.at(-1).push(field); field = ''; }
    else if (ch === '\r' && text[i + 1] === '\n') { rows.at(-1).push(field); field = ''; rows.push([]); i++; }
    else field += ch;
  }
  rows.at(-1).push(field);
  return rows;
}

test('names that would split a line or start a formula stay one plain text field', () =>
  withPage({}, async (p) => {
    const cases = [
      { name: 'a;b', line: '"a;b"', read: 'a;b' },
      { name: 'q"x', line: '"q""x"', read: 'q"x' },
      { name: 'l\r\nm', line: '"l\r\nm"', read: 'l\r\nm' },
      { name: '=1+2', line: "'=1+2", read: "'=1+2" },
      { name: '@x', line: "'@x", read: "'@x" },
      { name: '-x', line: "'-x", read: "'-x" },
      { name: '+x', line: "'+x", read: "'+x" },
      { name: '\tx', line: "'\tx", read: "'\tx" },
      // A spreadsheet that trims blanks before it reads a formula.
      { name: ' =1+2', line: "' =1+2", read: "' =1+2" },
      { name: '\t\t-x', line: "'\t\t-x", read: "'\t\t-x" },
      { name: '\u00a0\u3000@x', line: "'\u00a0\u3000@x", read: "'\u00a0\u3000@x" },
      { name: ' CLIENTES', line: ' CLIENTES', read: ' CLIENTES' },
      { name: '=HYPERLINK("http://e.x")', line: '"\'=HYPERLINK(""http://e.x"")"', read: '\'=HYPERLINK("http://e.x")' },
      { name: 'CLIENTES_2024', line: 'CLIENTES_2024', read: 'CLIENTES_2024' },
    ];
    // Sizes 10, 9, 8, … pages: the grid keeps the cases' order.
    const tables = cases.map((c, i) => table(c.name, { data: (cases.length - i) * 8192, records: 1 }));
    await p.load(sampleReport({ tables, indexes: [], blobs: [] }));
    const content = (await exportTo(p)).content;
    const rows = parseCsv(content.slice(1));
    assert.equal(rows.length, cases.length + 1);
    cases.forEach((c, i) => {
      const rest = `;${(cases.length - i) * 8192};0;0;${(cases.length - i) * 8192};1;0;0;0;0`;
      assert.ok(content.includes('\r\n' + c.line + rest), c.name);
      assert.deepEqual(rows[i + 1], [c.read, ...rest.slice(1).split(';')], c.name);
    });
  }));

test('a step that did not run exports the header line only', async () => {
  const cases = [
    { tab: 'comp', report: { census: null }, content: lines('tipo;paginas;bytes;percentual') },
    { tab: 'blob', report: { blobs: [], blobsMeasured: false }, content: lines('coluna;payload_bytes;quantidade;media_bytes;pct_blobs') },
  ];
  for (const c of cases) {
    await withPage({}, async (p) => {
      await p.load(sampleReport(c.report));
      await p.tab(c.tab);
      assert.equal((await exportTo(p)).content, c.content, c.tab);
    });
  }
});

test('a cancelled or failed save leaves the file alone and says so only on failure', async () => {
  const cases = [
    { name: 'dialog cancelled', dialog: ['ok', null], write: null, status: 'Tabelas por tamanho · 3 linhas' },
    { name: 'dialog failed', dialog: ['fail', 'diálogo indisponível'], write: null, status: 'Falha ao salvar: diálogo indisponível' },
    { name: 'write refused', dialog: ['ok', '/ro/x.csv'], write: '/ro/x.csv: Permission denied (os error 13)',
      status: 'Falha ao salvar: /ro/x.csv: Permission denied (os error 13)' },
  ];
  for (const c of cases) {
    await withPage({}, async (p) => {
      await p.load(sampleReport());
      await p.click('#btn-csv');
      if (c.dialog[0] === 'ok') await p.answer('save', c.dialog[1]); else await p.reject('save', c.dialog[1]);
      const writes = await p.calls('save_text');
      assert.equal(writes.length, c.write ? 1 : 0, c.name);
      if (c.write) await p.reject('save_text', c.write);
      assert.equal(await p.text('#st-right'), c.status, c.name);
      assert.equal(await p.text('.seg .on'), 'Maiores tabelas', 'the report view is unchanged');
      // The next render replaces the message.
      await p.tab('idx');
      assert.equal(await p.text('#st-right'), 'Índices por tamanho · 4 linhas', c.name);
    });
  }
});

test('the export button does nothing outside a ready report tab', () =>
  withPage({}, async (p) => {
    await p.page.evaluate(() => document.getElementById('btn-csv').click());
    await p.load(sampleReport());
    await p.tab('obs');
    await p.page.evaluate(() => document.getElementById('btn-csv').click());
    assert.deepEqual(await p.calls('save'), []);
  }));
