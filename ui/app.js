(function () {
  'use strict';

  // ---- Element references ------------------------------------------------

  const $ = (id) => document.getElementById(id);
  const el = {
    prog: $('prog'), progBar: $('prog-bar'), head: $('head'), main: $('main'),
    stReady: $('st-ready'), stPs: $('st-ps'), stPages: $('st-pages'), stRight: $('st-right'),
    overlay: $('overlay'), dlgError: $('dlg-error'),
    db: $('f-db'), user: $('f-user'), pass: $('f-pass'), client: $('f-client'),
    census: $('f-census'), blobs: $('f-blobs'), dup: $('f-dup'),
    browse: $('f-browse'), cancel: $('f-cancel'), run: $('f-run'),
    min: $('btn-min'), max: $('btn-max'), close: $('btn-close'),
  };

  // ---- Constants ---------------------------------------------------------

  const SETTINGS_KEY = 'kestrune.settings';
  const CANCELLED = 'cancelado';
  // The window loads the page again with this query when its process ended.
  const RESTARTED = new URLSearchParams(location.search).has('restarted');
  const RESTART_NOTICE = 'A visualização foi reiniciada porque o processo da página terminou inesperadamente. ' +
    'Analise a base novamente.';
  const U = { KiB: 1024, MiB: 1048576, GiB: 1073741824 };
  const C = {
    dados: 'var(--c-dados)', idx: 'var(--c-idx)', blob: 'var(--c-blob)',
    other: '#a7acb4', rest: '#d6dade',
  };
  const WARN = 'var(--warn)';
  const FAINT = 'var(--faint)';
  const TEXT = 'var(--text)';
  const CAT = { blob: 'blob', data: 'dados', index: 'idx' };
  const DESC = {
    blob: 'Páginas com conteúdo de colunas BLOB que não cabem na página de dados do registro.',
    data: 'Páginas de dados (data pages) com os registros das tabelas.',
    index: 'Páginas das árvores B dos índices.',
    pointer: 'Ponteiros que mapeiam as páginas de dados de cada tabela.',
    index_root: 'Página raiz de índices de cada tabela.',
    pip: 'Inventário de páginas: marca quais páginas estão livres ou em uso.',
    free: 'Páginas existentes no arquivo mas ainda não alocadas.',
    header: 'Cabeçalho do banco de dados.',
    scn: 'Inventário de números de mudança de página (SCN).',
    generator: 'Valores atuais de generators / sequences.',
    tip: 'Estado das transações (ativa, confirmada, revertida, em limbo).',
  };
  const TABS = [
    ['comp', 'Composição do arquivo'],
    ['tab', 'Maiores tabelas'],
    ['idx', 'Maiores índices'],
    ['blob', 'Colunas BLOB por volume'],
    ['obs', 'Observações'],
  ];
  const TEXT_KEYS = ['name', 'label', 'table'];

  // Each grid: its column template, row height, panel title and columns.
  // A column has its header, sort key (none for bars), classes and cell.
  const GRIDS = {
    comp: {
      cols: 'minmax(220px,1.4fr) minmax(160px,2fr) 120px 110px 80px', height: 38,
      title: 'Composição do arquivo',
      columns: [
        { h: 'Tipo de página', k: 'label', cls: 'first nm',
          cell: (r) => `<span class="sw" style="background:${r.color}"></span><span class="ell">${esc(r.label)}</span>` },
        { h: 'Distribuição', cls: '', cell: (r) => oneBar(r.w, r.color) },
        { h: 'Páginas', k: 'pages', cls: 'r', cell: (r) => r.pagesT },
        { h: 'Tamanho', k: 'size', cls: 'r', cell: (r) => r.sizeT },
        { h: '%', k: 'pct', cls: 'r last muted', cell: (r) => r.shareT },
      ],
    },
    tab: {
      cols: 'minmax(210px,1.6fr) minmax(110px,1.2fr) 82px 82px 82px 82px 96px 64px 52px 48px', height: 36,
      title: 'Tabelas por tamanho',
      columns: [
        { h: 'Tabela', k: 'name', cls: 'first mono ell', cell: (r) => esc(r.name) },
        { h: 'Composição', cls: '', cell: (r) => `<div class="bar">${part(r.wData, C.dados)}${part(r.wIdx, C.idx)}${part(r.wBlob, C.blob)}</div>` },
        { h: 'Dados', k: 'dados', cls: 'r', cell: (r) => colored(r.dataT, r.dataColor) },
        { h: 'Índices', k: 'idx', cls: 'r', cell: (r) => colored(r.indexT, r.indexColor) },
        { h: 'Blobs', k: 'blobs', cls: 'r', cell: (r) => colored(r.blobT, r.blobColor) },
        { h: 'Total', k: 'total', cls: 'r', cell: (r) => `<span style="font-weight:600">${r.totalT}</span>` },
        { h: 'Registros', k: 'regs', cls: 'r', cell: (r) => r.recordsT },
        { h: 'B/reg', k: 'bpr', cls: 'r', cell: (r) => String(r.bpr) },
        { h: 'Fill', k: 'fill', cls: 'r', cell: (r) => colored(r.fillT, r.fillColor) },
        { h: '#Idx', k: 'nidx', cls: 'r last', cell: (r) => String(r.indexCount) },
      ],
    },
    idx: {
      cols: 'minmax(230px,1.5fr) minmax(190px,1.2fr) minmax(120px,1.2fr) 96px 110px 64px 70px', height: 36,
      title: 'Índices por tamanho',
      columns: [
        { h: 'Índice', k: 'name', cls: 'first mono ell', cell: (r) => esc(r.name) },
        { h: 'Tabela', k: 'table', cls: 'mono ell muted', cell: (r) => esc(r.table) },
        { h: 'Tamanho relativo', cls: '', cell: (r) => oneBar(r.w, C.idx) },
        { h: 'Tamanho', k: 'size', cls: 'r', cell: (r) => `<span style="font-weight:600">${r.sizeT}</span>` },
        { h: 'Nodes', k: 'nodes', cls: 'r', cell: (r) => r.nodesT },
        { h: 'Dup', k: 'dup', cls: 'r muted', cell: (r) => r.dupT },
        { h: 'Depth', k: 'depth', cls: 'r last', cell: (r) => String(r.depth) },
      ],
    },
    blob: {
      cols: 'minmax(280px,1.7fr) minmax(140px,1.6fr) 100px 100px 90px 92px', height: 36,
      title: 'Colunas BLOB por volume',
      columns: [
        { h: 'Coluna', k: 'name', cls: 'first mono ell',
          cell: (r) => `<span class="muted">${esc(r.table)}.</span>${esc(r.column)}` },
        { h: 'Volume', cls: '', cell: (r) => oneBar(r.w, C.blob) },
        { h: 'Payload', k: 'payload', cls: 'r', cell: (r) => `<span style="font-weight:600">${r.payloadT}</span>` },
        { h: 'Qtd', k: 'qtd', cls: 'r', cell: (r) => r.countT },
        { h: 'Média', k: 'media', cls: 'r', cell: (r) => r.avgT },
        { h: '% blobs', k: 'pct', cls: 'r last muted', cell: (r) => r.shareT },
      ],
    },
  };

  // Column names and proposed file name of each export.
  const CSV = {
    comp: { file: 'composicao', head: ['tipo', 'paginas', 'bytes', 'percentual'] },
    tab: {
      file: 'maiores_tabelas',
      head: ['tabela', 'dados_bytes', 'indices_bytes', 'blobs_bytes', 'total_bytes', 'registros',
        'bytes_por_registro', 'fill_pct', 'indices', 'versoes'],
    },
    idx: { file: 'maiores_indices', head: ['indice', 'tabela', 'bytes', 'nodes', 'dup_pct', 'depth'] },
    blob: { file: 'colunas_blob', head: ['coluna', 'payload_bytes', 'quantidade', 'media_bytes', 'pct_blobs'] },
  };

  // ---- State -------------------------------------------------------------

  const S = {
    phase: 'empty',
    report: null,
    D: null,
    error: '',
    progress: null,
    notice: RESTARTED ? RESTART_NOTICE : '',
    tab: 'tab',
    sort: {
      comp: { k: 'pages', d: -1 }, tab: { k: 'total', d: -1 },
      idx: { k: 'size', d: -1 }, blob: { k: 'payload', d: -1 },
    },
    sel: { comp: null, tab: null, idx: null, blob: null },
  };

  // ---- Native side -------------------------------------------------------

  const shell = window.shell;
  const call = (name, args) => shell.invoke(name, args);
  const ignore = (promise) => { Promise.resolve(promise).catch(() => {}); };
  const errText = (e) => (e && typeof e.message === 'string' ? e.message : String(e));

  // ---- Formatting --------------------------------------------------------

  const NF = new Intl.NumberFormat('pt-BR', { maximumFractionDigits: 0 });

  // Math.round and toFixed both take an exact half upward, toFixed from the
  // exact stored value, which is what the page promises for its figures.
  function nf(n) { return NF.format(Math.round(n)); }
  function dec(v, d) { return Number(v).toFixed(d).replace('.', ','); }
  function pct(v) { return v > 0 && v < 0.05 ? '<0,1%' : dec(v, 1) + '%'; }
  function fmtB(b) {
    if (b >= U.GiB) return dec(b / U.GiB, 2) + ' GiB';
    if (b >= U.MiB) return dec(b / U.MiB, 1) + ' MiB';
    if (b >= U.KiB) return dec(b / U.KiB, 1) + ' KiB';
    return Math.round(b) + ' B';
  }
  function esc(s) {
    return String(s).replace(/&/g, '&amp;').replace(/</g, '&lt;')
      .replace(/>/g, '&gt;').replace(/"/g, '&quot;');
  }
  function baseName(p) {
    const pieces = String(p).split(/[\\/:]/).filter((x) => x !== '');
    return pieces.length ? pieces[pieces.length - 1] : p;
  }
  // A share of a whole that is empty is no share at all.
  function share(b, w) { return w ? b * 100 / w : 0; }
  const csvInt = (n) => String(Math.round(n));
  const csvPct = (v) => Number(v).toFixed(2);
  // Names come from the database. A name that starts like a formula is kept
  // text for spreadsheets by a leading apostrophe, also when white space
  // stands before the formula sign (a spreadsheet may trim it first); one
  // holding the separator, a quote or a line break is quoted with its quotes
  // doubled. Other names are written as they are.
  const csvText = (s) => {
    const t = /^[\t\r]|^\s*[=+\-@]/.test(s) ? "'" + s : String(s);
    return /[;"\r\n]/.test(t) ? '"' + t.replace(/"/g, '""') + '"' : t;
  };

  // ---- Derived model -----------------------------------------------------

  const present = (v) => v !== null && v !== undefined;
  const sum = (list, f) => list.reduce((a, x) => a + f(x), 0);

  function derive(report) {
    const census = present(report.census) ? report.census : null;
    const sumTables = sum(report.tables, (t) => t.totalBytes);
    const FILE = present(report.fileSize) ? report.fileSize
      : census ? census.totalPages * report.pageSize : sumTables;
    const PAGES = census ? census.totalPages : Math.round(FILE / report.pageSize);
    const BLOBTOT = sum(report.blobs, (b) => b.bytes);

    const comp = (census ? census.rows : []).map((c) => {
      const color = C[CAT[c.key] || 'other'];
      return {
        id: c.key, label: c.label, desc: DESC[c.key] || '', color,
        pages: c.pages, bytes: c.bytes, share: c.pct,
        pagesT: nf(c.pages), sizeT: fmtB(c.bytes), shareT: pct(c.pct), w: Math.max(c.pct, 0.5),
        sk: { label: c.label, pages: c.pages, size: c.bytes, pct: c.pct },
        csv: [csvText(c.label), csvInt(c.pages), csvInt(c.bytes), csvPct(c.pct)],
      };
    });

    const maxT = Math.max(1, ...report.tables.map((t) => t.totalBytes));
    const tint = (v) => (v !== 0 ? TEXT : FAINT);
    const tab = report.tables.map((t) => ({
      id: t.name, name: t.name,
      data: t.dataBytes, index: t.indexBytes, blob: t.blobBytes, total: t.totalBytes,
      dataT: fmtB(t.dataBytes), indexT: fmtB(t.indexBytes), blobT: fmtB(t.blobBytes), totalT: fmtB(t.totalBytes),
      records: t.records, recordsT: nf(t.records), bpr: Math.round(t.avgRecord),
      fill: t.fill, fillT: t.fill + '%', fillColor: t.fill > 0 && t.fill < 60 ? WARN : TEXT,
      indexCount: t.indexCount, versions: t.versions,
      dataColor: tint(t.dataBytes), indexColor: tint(t.indexBytes), blobColor: tint(t.blobBytes),
      wData: t.dataBytes * 100 / maxT, wIdx: t.indexBytes * 100 / maxT, wBlob: t.blobBytes * 100 / maxT,
      sk: {
        name: t.name, dados: t.dataBytes, idx: t.indexBytes, blobs: t.blobBytes, total: t.totalBytes,
        regs: t.records, bpr: t.avgRecord, fill: t.fill, nidx: t.indexCount,
      },
      csv: [csvText(t.name), csvInt(t.dataBytes), csvInt(t.indexBytes), csvInt(t.blobBytes), csvInt(t.totalBytes),
        csvInt(t.records), csvInt(t.avgRecord), csvInt(t.fill), csvInt(t.indexCount), csvInt(t.versions)],
    }));

    const maxI = Math.max(1, ...report.indexes.map((i) => i.bytes));
    const idx = report.indexes.map((i) => ({
      id: JSON.stringify([i.table, i.name]), name: i.name, table: i.table,
      bytes: i.bytes, sizeT: fmtB(i.bytes), nodes: i.nodes, nodesT: nf(i.nodes),
      dupPct: i.dupPct, dupT: Math.round(i.dupPct) + '%', depth: i.depth, w: i.bytes * 100 / maxI,
      sk: { name: i.name, table: i.table, size: i.bytes, nodes: i.nodes, dup: i.dupPct, depth: i.depth },
      csv: [csvText(i.name), csvText(i.table), csvInt(i.bytes), csvInt(i.nodes), csvInt(i.dupPct), csvInt(i.depth)],
    }));

    const maxB = Math.max(1, ...report.blobs.map((b) => b.bytes));
    const blob = report.blobs.filter((b) => b.bytes > 0).map((b) => {
      const s = share(b.bytes, BLOBTOT);
      const label = b.table + '.' + b.column;
      return {
        id: label, table: b.table, column: b.column,
        bytes: b.bytes, payloadT: fmtB(b.bytes), count: b.count, countT: nf(b.count),
        avg: b.avg, avgT: fmtB(b.avg), share: s, shareT: pct(s),
        w: Math.max(b.bytes * 100 / maxB, 0.3),
        sk: { name: label, payload: b.bytes, qtd: b.count, media: b.avg, pct: b.bytes },
        csv: [csvText(label), csvInt(b.bytes), csvInt(b.count), csvInt(b.avg), csvPct(s)],
      };
    });

    return { sumTables, FILE, PAGES, BLOBTOT, census, comp, tab, idx, blob };
  }

  // ---- Sorting and selection --------------------------------------------

  // The platform's locale-aware comparison, set up once: sorting thousands of
  // names through localeCompare builds a collator per call.
  const collate = new Intl.Collator().compare;

  function sorted(g) {
    const { k, d } = S.sort[g];
    return S.D[g].slice().sort((a, b) => {
      const x = a.sk[k];
      const y = b.sk[k];
      return d * (typeof x === 'string' ? collate(x, y) : x - y);
    });
  }

  function selected(g, rows = sorted(g)) {
    const id = S.sel[g];
    if (id !== null) {
      const row = rows.find((r) => r.id === id);
      if (row) return row;
    }
    return rows[0] || null;
  }

  function changeSort(g, k) {
    const s = S.sort[g];
    if (s.k === k) s.d = -s.d;
    else S.sort[g] = { k, d: TEXT_KEYS.includes(k) ? 1 : -1 };
  }

  // ---- Small markup pieces ----------------------------------------------

  function part(w, color, round) {
    return `<span style="width:${w}%;background:${color}${round ? ';border-radius:4px' : ''}"></span>`;
  }
  function oneBar(w, color) { return `<div class="bar">${part(w, color, true)}</div>`; }
  function colored(text, color) { return `<span style="color:${color}">${text}</span>`; }

  // ---- Head line and status bar -----------------------------------------

  function renderHead() {
    let name = 'Nenhuma base aberta';
    let sub = 'Use “Analisar base…” para começar';
    if (S.report) {
      const r = S.report;
      name = baseName(r.database);
      sub = fmtB(S.D.FILE);
      if (present(r.fileSize)) sub += ' · ' + nf(r.fileSize) + ' bytes';
      sub += ' · ' + (S.D.census ? 'censo exato de páginas' : 'sem censo de páginas');
    }
    const action = S.phase === 'running'
      ? '<button id="btn-abort" class="btn" type="button">Cancelar análise</button>'
      : '<button id="btn-open" class="btn" type="button">Analisar base…</button>';
    const canExport = S.phase === 'ready' && S.tab !== 'obs';
    el.head.innerHTML =
      `<div class="ttl"><div class="name">${esc(name)}</div><div class="sub">${esc(sub)}</div></div>` +
      action +
      `<button id="btn-csv" class="btn primary" type="button"${canExport ? '' : ' disabled'}>` +
      '<span>⤓</span><span>Exportar CSV</span></button>';
  }

  function renderStatus() {
    el.stReady.textContent = S.phase === 'running' ? 'Analisando…' : 'Pronto';
    el.stPs.textContent = S.report ? 'Página de ' + nf(S.report.pageSize) + ' bytes' : '';
    el.stPages.textContent = S.report ? nf(S.D.PAGES) + ' páginas' : '';
    let right = '';
    if (S.phase === 'ready') {
      right = S.tab === 'obs' ? 'Observações'
        : GRIDS[S.tab].title + ' · ' + nf(S.D[S.tab].length) + ' linhas';
    } else if (S.phase === 'running') {
      right = S.progress ? S.progress.msg : '';
    }
    el.stRight.textContent = right;
  }

  // ---- Ready view --------------------------------------------------------

  function heroHtml() {
    const r = S.report;
    const D = S.D;
    const sizeLabel = present(r.fileSize) ? 'Tamanho do arquivo' : 'Tamanho estimado (tabelas + índices + blobs)';
    const size = '<div class="size">' +
      `<div class="lbl">${sizeLabel}</div><div class="big">${fmtB(D.FILE)}</div>` +
      `<div class="lbl">${nf(D.PAGES)} páginas de ${nf(r.pageSize)} bytes</div></div>`;

    let bar = '';
    let legend;
    if (D.census) {
      const bytesOf = (key) => {
        const row = D.census.rows.find((c) => c.key === key);
        return row ? row.bytes : 0;
      };
      const parts = [['BLOB', bytesOf('blob'), C.blob], ['Dados', bytesOf('data'), C.dados],
        ['Índices', bytesOf('index'), C.idx]];
      parts.push(['Outros', Math.max(D.FILE - parts[0][1] - parts[1][1] - parts[2][1], 0), C.other]);
      bar = parts.map(([, b, c]) => part(Math.max(share(b, D.FILE), 0.4), c)).join('');
      legend = parts.map(([n, b, c]) =>
        `<div class="it"><span class="sw" style="background:${c}"></span><span>${n}</span>` +
        `<span class="muted">${fmtB(b)} · ${pct(share(b, D.FILE))}</span></div>`).join('');
    } else {
      legend = '<div class="it muted">Composição indisponível: o censo de páginas não foi executado' +
        (present(r.fileSize) ? '' : ' (arquivo não acessível localmente)') + '.</div>';
    }
    const mid = `<div class="mid"><div class="compbar">${bar}</div><div class="legend">${legend}</div></div>`;

    const blobKpi = r.blobsMeasured
      ? [fmtB(D.BLOBTOT), nf(sum(r.blobs, (b) => b.count)) + ' blobs']
      : ['—', 'não medido'];
    let biggest = null;
    for (const t of r.tables) if (!biggest || t.totalBytes > biggest.totalBytes) biggest = t;
    const tableKpi = biggest ? [fmtB(biggest.totalBytes), esc(biggest.name)] : ['—', ''];
    const kpi = (label, [v, under]) =>
      `<div class="kpi"><div class="lbl">${label}</div><div class="v">${v}</div><div class="lbl">${under}</div></div>`;
    const side = `<div class="side">${kpi('Payload BLOB', blobKpi)}${kpi('Maior tabela', tableKpi)}</div>`;

    return `<div class="card hero">${size}${mid}${side}</div>`;
  }

  function tabsHtml() {
    const items = TABS.map(([key, label]) => {
      const text = key === 'obs' ? label + ' (' + S.report.findings.length + ')' : label;
      return `<button type="button" data-tab="${key}"${S.tab === key ? ' class="on"' : ''}>${text}</button>`;
    }).join('');
    return `<div class="seg-wrap"><div class="seg">${items}</div></div>`;
  }

  function headerCell(g, col, i, last) {
    const cls = ['c', 'th'];
    if (i === 0) cls.push('first');
    if (col.cls.split(' ').includes('r')) cls.push('r');
    if (last) cls.push('last');
    if (!col.k) return `<div class="${cls.join(' ')}">${col.h}</div>`;
    const s = S.sort[g];
    const on = s.k === col.k;
    cls.splice(2, 0, 'sortable');
    if (on) cls.push('on');
    const arrow = s.d < 0 ? '↓' : '↑';
    const right = cls.includes('r');
    const text = !on ? col.h : right ? `${arrow} ${col.h}` : `${col.h} ${arrow}`;
    return `<div class="${cls.join(' ')}" data-sort="${g}:${col.k}">${text}</div>`;
  }

  // The least width of a column template: its fixed widths plus the lower
  // bounds of its minmax() tracks. Every line of a grid is at least that wide,
  // so a narrow window scrolls the grid sideways instead of cutting columns.
  function leastWidth(cols) {
    return sum(cols.split(' '), (track) => {
      const m = /^(?:minmax\()?(\d+)px/.exec(track);
      return m ? Number(m[1]) : 0;
    });
  }

  function gridStyle(g) {
    const layout = GRIDS[g];
    return `--cols:${layout.cols};min-width:${leastWidth(layout.cols)}px`;
  }

  // Only the rows in view, and a few on either side, are in the document: the
  // margins above the first and below the last stand for the rest, so the
  // grid scrolls as if every row were there. Sorting, selection and the CSV
  // work on the whole list; `shown` is the part on screen.
  const SPARE_ROWS = 12;
  let shown = null;

  // Rows [from, to) of `n` that a view `height` pixels tall at `top` touches,
  // widened by `spare` rows on each side.
  function rowSpan(n, rowHeight, top, height, spare) {
    const from = Math.max(0, Math.floor(top / rowHeight) - spare);
    const to = Math.min(n, Math.ceil((top + height) / rowHeight) + spare);
    return { from: Math.min(from, to), to };
  }

  function rowsHtml() {
    const { g, rows, sel, from, to } = shown;
    const layout = GRIDS[g];
    const h = layout.height;
    const style = `${gridStyle(g)};height:${h}px`;
    let html = '';
    for (let i = from; i < to; i++) {
      const r = rows[i];
      let place = '';
      if (i === from && from > 0) place += `;margin-top:${from * h}px`;
      if (i === to - 1 && to < rows.length) place += `;margin-bottom:${(rows.length - to) * h}px`;
      const cells = layout.columns.map((col) => `<div class="c ${col.cls}">${col.cell(r)}</div>`).join('');
      html += `<div class="g r${r === sel ? ' sel' : ''}" style="${style}${place}" data-sel="${g}" data-id="${esc(r.id)}">` +
        `<span class="ind"></span>${cells}</div>`;
    }
    return html;
  }

  function gridHtml(g, rows, top, height) {
    const layout = GRIDS[g];
    const n = layout.columns.length;
    const style = gridStyle(g);
    shown = { g, rows, sel: selected(g, rows), ...rowSpan(rows.length, layout.height, top, height, SPARE_ROWS) };
    let html = `<div class="g h" style="${style}">` +
      layout.columns.map((col, i) => headerCell(g, col, i, i === n - 1)).join('') + '</div>' + rowsHtml();
    if (g === 'comp') {
      html += `<div class="g tot" style="${style}">` +
        '<div class="c first" style="padding-left:36px">Total</div><div class="c"></div>' +
        `<div class="c r">${nf(sum(rows, (r) => r.pages))}</div>` +
        `<div class="c r">${fmtB(sum(rows, (r) => r.bytes))}</div>` +
        '<div class="c r last">100%</div></div>';
    }
    return html;
  }

  // Puts the rows that the scroller's view needs in place of those shown,
  // unless the shown ones already cover the view.
  function showRowsInView(scroller) {
    if (!shown) return;
    const h = GRIDS[shown.g].height;
    const need = rowSpan(shown.rows.length, h, scroller.scrollTop, scroller.clientHeight, 0);
    if (need.from >= shown.from && need.to <= shown.to) return;
    Object.assign(shown, rowSpan(shown.rows.length, h, scroller.scrollTop, scroller.clientHeight, SPARE_ROWS));
    for (const row of scroller.querySelectorAll(':scope > .g.r')) row.remove();
    scroller.querySelector(':scope > .g.h').insertAdjacentHTML('afterend', rowsHtml());
  }

  function panelSub(g) {
    const D = S.D;
    const r = S.report;
    if (g === 'comp') return D.census ? 'Censo exato · ' + nf(D.PAGES) + ' páginas de ' + nf(r.pageSize) + ' bytes' : '';
    if (g === 'tab') return nf(D.tab.length) + ' tabelas · dados + índices + blobs';
    if (g === 'idx') return nf(D.idx.length) + ' índices b-tree';
    return r.blobsMeasured
      ? 'Payload total ' + fmtB(D.BLOBTOT) + ' em ' + nf(sum(r.blobs, (b) => b.count)) + ' blobs'
      : 'Medição de BLOBs não executada';
  }

  function stepNote(g) {
    const r = S.report;
    if (g === 'comp' && !S.D.census) {
      return 'O censo de páginas não foi executado' +
        (present(r.fileSize) ? '' : ': o arquivo não está acessível neste computador') +
        '. Refaça a análise com “Censo de páginas” marcado.';
    }
    if (g === 'blob' && !r.blobsMeasured) {
      return 'A medição de BLOBs não foi executada. Refaça a análise com “Medir payload das colunas BLOB” marcado.';
    }
    return null;
  }

  function gridBody(g, rows, view) {
    const title = GRIDS[g].title;
    const note = stepNote(g);
    if (note) {
      return `<div class="card panel"><div class="panel-head"><div class="t">${title}</div></div>` +
        `<p class="muted">${note}</p></div>`;
    }
    const legend = g === 'tab'
      ? '<div class="lg">' + [['Dados', C.dados], ['Índices', C.idx], ['Blobs', C.blob]]
        .map(([n, c]) => `<span><span class="sw" style="background:${c}"></span>${n}</span>`).join('') + '</div>'
      : '';
    return '<div class="split"><div class="card panel">' +
      `<div class="panel-head"><div class="t">${title}</div><div class="s">${panelSub(g)}</div>${legend}</div>` +
      `<div id="scroller" class="scroller">${gridHtml(g, rows, view.top, view.height)}</div></div>` +
      detailHtml(detailRecord(g, selected(g, rows))) + '</div>';
  }

  function mainReady(view) {
    const body = S.tab === 'obs' ? obsHtml() : gridBody(S.tab, sorted(S.tab), view);
    return heroHtml() + tabsHtml() + body;
  }

  // ---- Detail panel ------------------------------------------------------

  function segment(label, b, w, color) {
    const s = share(b, w);
    return { label, v: fmtB(b), p: pct(s), w: s, color };
  }

  function byBytesDesc(list) { return list.slice().sort((a, b) => b.bytes - a.bytes); }

  function detailRecord(g, row) {
    if (!row) return null;
    const D = S.D;
    if (g === 'comp') {
      return {
        kind: 'Tipo de página', title: row.label, sub: row.pagesT + ' páginas',
        big: row.sizeT, bigLabel: row.shareT + ' do arquivo',
        segs: [segment(row.label, row.bytes, D.FILE, row.color),
          segment('Restante do arquivo', D.FILE - row.bytes, D.FILE, C.rest)],
        kv: [['Páginas', row.pagesT], ['Bytes', nf(row.bytes)], ['Tamanho', row.sizeT], ['% do arquivo', row.shareT]],
        desc: row.desc, groups: [],
      };
    }
    if (g === 'tab') {
      const groups = [];
      const own = byBytesDesc(D.idx.filter((i) => i.table === row.name)).slice(0, 15);
      if (own.length) {
        const top = own[0].bytes || 1;
        groups.push({ title: 'Índices da tabela',
          items: own.map((i) => ({ name: i.name, v: i.sizeT, w: i.bytes * 100 / top, color: C.idx })) });
      }
      const cols = D.blob.filter((b) => b.table === row.name);
      if (cols.length) {
        const top = Math.max(...cols.map((b) => b.bytes));
        groups.push({ title: 'Colunas BLOB',
          items: cols.map((b) => ({ name: b.column, v: b.payloadT, w: Math.max(b.bytes * 100 / top, 1), color: C.blob })) });
      }
      return {
        kind: 'Tabela', title: row.name, sub: row.recordsT + ' registros',
        big: row.totalT, bigLabel: pct(share(row.total, D.FILE)) + ' do arquivo',
        segs: [segment('Dados', row.data, row.total, C.dados), segment('Índices', row.index, row.total, C.idx),
          segment('Blobs', row.blob, row.total, C.blob)],
        kv: [['Registros', row.recordsT], ['Bytes por registro', String(row.bpr)], ['Fill médio das páginas', row.fillT],
          ['Índices', String(row.indexCount)], ['Versões de registro', nf(row.versions)]],
        desc: '', groups,
      };
    }
    if (g === 'idx') {
      const table = D.tab.find((t) => t.name === row.table);
      const T = table && table.index !== 0 ? table.index : row.bytes;
      const others = byBytesDesc(D.idx.filter((i) => i.table === row.table && i.id !== row.id)).slice(0, 15);
      const groups = others.length ? [{ title: 'Outros índices da tabela',
        items: others.map((i) => ({ name: i.name, v: i.sizeT,
          w: row.bytes ? Math.min(i.bytes * 100 / row.bytes, 100) : 0, color: C.idx })) }] : [];
      return {
        kind: 'Índice', title: row.name, sub: 'Tabela ' + row.table,
        big: row.sizeT, bigLabel: pct(share(row.bytes, T)) + ' dos índices da tabela',
        segs: [segment('Este índice', row.bytes, T, C.idx),
          segment('Demais índices da tabela', Math.max(T - row.bytes, 0), T, C.rest)],
        kv: [['Nodes', row.nodesT], ['Duplicatas', row.dupT], ['Profundidade', String(row.depth)],
          ['Bytes por node', row.nodes ? dec(row.bytes / row.nodes, 1) : '—']],
        desc: '', groups,
      };
    }
    const table = D.tab.find((t) => t.name === row.table);
    const groups = table && table.total !== 0 ? [{ title: 'Tabela ' + table.name,
      items: [['Dados', table.data, table.dataT, C.dados], ['Índices', table.index, table.indexT, C.idx],
        ['Blobs', table.blob, table.blobT, C.blob]]
        .map(([name, b, v, color]) => ({ name, v, w: b * 100 / table.total, color })) }] : [];
    return {
      kind: 'Coluna BLOB', title: row.column, sub: 'Tabela ' + row.table,
      big: row.payloadT, bigLabel: row.shareT + ' do payload BLOB',
      segs: [segment('Esta coluna', row.bytes, D.BLOBTOT, C.blob),
        segment('Demais colunas', D.BLOBTOT - row.bytes, D.BLOBTOT, C.rest)],
      kv: [['Quantidade de blobs', row.countT], ['Tamanho médio', row.avgT], ['Payload', row.payloadT]],
      desc: '', groups,
    };
  }

  function detailHtml(d) {
    if (!d) return '<div class="card detail"></div>';
    const stack = d.segs.map((s) => part(s.w, s.color)).join('');
    const srows = d.segs.map((s) =>
      `<div class="srow"><span class="sw" style="background:${s.color}"></span><span class="l">${esc(s.label)}</span>` +
      `<span class="v">${s.v}</span><span class="p">${s.p}</span></div>`).join('');
    const kv = d.kv.map(([k, v]) => `<div><span>${k}</span><span>${esc(v)}</span></div>`).join('');
    const desc = d.desc ? `<p class="desc">${esc(d.desc)}</p>` : '';
    const groups = d.groups.map((grp) =>
      `<div class="grp"><div class="gt">${esc(grp.title)}</div>` +
      grp.items.map((it) =>
        `<div class="gi"><div class="top"><span>${esc(it.name)}</span><span>${it.v}</span></div>` +
        `<div class="mini">${part(it.w, it.color)}</div></div>`).join('') + '</div>').join('');
    return '<div class="card detail">' +
      `<div class="dh"><div class="k">${d.kind}</div><div class="tt">${esc(d.title)}</div><div class="k">${esc(d.sub)}</div></div>` +
      '<div class="db">' +
      `<div><div class="bigv">${d.big}</div><div class="k muted" style="font-size:12px">${d.bigLabel}</div></div>` +
      `<div><div class="stack">${stack}</div>${srows}</div>` +
      `<div class="kv">${kv}</div>${desc}${groups}</div></div>`;
  }

  // ---- Observations ------------------------------------------------------

  function obsHtml() {
    const r = S.report;
    const list = r.findings.length
      ? '<ul>' + r.findings.map((f) => `<li>${esc(f)}</li>`).join('') + '</ul>'
      : '<p class="muted">Nenhum ponto de atenção encontrado.</p>';
    const dup = present(r.dup) && r.dup.pairs.length === 0
      ? '<p class="muted">Duplicação entre colunas BLOB: nada encontrado acima do limite.</p>' : '';
    const header = r.header.map(([k, v]) => `<div><span>${esc(k)}</span><span>${esc(v)}</span></div>`).join('');
    return '<div class="split"><div class="card panel">' +
      '<div class="panel-head"><div class="t">Observações</div>' +
      `<div class="s">${r.findings.length} itens · análise em ${dec(r.elapsedMs / 1000, 1)} s</div></div>` +
      `<div class="notes">${list}${dup}<h3>Cabeçalho da base</h3><div class="kv">${header}</div></div>` +
      '</div></div>';
  }

  // ---- Render ------------------------------------------------------------

  function screen(inner) { return `<div class="empty"><div class="box">${inner}</div></div>`; }

  function render() {
    const old = $('scroller');
    const sameTab = !!old && old.dataset.tab === S.tab;
    // The same tab keeps its place in both directions; another starts at the
    // top left. Before the new grid is laid out its view is taken to be as
    // tall as the old one, or as the window.
    const view = {
      top: sameTab ? old.scrollTop : 0, left: sameTab ? old.scrollLeft : 0,
      height: old ? old.clientHeight : window.innerHeight,
    };
    shown = null;

    if (S.phase === 'ready') {
      el.main.innerHTML = mainReady(view);
      const fresh = $('scroller');
      if (fresh) {
        fresh.dataset.tab = S.tab;
        fresh.scrollTop = view.top;
        fresh.scrollLeft = view.left;
        showRowsInView(fresh);
      }
    } else if (S.phase === 'running') {
      const msg = S.progress && S.progress.msg ? S.progress.msg : 'Iniciando…';
      el.main.innerHTML = screen(`<h2>Analisando a base…</h2><p id="run-msg">${esc(msg)}</p>`);
    } else if (S.phase === 'error') {
      el.main.innerHTML = screen('<h2>Não foi possível analisar</h2>' +
        `<div class="err">${esc(S.error)}</div>` +
        '<button id="btn-open2" class="btn primary" type="button">Tentar novamente</button>');
    } else {
      const notice = S.notice ? `<p id="notice" class="notice" role="status">${esc(S.notice)}</p>` : '';
      el.main.innerHTML = screen('<h2>Kestrune</h2>' + notice +
        '<p>Descubra onde o espaço da base está sendo usado: composição do arquivo por tipo de página, ' +
        'maiores tabelas e índices e volume por coluna BLOB. A leitura é somente leitura e usa a fbclient.dll diretamente.</p>' +
        '<button id="btn-open2" class="btn primary" type="button">Analisar base…</button>');
    }
    renderHead();
    renderStatus();
  }

  // ---- Progress ----------------------------------------------------------

  function setProgress(v) {
    if (v === false) {
      el.prog.classList.remove('indet');
      el.progBar.style.width = '0';
    } else if (v === null || v === undefined) {
      el.prog.classList.add('indet');
      el.progBar.style.width = '';
    } else {
      el.prog.classList.remove('indet');
      el.progBar.style.width = Math.min(v, 100) + '%';
    }
  }

  function onProgress(payload) {
    S.progress = payload;
    if (S.phase !== 'running') return;
    setProgress(payload.pct);
    const msg = $('run-msg');
    if (msg) msg.textContent = payload.msg;
    el.stRight.textContent = payload.msg;
  }

  // ---- Settings ----------------------------------------------------------

  function saveSettings() {
    try {
      localStorage.setItem(SETTINGS_KEY, JSON.stringify({
        db: el.db.value, user: el.user.value, client: el.client.value,
        census: el.census.checked, blobs: el.blobs.checked, dup: el.dup.checked,
      }));
    } catch (e) { /* settings are a convenience: a full or refused storage loses nothing else */ }
  }

  function loadSettings() {
    let s;
    try {
      const text = localStorage.getItem(SETTINGS_KEY);
      if (text === null) return;
      s = JSON.parse(text);
    } catch (e) {
      return;
    }
    if (!s || typeof s !== 'object') return;
    const str = (v) => (typeof v === 'string' ? v : '');
    el.db.value = str(s.db);
    el.user.value = str(s.user) || 'SYSDBA';
    el.client.value = str(s.client);
    el.census.checked = s.census !== false;
    el.blobs.checked = s.blobs !== false;
    el.dup.checked = s.dup === true;
  }

  // ---- Form and run ------------------------------------------------------

  function openDialog() {
    el.dlgError.hidden = true;
    el.overlay.hidden = false;
    el.db.focus();
  }

  function closeDialog() { el.overlay.hidden = true; }

  async function browse() {
    let path;
    try {
      path = await shell.dialog.open({
        multiple: false, directory: false,
        filters: [{ name: 'Bases Firebird', extensions: ['fdb', 'gdb', 'quorl'] },
          { name: 'Todos os arquivos', extensions: ['*'] }],
      });
    } catch (e) {
      return;
    }
    if (typeof path === 'string') el.db.value = path;
  }

  async function run() {
    const database = el.db.value.trim();
    if (!database) {
      el.dlgError.textContent = 'Informe o caminho da base.';
      el.dlgError.hidden = false;
      return;
    }
    saveSettings();
    closeDialog();
    S.notice = '';
    S.phase = 'running';
    S.progress = { msg: 'Iniciando…', pct: null, stage: '' };
    setProgress(null);
    render();
    const params = {
      database,
      user: el.user.value.trim() || 'SYSDBA',
      password: el.pass.value,
      fbclient: el.client.value.trim() || null,
      census: el.census.checked,
      blobs: el.blobs.checked,
      dupScan: el.dup.checked,
    };
    try {
      const report = await call('analyze', { params });
      S.report = report;
      S.D = derive(report);
      for (const g of Object.keys(S.sel)) S.sel[g] = null;
      S.phase = 'ready';
      if (!S.D.census && S.tab === 'comp') S.tab = 'tab';
    } catch (e) {
      S.error = errText(e);
      if (S.error === CANCELLED) S.phase = S.report ? 'ready' : 'empty';
      else S.phase = 'error';
    }
    setProgress(false);
    render();
  }

  // ---- CSV export --------------------------------------------------------

  async function exportCsv() {
    if (S.phase !== 'ready' || S.tab === 'obs') return;
    const form = CSV[S.tab];
    const lines = [form.head.join(';')].concat(sorted(S.tab).map((r) => r.csv.join(';')));
    const content = '\uFEFF' + lines.join('\r\n');
    try {
      const path = await shell.dialog.save({
        defaultPath: form.file + '.csv', filters: [{ name: 'CSV', extensions: ['csv'] }],
      });
      if (path === null || path === undefined) return;
      await call('save_text', { path, content });
      el.stRight.textContent = 'CSV salvo em ' + path;
    } catch (e) {
      el.stRight.textContent = 'Falha ao salvar: ' + errText(e);
    }
  }

  // ---- Click dispatch ----------------------------------------------------

  const TARGET = '[data-sort],[data-sel],[data-tab],#btn-open,#btn-open2,#btn-abort,#btn-csv';

  function onClick(ev) {
    const t = ev.target instanceof Element ? ev.target.closest(TARGET) : null;
    if (!t) return;
    if (t.dataset.sort) {
      const [g, k] = t.dataset.sort.split(':');
      changeSort(g, k);
      render();
    } else if (t.dataset.sel && t.dataset.id !== undefined) {
      S.sel[t.dataset.sel] = t.dataset.id;
      render();
    } else if (t.dataset.tab) {
      S.tab = t.dataset.tab;
      render();
    } else if (t.id === 'btn-open' || t.id === 'btn-open2') {
      openDialog();
    } else if (t.id === 'btn-abort') {
      ignore(call('cancel_analysis'));
    } else if (t.id === 'btn-csv') {
      exportCsv();
    }
  }

  function onFormKey(ev) {
    if (ev.key === 'Escape') {
      closeDialog();
    } else if (ev.key === 'Enter' && ev.target instanceof HTMLInputElement && ev.target.type !== 'checkbox') {
      ev.preventDefault();
      run();
    }
  }

  // ---- Start-up ----------------------------------------------------------

  document.addEventListener('click', onClick);
  // Scroll events do not bubble: the grid's scroller is caught on the way down.
  document.addEventListener('scroll', (ev) => {
    if (ev.target instanceof Element && ev.target.id === 'scroller') showRowsInView(ev.target);
  }, true);
  window.addEventListener('resize', () => {
    const scroller = $('scroller');
    if (scroller) showRowsInView(scroller);
  });
  el.run.addEventListener('click', () => { run(); });
  el.cancel.addEventListener('click', closeDialog);
  el.overlay.addEventListener('keydown', onFormKey);
  el.browse.addEventListener('click', () => { browse(); });

  el.min.addEventListener('click', () => ignore(shell.window.minimize()));
  el.max.addEventListener('click', () => ignore(shell.window.toggleMaximize()));
  el.close.addEventListener('click', () => ignore(shell.window.close()));

  ignore(shell.listen('progress', onProgress));
  loadSettings();

  call('default_fbclient').then((path) => {
    if (typeof path === 'string' && path !== '' && el.client.value === '') el.client.placeholder = path;
  }, () => {});

  render();

  // After a restart the user chooses what to analyse: the run at start-up
  // may be what the page process ended on.
  if (!RESTARTED) {
    call('startup_db').then((db) => {
      if (typeof db === 'string' && db !== '') {
        el.db.value = db;
        run();
      }
    }, () => {});
  }
})();
