import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowser } from './harness.mjs';
import { sampleReport, table, index, blobColumn, censusRow } from './fixtures.mjs';

const withPage = useBrowser();
const KiB = 1024;

// Text and colour of one cell of the current grid, by row name and header.
const cell = (p, rowName, header) => p.page.evaluate(([n, h]) => {
  const heads = [...document.querySelectorAll('#scroller .g.h > .c')].map((c) => c.textContent.replace(/[↑↓]/g, '').trim());
  const i = heads.indexOf(h);
  const row = [...document.querySelectorAll('#scroller .g.r')].find((r) => r.querySelector('.c').textContent === n);
  const c = row.querySelectorAll(':scope > .c')[i];
  return { text: c.textContent, color: getComputedStyle(c.firstElementChild ?? c).color };
}, [rowName, header]);

const WARN = 'rgb(180, 83, 10)';
const TEXT = 'rgb(26, 26, 26)';
const FAINT = 'rgb(160, 164, 171)';

function formatsReport() {
  const sizes = [1023, 1024, 1280, 1536, 1048575, 1048576, 1073741824];
  return sampleReport({
    census: {
      totalPages: 1000,
      rows: [0, 0.04, 0.05, 12.345].map((pct, i) => ({ key: 'type_' + (20 + i), label: 'P' + pct, pages: 1, bytes: 8192, pct })),
    },
    tables: [
      ...sizes.map((b) => table('S' + b, { data: b })),
      table('F59', { data: 8192, fill: 59, records: 1234567, avgRecord: 45.5 }),
      table('F60', { data: 8192, fill: 60, avgRecord: 45.49 }),
      table('F0', { data: 8192, fill: 0 }),
    ],
    indexes: [index('F59', 'D335', { dupPct: 33.5 }), index('F59', 'D333', { dupPct: 33.3 })],
    blobs: [blobColumn('F59', 'B', { count: 2, bytes: 2561, avg: 1280.5 })],
  });
}

test('numbers and sizes are written the pt-BR way with exact halves upward', () =>
  withPage({}, async (p) => {
    await p.load(formatsReport());
    const cases = [
      ['tab', 'S1023', 'Total', '1023 B'],
      ['tab', 'S1024', 'Total', '1,0 KiB'],
      ['tab', 'S1280', 'Total', '1,3 KiB'],
      ['tab', 'S1536', 'Total', '1,5 KiB'],
      ['tab', 'S1048575', 'Total', '1024,0 KiB'],
      ['tab', 'S1048576', 'Total', '1,0 MiB'],
      ['tab', 'S1073741824', 'Total', '1,00 GiB'],
      ['tab', 'F59', 'Registros', '1.234.567'],
      ['tab', 'F59', 'B/reg', '46'],
      ['tab', 'F60', 'B/reg', '45'],
      ['tab', 'F59', 'Fill', '59%', WARN],
      ['tab', 'F60', 'Fill', '60%', TEXT],
      ['tab', 'F0', 'Fill', '0%', TEXT],
      ['tab', 'F0', 'Dados', '8,0 KiB', TEXT],
      ['tab', 'F0', 'Índices', '0 B', FAINT],
      ['comp', 'P0', '%', '0,0%'],
      ['comp', 'P0.04', '%', '<0,1%'],
      ['comp', 'P0.05', '%', '0,1%'],
      ['comp', 'P12.345', '%', '12,3%'],
      ['idx', 'D335', 'Dup', '34%'],
      ['idx', 'D333', 'Dup', '33%'],
      ['blob', 'F59.B', 'Média', '1,3 KiB'],
      ['blob', 'F59.B', 'Qtd', '2'],
    ];
    for (const [tab, row, header, text, color] of cases) {
      await p.tab(tab);
      const got = await cell(p, row, header);
      assert.equal(got.text, text, `${tab} ${row} ${header}`);
      if (color) assert.equal(got.color, color, `${tab} ${row} ${header} colour`);
    }
  }));

test('report-wide figures: pages, elapsed time and counts', () =>
  withPage({}, async (p) => {
    const cases = [
      { report: { fileSize: 20480, census: null, elapsedMs: 1234 }, pages: '3 páginas', elapsed: '2 itens · análise em 1,2 s' },
      { report: { fileSize: 8192 * 1234567, census: null, elapsedMs: 1250 }, pages: '1.234.567 páginas', elapsed: '2 itens · análise em 1,3 s' },
      { report: { elapsedMs: 1234500, findings: [] }, pages: '1.000 páginas', elapsed: '0 itens · análise em 1234,5 s' },
    ];
    for (const c of cases) {
      await p.load(sampleReport(c.report));
      assert.equal(await p.text('#st-pages'), c.pages);
      await p.tab('obs');
      assert.equal(await p.text('.panel-head .s'), c.elapsed);
      await p.tab('tab');
    }
  }));

