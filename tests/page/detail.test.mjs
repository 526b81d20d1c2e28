import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowser } from './harness.mjs';
import { sampleReport, table, index, blobColumn } from './fixtures.mjs';

const withPage = useBrowser();

const withGhostIndex = () => sampleReport({
  indexes: [...sampleReport().indexes, index('FANTASMA', 'IX_F', { bytes: 8192, nodes: 3, dupPct: 0, depth: 1 })],
});
const manyIndexes = () => sampleReport({
  tables: [table('LARGA', { data: 8192, index: 17 * 18 / 2 * 8192, indexCount: 17 })],
  indexes: Array.from({ length: 17 }, (_, i) => index('LARGA', 'IX_' + String(i + 1).padStart(2, '0'), { bytes: (i + 1) * 8192 })),
});
const oneColumn = () => sampleReport({ blobs: [blobColumn('SOLTA', 'UNICA', { count: 4, bytes: 4096 })] });

const cases = [
  { name: 'census row with a description', tab: 'comp', row: 'Pointer', want: {
    kind: 'Tipo de página', title: 'Pointer', sub: '60 páginas', big: '480,0 KiB', bigLabel: '6,0% do arquivo',
    segs: [['Pointer', '480,0 KiB', '6,0%'], ['Restante do arquivo', '7,3 MiB', '94,0%']],
    kv: [['Páginas', '60'], ['Bytes', '491.520'], ['Tamanho', '480,0 KiB'], ['% do arquivo', '6,0%']],
    desc: 'Ponteiros que mapeiam as páginas de dados de cada tabela.', groups: [] } },
  { name: 'census row of an unknown type', tab: 'comp', row: 'Tipo 12 (desconhecido)', want: {
    kind: 'Tipo de página', title: 'Tipo 12 (desconhecido)', sub: '5 páginas', big: '40,0 KiB', bigLabel: '0,5% do arquivo',
    segs: [['Tipo 12 (desconhecido)', '40,0 KiB', '0,5%'], ['Restante do arquivo', '7,8 MiB', '99,5%']],
    kv: [['Páginas', '5'], ['Bytes', '40.960'], ['Tamanho', '40,0 KiB'], ['% do arquivo', '0,5%']],
    desc: null, groups: [] } },
  { name: 'table with indexes and BLOB columns', tab: 'tab', row: 'PEDIDOS', want: {
    kind: 'Tabela', title: 'PEDIDOS', sub: '1.234.567 registros', big: '3,7 MiB', bigLabel: '47,5% do arquivo',
    segs: [['Dados', '2,0 MiB', '52,6%'], ['Índices', '1,2 MiB', '31,6%'], ['Blobs', '600,0 KiB', '15,8%']],
    kv: [['Registros', '1.234.567'], ['Bytes por registro', '120'], ['Fill médio das páginas', '59%'], ['Índices', '2'], ['Versões de registro', '0']],
    desc: null,
    groups: [{ title: 'Índices da tabela', items: [['PK_PEDIDOS', '1,2 MiB'], ['IDX_VAZIO', '0 B']] },
      { title: 'Colunas BLOB', items: [['ANEXO', '450,0 KiB'], ['NOTAS', '150,0 KiB']] }] },
    bars: ['100%', '0%', '100%', '33.3333%'] },
  { name: 'table without indexes or BLOB columns', tab: 'tab', row: 'LOG', want: {
    kind: 'Tabela', title: 'LOG', sub: '10 registros', big: '400,0 KiB', bigLabel: '5,0% do arquivo',
    segs: [['Dados', '400,0 KiB', '100,0%'], ['Índices', '0 B', '0,0%'], ['Blobs', '0 B', '0,0%']],
    kv: [['Registros', '10'], ['Bytes por registro', '0'], ['Fill médio das páginas', '0%'], ['Índices', '0'], ['Versões de registro', '3']],
    desc: null, groups: [] } },
  { name: 'table with 17 indexes lists the 15 largest', report: manyIndexes, tab: 'tab', row: 'LARGA',
    groups: [{ title: 'Índices da tabela', items: Array.from({ length: 15 }, (_, i) => {
      const n = 17 - i;
      return ['IX_' + String(n).padStart(2, '0'), (n * 8).toFixed(1).replace('.', ',') + ' KiB'];
    }) }] },
  { name: 'index without nodes', tab: 'idx', row: 'IDX_VAZIO', want: {
    kind: 'Índice', title: 'IDX_VAZIO', sub: 'Tabela PEDIDOS', big: '0 B', bigLabel: '0,0% dos índices da tabela',
    segs: [['Este índice', '0 B', '0,0%'], ['Demais índices da tabela', '1,2 MiB', '100,0%']],
    kv: [['Nodes', '0'], ['Duplicatas', '0%'], ['Profundidade', '1'], ['Bytes por node', '—']],
    desc: null, groups: [{ title: 'Outros índices da tabela', items: [['PK_PEDIDOS', '1,2 MiB']] }] },
    bars: ['0%'] },
  { name: 'index sharing its table', tab: 'idx', row: 'IDX_CIDADE', want: {
    kind: 'Índice', title: 'IDX_CIDADE', sub: 'Tabela CLIENTES', big: '320,0 KiB', bigLabel: '40,0% dos índices da tabela',
    segs: [['Este índice', '320,0 KiB', '40,0%'], ['Demais índices da tabela', '480,0 KiB', '60,0%']],
    kv: [['Nodes', '20.000'], ['Duplicatas', '34%'], ['Profundidade', '2'], ['Bytes por node', '16,4']],
    desc: null, groups: [{ title: 'Outros índices da tabela', items: [['PK_CLIENTES', '480,0 KiB']] }] },
    bars: ['100%'] },
  { name: 'index of a table the statistics did not list', report: withGhostIndex, tab: 'idx', row: 'IX_F', want: {
    kind: 'Índice', title: 'IX_F', sub: 'Tabela FANTASMA', big: '8,0 KiB', bigLabel: '100,0% dos índices da tabela',
    segs: [['Este índice', '8,0 KiB', '100,0%'], ['Demais índices da tabela', '0 B', '0,0%']],
    kv: [['Nodes', '3'], ['Duplicatas', '0%'], ['Profundidade', '1'], ['Bytes por node', '2730,7']],
    desc: null, groups: [] } },
  { name: 'BLOB column', tab: 'blob', row: 'PEDIDOS.ANEXO', want: {
    kind: 'Coluna BLOB', title: 'ANEXO', sub: 'Tabela PEDIDOS', big: '450,0 KiB', bigLabel: '75,0% do payload BLOB',
    segs: [['Esta coluna', '450,0 KiB', '75,0%'], ['Demais colunas', '150,0 KiB', '25,0%']],
    kv: [['Quantidade de blobs', '300'], ['Tamanho médio', '1,5 KiB'], ['Payload', '450,0 KiB']],
    desc: null, groups: [{ title: 'Tabela PEDIDOS', items: [['Dados', '2,0 MiB'], ['Índices', '1,2 MiB'], ['Blobs', '600,0 KiB']] }] } },
  { name: 'BLOB column holding all BLOB bytes, table unknown', report: oneColumn, tab: 'blob', row: 'SOLTA.UNICA', want: {
    kind: 'Coluna BLOB', title: 'UNICA', sub: 'Tabela SOLTA', big: '4,0 KiB', bigLabel: '100,0% do payload BLOB',
    segs: [['Esta coluna', '4,0 KiB', '100,0%'], ['Demais colunas', '0 B', '0,0%']],
    kv: [['Quantidade de blobs', '4'], ['Tamanho médio', '1,0 KiB'], ['Payload', '4,0 KiB']],
    desc: null, groups: [] } },
];

