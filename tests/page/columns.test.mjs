import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { useBrowser } from './harness.mjs';
import { sampleReport, table, index, blobColumn, censusRow } from './fixtures.mjs';

const withPage = useBrowser();
const P = 8192;

// Screenshots of every tab for a person to look at; ctest points this at the
// build folder.
const ARTIFACTS = process.env.KESTRUNE_PAGE_ARTIFACTS ?? join(tmpdir(), 'kestrune-page-artifacts');

// Enough rows in every grid to scroll down, with long names and wide figures.
function wideReport() {
  const tables = [];
  const indexes = [];
  const blobs = [];
  for (let i = 0; i < 120; i++) {
    const name = 'MOVIMENTO_ESTOQUE_FILIAL_' + String(i).padStart(3, '0');
    tables.push(table(name, { data: (1 + i) * 97 * P, index: (1 + i % 7) * 31 * P, blob: i % 3 ? 0 : (i + 1) * 1e6,
      records: 1234567 + i, versions: i, avgRecord: 123.4, fill: 40 + i % 60, indexCount: 11 }));
    indexes.push(index(name, 'IDX_' + name + '_DATA_EMISSAO', { bytes: (1 + i) * 11 * P, nodes: 9876543, dupPct: 12.5, depth: 3 }));
    if (i % 2 === 0) blobs.push(blobColumn(name, 'OBSERVACAO_COMPLEMENTAR', { count: 1000 + i, bytes: (120 - i) * 1e5 }));
  }
  const pages = 200000;
  const census = { totalPages: pages, rows: [censusRow('data', 'Dados', 120000, pages),
    censusRow('blob', 'BLOB', 50000, pages), censusRow('index', 'Índice (b-tree)', 30000, pages)] };
  return sampleReport({ tables, indexes, blobs, census, fileSize: pages * P });
}

const GRIDS = ['comp', 'tab', 'idx', 'blob'];
const SIZES = [[1240, 800], [1000, 680]];

// Brings header cell `i` into view sideways, then checks each cell of column
// `i` in the rows in view: it has a box inside its row's box and inside the
// scrolling area, and a point at its middle hits the cell itself (a clipped
// cell is hit-tested as what lies under it). Gives back what failed and how
// many rows were looked at.
function checkColumn(i) {
  const sc = document.getElementById('scroller');
  const head = sc.querySelectorAll('.g.h > .c')[i];
  sc.scrollLeft = Math.max(0, head.offsetLeft + head.offsetWidth - sc.clientWidth);
  const view = sc.getBoundingClientRect();
  const inside = (r, box) => r.left >= box.left - 0.5 && r.right <= box.right + 0.5;
  const visibleRight = view.left + sc.clientWidth;
  const failures = [];
  const look = (c, box, what) => {
    const r = c.getBoundingClientRect();
    if (r.width < 8) return failures.push(`${what}: no width`);
    if (!inside(r, box)) return failures.push(`${what}: outside its row (${r.left}..${r.right} of ${box.left}..${box.right})`);
    if (r.left < view.left - 0.5 || r.right > visibleRight + 0.5) return failures.push(`${what}: not in view after scrolling`);
    const hit = document.elementFromPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    if (!c.contains(hit)) failures.push(`${what}: hidden (the point hits ${hit ? hit.className || hit.tagName : 'nothing'})`);
    return null;
  };
  look(head, sc.querySelector('.g.h').getBoundingClientRect(), 'header');
  let rows = 0;
  for (const row of sc.querySelectorAll('.g.r, .g.tot')) {
    const box = row.getBoundingClientRect();
    if (box.top < view.top + 34 || box.bottom > view.top + sc.clientHeight) continue;
    rows += 1;
    const c = row.querySelectorAll(':scope > .c')[i];
    // The total line leaves the bar column empty: nothing there to show.
    if (c.firstChild) look(c, box, 'row ' + row.querySelector('.c').textContent);
  }
  return { columns: sc.querySelectorAll('.g.h > .c').length, rows, failures };
}

test('every column of every grid shows its cells once scrolled to, at the default and the least window size', () =>
  withPage({}, async (p) => {
    await p.load(wideReport());
    for (const [width, height] of SIZES) {
      await p.page.setViewportSize({ width, height });
      for (const g of GRIDS) {
        await p.tab(g);
        for (const where of ['top', 'bottom']) {
          // The rows of the new place come with the scroll event, before the
          // next frame is drawn.
          await p.page.evaluate(async (w) => {
            const sc = document.getElementById('scroller');
            sc.scrollTop = w === 'top' ? 0 : sc.scrollHeight;
            await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
          }, where);
          const n = await p.page.evaluate(() => document.querySelectorAll('#scroller .g.h > .c').length);
          for (let i = 0; i < n; i++) {
            const got = await p.page.evaluate(checkColumn, i);
            const what = `${width}×${height} ${g} ${where} column ${i + 1}/${got.columns}`;
            assert.deepEqual(got.failures, [], what);
            assert.ok(got.rows >= 2, `${what}: rows looked at: ${got.rows}`);
          }
        }
      }
    }
  }));

test('screenshots of each tab at the least width, at the start and scrolled to the last column', () =>
  withPage({}, async (p) => {
    mkdirSync(ARTIFACTS, { recursive: true });
    await p.page.setViewportSize({ width: 1000, height: 680 });
    await p.load(wideReport());
    for (const g of [...GRIDS, 'obs']) {
      await p.tab(g);
      await p.page.screenshot({ path: join(ARTIFACTS, `tab-${g}-1000.png`) });
      if (g === 'obs') continue;
      const scrolled = await p.page.evaluate(() => {
        const sc = document.getElementById('scroller');
        sc.scrollLeft = sc.scrollWidth;
        return sc.scrollLeft;
      });
      assert.ok(scrolled > 0, `${g}: the grid is wider than its area at 1000 px`);
      await p.page.screenshot({ path: join(ARTIFACTS, `tab-${g}-1000-right.png`) });
    }
  }));