test('the head, the size block and the notes follow what the run measured', async () => {
  const noFile = 'Composição indisponível: o censo de páginas não foi executado (arquivo não acessível localmente).';
  const cases = [
    { name: 'file and census', report: {},
      head: ['banco.fdb', '7,8 MiB · 8.192.000 bytes · censo exato de páginas'], label: 'Tamanho do arquivo', big: '7,8 MiB',
      legend: ['BLOB1,2 MiB · 15,0%', 'Dados3,9 MiB · 50,0%', 'Índices2,0 MiB · 25,0%', 'Outros800,0 KiB · 10,0%'],
      comp: null, lines: '1.000 páginas de 8.192 bytes' },
    { name: 'file without census', report: { census: null, fileSize: 3 * 8192 * 1024 },
      head: ['banco.fdb', '24,0 MiB · 25.165.824 bytes · sem censo de páginas'], label: 'Tamanho do arquivo', big: '24,0 MiB',
      legend: ['Composição indisponível: o censo de páginas não foi executado.'],
      comp: 'O censo de páginas não foi executado. Refaça a análise com “Censo de páginas” marcado.', lines: '3.072 páginas de 8.192 bytes' },
    { name: 'no file, no census', report: { census: null, fileSize: null },
      head: ['banco.fdb', '6,4 MiB · sem censo de páginas'], label: 'Tamanho estimado (tabelas + índices + blobs)', big: '6,4 MiB',
      legend: [noFile],
      comp: 'O censo de páginas não foi executado: o arquivo não está acessível neste computador. Refaça a análise com “Censo de páginas” marcado.',
      lines: '825 páginas de 8.192 bytes' },
  ];
  for (const c of cases) {
    await withPage({}, async (p) => {
      await p.load(sampleReport(c.report));
      assert.deepEqual([await p.text('#head .name'), await p.text('#head .sub')], c.head, c.name);
      assert.equal(await p.text('.hero .size .lbl'), c.label, c.name);
      assert.equal(await p.text('.hero .big'), c.big, c.name);
      assert.equal((await p.texts('.hero .size .lbl'))[1], c.lines, c.name);
      assert.deepEqual(await p.texts('.legend .it'), c.legend, c.name);
      await p.tab('comp');
      if (c.comp) {
        assert.equal(await p.text('.panel > p'), c.comp, c.name);
        assert.equal(await p.page.locator('#scroller, .detail').count(), 0, c.name);
        assert.equal(await p.text('#st-right'), 'Composição do arquivo · 0 linhas');
      } else {
        assert.equal(await p.text('.panel-head .s'), 'Censo exato · 1.000 páginas de 8.192 bytes');
      }
    });
  }
});

test('the head shows the last piece of the database path', () =>
  withPage({}, async (p) => {
    const cases = [
      ['servidor:C:\\dados\\banco.fdb', 'banco.fdb'],
      ['/var/lib/firebird/data/loja.fdb', 'loja.fdb'],
      ['127.0.0.1:/srv/x.fdb', 'x.fdb'],
      ['employee', 'employee'],
      [':/\\', ':/\\'],
    ];
    for (const [database, name] of cases) {
      await p.load(sampleReport({ database }));
      assert.equal(await p.text('#head .name'), name, database);
    }
  }));

test('the summary figures and BLOB tab without a measurement, and a report without tables', () =>
  withPage({}, async (p) => {
    await p.load(sampleReport());
    assert.deepEqual(await p.texts('.kpi'), ['Payload BLOB600,0 KiB1.300 blobs', 'Maior tabela3,7 MiBPEDIDOS']);
    assert.deepEqual(await p.texts('.seg > *'),
      ['Composição do arquivo', 'Maiores tabelas', 'Maiores índices', 'Colunas BLOB por volume', 'Observações (2)']);

    await p.load(sampleReport({ tables: [], indexes: [], blobs: [], blobsMeasured: false, findings: [] }));
    assert.deepEqual(await p.texts('.kpi'), ['Payload BLOB—não medido', 'Maior tabela—']);
    assert.equal(await p.text('.seg > :last-child'), 'Observações (0)');
    assert.equal(await p.page.locator('#scroller .g.h').count(), 1);
    assert.equal(await p.page.locator('#scroller .g.r').count(), 0);
    assert.equal(await p.page.evaluate(() => document.querySelector('.detail').outerHTML), '<div class="card detail"></div>');
    await p.tab('blob');
    assert.equal(await p.text('.panel > p'),
      'A medição de BLOBs não foi executada. Refaça a análise com “Medir payload das colunas BLOB” marcado.');
    assert.equal(await p.page.locator('#btn-csv').isDisabled(), false);
    await p.tab('obs');
    assert.equal(await p.page.locator('#btn-csv').isDisabled(), true);
    assert.equal(await p.text('#st-right'), 'Observações');
  }));