test('the detail panel describes the chosen row of each grid', () =>
  withPage({}, async (p) => {
    let loaded = null;
    for (const c of cases) {
      const make = c.report ?? sampleReport;
      if (loaded !== make) { await p.load(make()); loaded = make; }
      await p.tab(c.tab);
      await p.page.locator('#scroller .g.r').filter({ has: p.page.locator(':scope > .c.first', { hasText: c.row }) }).first().click();
      const got = await p.detail();
      if (c.want) assert.deepEqual(got, c.want, c.name);
      if (c.groups) assert.deepEqual(got.groups, c.groups, c.name);
      if (c.bars) {
        assert.deepEqual(await p.page.evaluate(() => [...document.querySelectorAll('.detail .mini > span')].map((s) => s.style.width)),
          c.bars, c.name);
      }
    }
  }));

test('the observations list findings, the empty duplicate search and the header', async () => {
  const cases = [
    { name: 'findings, no duplicate search', report: {}, items: ['A tabela PEDIDOS tem fill médio de 59%.', 'Há 35 páginas livres.'],
      paragraphs: [] },
    { name: 'no findings, duplicate search found nothing', report: { findings: [], dup: { pairs: [] } }, items: [],
      paragraphs: ['Nenhum ponto de atenção encontrado.', 'Duplicação entre colunas BLOB: nada encontrado acima do limite.'] },
    { name: 'duplicate search with pairs', report: { dup: { pairs: [{ column: 'A.X', alsoIn: 'B.Y', matched: 5, total: 10, pct: 50, redundantBytes: 100 }] } },
      items: ['A tabela PEDIDOS tem fill médio de 59%.', 'Há 35 páginas livres.'], paragraphs: [] },
  ];
  for (const c of cases) {
    await withPage({}, async (p) => {
      await p.load(sampleReport(c.report));
      await p.tab('obs');
      assert.equal(await p.text('.panel-head .t'), 'Observações', c.name);
      assert.deepEqual(await p.texts('.notes li'), c.items, c.name);
      assert.deepEqual(await p.texts('.notes > p'), c.paragraphs, c.name);
      assert.equal(await p.text('.notes h3'), 'Cabeçalho da base', c.name);
      assert.deepEqual(await p.texts('.notes .kv > div'), ['Page size8192', 'ODS version12.0'], c.name);
      assert.equal(await p.page.locator('.detail, #scroller').count(), 0, c.name);
      assert.equal(await p.page.evaluate(() => getComputedStyle(document.querySelector('.notes')).userSelect), 'text');
    });
  }
});
