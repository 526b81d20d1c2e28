// Reports as the analyze command answers them, small enough to reason about.
const P = 8192;

export function table(name, { data = 0, index = 0, blob = 0, records = 0, versions = 0, avgRecord = 0, fill = 0, indexCount = 0 } = {}) {
  return {
    name, records, versions, maxVersions: 0, avgRecord,
    dataPages: data / P, fill, indexCount, indexPages: index / P, blobPages: 0,
    gstatBlobBytes: blob, blobPayload: 0,
    dataBytes: data, indexBytes: index, blobBytes: blob, totalBytes: data + index + blob,
  };
}

export function index(tableName, name, { bytes = P, nodes = 100, dupPct = 0, depth = 1 } = {}) {
  return { table: tableName, name, depth, leaf: bytes / P, nodes, dup: 0, maxDup: 0, bytes, dupPct };
}

export function blobColumn(tableName, column, { count = 0, bytes = 0, avg = count ? bytes / count : 0 } = {}) {
  return { table: tableName, column, count, bytes, avg };
}

export function censusRow(key, label, pages, totalPages) {
  return { key, label, pages, bytes: pages * P, pct: pages * 100 / Math.max(totalPages, 1) };
}

// 1000 pages of 8 KiB: a census, three tables, four indexes, two BLOB columns.
export function sampleReport(overrides = {}) {
  const total = 1000;
  return {
    database: 'servidor:C:\\dados\\banco.fdb',
    fileSize: total * P,
    pageSize: P,
    header: [['Page size', '8192'], ['ODS version', '12.0']],
    census: {
      totalPages: total,
      rows: [
        censusRow('data', 'Dados', 500, total),
        censusRow('index', 'Índice (b-tree)', 250, total),
        censusRow('blob', 'BLOB', 150, total),
        censusRow('pointer', 'Pointer', 60, total),
        censusRow('free', 'Livre / não alocada', 35, total),
        censusRow('type_12', 'Tipo 12 (desconhecido)', 5, total),
      ],
    },
    tables: [
      table('CLIENTES', { data: 200 * P, index: 100 * P, blob: 0, records: 20000, versions: 1500, avgRecord: 45.5, fill: 83, indexCount: 2 }),
      table('PEDIDOS', { data: 250 * P, index: 150 * P, blob: 600 * 1024, records: 1234567, versions: 0, avgRecord: 120.25, fill: 59, indexCount: 2 }),
      table('LOG', { data: 50 * P, index: 0, blob: 0, records: 10, versions: 3, avgRecord: 0, fill: 0, indexCount: 0 }),
    ],
    indexes: [
      index('CLIENTES', 'PK_CLIENTES', { bytes: 60 * P, nodes: 20000, dupPct: 0, depth: 2 }),
      index('CLIENTES', 'IDX_CIDADE', { bytes: 40 * P, nodes: 20000, dupPct: 33.5, depth: 2 }),
      index('PEDIDOS', 'PK_PEDIDOS', { bytes: 150 * P, nodes: 1234567, dupPct: 0, depth: 3 }),
      index('PEDIDOS', 'IDX_VAZIO', { bytes: 0, nodes: 0, dupPct: 0, depth: 1 }),
    ],
    blobs: [
      blobColumn('PEDIDOS', 'ANEXO', { count: 300, bytes: 450 * 1024 }),
      blobColumn('PEDIDOS', 'NOTAS', { count: 1000, bytes: 150 * 1024 }),
      blobColumn('CLIENTES', 'FOTO', { count: 0, bytes: 0 }),
    ],
    blobsMeasured: true,
    dup: null,
    findings: ['A tabela PEDIDOS tem fill médio de 59%.', 'Há 35 páginas livres.'],
    elapsedMs: 1234,
    ...overrides,
  };
}