test('bars keep their least widths and BLOB shares are of all BLOB bytes', () =>
  withPage({}, async (p) => {
    await p.load(sampleReport({
      census: { totalPages: 100000, rows: [censusRow('data', 'Dados', 99999, 100000), censusRow('blob', 'BLOB', 1, 100000)] },
      fileSize: 100000 * 8192,
      blobs: [blobColumn('T', 'GRANDE', { count: 1, bytes: 1000000 }), blobColumn('T', 'MINIMA', { count: 1, bytes: 1 }),
        blobColumn('T', 'VAZIA', { count: 5, bytes: 0 })],
    }));
    const widths = (sel) => p.page.evaluate((s) => [...document.querySelectorAll(s)].map((e) => e.style.width), sel);
    assert.deepEqual(await widths('.compbar > span'), ['0.4%', '99.999%', '0.4%', '0.4%']);
    await p.tab('comp');
    assert.deepEqual(await widths('#scroller .bar > span'), ['99.999%', '0.5%']);
    await p.tab('blob');
    assert.deepEqual((await p.rows()).map((r) => r[0]), ['T.GRANDE', 'T.MINIMA'], 'no row for an empty column');
    assert.deepEqual(await widths('#scroller .bar > span'), ['100%', '0.3%']);
    assert.equal((await cell(p, 'T.GRANDE', '% blobs')).text, '100,0%');
    assert.equal((await cell(p, 'T.MINIMA', '% blobs')).text, '<0,1%');
  }));

// Each case: grid, key, header, the first click's arrow, and the column whose
// values must then be in order (by the raw fixture values).
const firstClicks = [
  ['tab', 'name', 'Tabela', '↑', (t) => t.name],
  ['tab', 'dados', 'Dados', '↓', (t) => t.dataBytes],
  ['tab', 'idx', 'Índices', '↓', (t) => t.indexBytes],
  ['tab', 'blobs', 'Blobs', '↓', (t) => t.blobBytes],
  ['tab', 'regs', 'Registros', '↓', (t) => t.records],
  ['tab', 'bpr', 'B/reg', '↓', (t) => t.avgRecord],
  ['tab', 'fill', 'Fill', '↓', (t) => t.fill],
  ['tab', 'nidx', '#Idx', '↓', (t) => t.indexCount],
  ['idx', 'name', 'Índice', '↑', (i) => i.name],
  ['idx', 'table', 'Tabela', '↑', (i) => i.table],
  ['idx', 'nodes', 'Nodes', '↓', (i) => i.nodes],
  ['idx', 'dup', 'Dup', '↓', (i) => i.dupPct],
  ['idx', 'depth', 'Depth', '↓', (i) => i.depth],
  ['comp', 'label', 'Tipo de página', '↑', (c) => c.label],
  ['comp', 'size', 'Tamanho', '↓', (c) => c.bytes],
  ['comp', 'pct', '%', '↓', (c) => c.pct],
  ['blob', 'name', 'Coluna', '↑', (b) => b.table + '.' + b.column],
  ['blob', 'qtd', 'Qtd', '↓', (b) => b.count],
  ['blob', 'media', 'Média', '↓', (b) => b.avg],
];

function expectedOrder(report, grid, value, d) {
  const list = { tab: report.tables, idx: report.indexes, comp: report.census.rows, blob: report.blobs.filter((b) => b.bytes > 0) }[grid];
  const id = { tab: (t) => t.name, idx: (i) => i.name, comp: (c) => c.label, blob: (b) => b.table + '.' + b.column }[grid];
  const cmp = (a, b) => (typeof value(a) === 'string' ? value(a).localeCompare(value(b)) : value(a) - value(b));
  return list.slice().sort((a, b) => d * cmp(a, b)).map(id);
}

test('a first click sorts by the column in its own direction, a second click flips it', () =>
  withPage({}, async (p) => {
    const report = sampleReport();
    await p.load(report);
    for (const [grid, key, header, arrow, value] of firstClicks) {
      await p.tab(grid);
      for (const [click, want] of [[1, arrow], [2, arrow === '↑' ? '↓' : '↑']]) {
        await p.sortBy(grid, key);
        const right = !['Tabela', 'Índice', 'Tipo de página', 'Coluna'].includes(header);
        const label = right ? `${want} ${header}` : `${header} ${want}`;
        assert.equal(await p.text('#scroller .th.on'), label, `${grid}:${key} click ${click}`);
        assert.equal(await p.page.locator('#scroller .th.on').count(), 1);
        const order = (await p.rows()).map((r) => r[0]);
        assert.deepEqual(order, expectedOrder(report, grid, value, want === '↑' ? 1 : -1), `${grid}:${key} click ${click}`);
      }
    }
  }));

test('equal values keep the report order in both directions', () =>
  withPage({}, async (p) => {
    const same = { data: 8192 };
    await p.load(sampleReport({ tables: [table('B', same), table('A', same), table('C', same)], indexes: [] }));
    assert.deepEqual((await p.rows()).map((r) => r[0]), ['B', 'A', 'C']);
    await p.sortBy('tab', 'total');
    assert.equal(await p.text('#scroller .th.on'), '↑ Total');
    assert.deepEqual((await p.rows()).map((r) => r[0]), ['B', 'A', 'C']);
  }));

test('a chosen row stays selected across re-sorts; without a choice the first row is', () =>
  withPage({}, async (p) => {
    await p.load(sampleReport());
    await p.tab('idx');
    const sel = async () => [await p.text('#scroller .g.r.sel > .c'), await p.text('.detail .tt'), await p.page.locator('#scroller .g.r.sel').count()];
    assert.deepEqual(await sel(), ['PK_PEDIDOS', 'PK_PEDIDOS', 1]);
    await p.sortBy('idx', 'name');
    assert.deepEqual(await sel(), ['IDX_CIDADE', 'IDX_CIDADE', 1], 'the highlight follows the new first row');
    await p.page.locator('#scroller .g.r', { hasText: 'PK_CLIENTES' }).click();
    assert.deepEqual(await sel(), ['PK_CLIENTES', 'PK_CLIENTES', 1]);
    for (const key of ['size', 'nodes', 'table', 'name']) {
      await p.sortBy('idx', key);
      assert.deepEqual(await sel(), ['PK_CLIENTES', 'PK_CLIENTES', 1], key);
    }
    await p.tab('tab');
    await p.tab('idx');
    assert.deepEqual(await sel(), ['PK_CLIENTES', 'PK_CLIENTES', 1], 'kept across tab changes');
  }));

test('the grid keeps its scroll position on the same tab and starts at the top on another', () =>
  withPage({}, async (p) => {
    const tables = Array.from({ length: 300 }, (_, i) => table('T' + String(i).padStart(3, '0'), { data: (300 - i) * 8192 }));
    await p.load(sampleReport({ tables }));
    const top = () => p.page.evaluate(() => document.getElementById('scroller').scrollTop);
    await p.page.evaluate(() => { document.getElementById('scroller').scrollTop = 2000; });
    await p.page.locator('#scroller .g.r', { hasText: 'T060' }).click();
    assert.equal(await top(), 2000, 'after a selection');
    assert.equal(await p.text('.detail .tt'), 'T060');
    await p.sortBy('tab', 'name');
    assert.equal(await top(), 2000, 'after a sort');
    const header = await p.page.evaluate(() => document.querySelector('#scroller .g.h').getBoundingClientRect().top -
      document.getElementById('scroller').getBoundingClientRect().top);
    assert.equal(header, 0, 'the header line stays at the top while scrolled');
    await p.tab('idx');
    await p.tab('tab');
    assert.equal(await top(), 0, 'after a change of tab');
  }));

test('an empty database file gives zero shares, not undefined ones', () =>
  withPage({}, async (p) => {
    await p.load(sampleReport({ fileSize: 0, census: { totalPages: 0, rows: [] }, tables: [], indexes: [], blobs: [] }));
    assert.equal(await p.text('#head .sub'), '0 B · 0 bytes · censo exato de páginas');
    assert.deepEqual(await p.texts('.legend .it'), ['BLOB0 B · 0,0%', 'Dados0 B · 0,0%', 'Índices0 B · 0,0%', 'Outros0 B · 0,0%']);
    assert.deepEqual(await p.page.evaluate(() => [...document.querySelectorAll('.compbar > span')].map((s) => s.style.width)),
      ['0.4%', '0.4%', '0.4%', '0.4%']);
    await p.tab('comp');
    assert.deepEqual(await p.texts('#scroller .g.tot > .c'), ['Total', '', '0', '0 B', '100%']);
    assert.equal(await p.text('#st-pages'), '0 páginas');
  }));
