// Milliseconds per render of the tables grid for generated reports of 1,000
// and 5,000 tables (three indexes each), in headless chromium. Each figure is
// the click handler's rebuild plus the style and layout it forces, median of
// the runs. Run by hand: node bench/page/render_bench.mjs (after the page
// tests installed their npm packages).
import { launchBrowser, openPage } from '../../tests/page/harness.mjs';
import { sampleReport, table, index, blobColumn } from '../../tests/page/fixtures.mjs';

const RUNS = 15;
const P = 8192;

function generated(count) {
  let seed = 12345;
  const next = (n) => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed % n; };
  const tables = [];
  const indexes = [];
  const blobs = [];
  for (let i = 0; i < count; i++) {
    const name = 'TABELA_' + String(i).padStart(5, '0');
    tables.push(table(name, { data: (1 + next(5000)) * P, index: (3 + next(900)) * P, blob: next(4) === 0 ? next(1e7) : 0,
      records: next(1e6), versions: next(1000), avgRecord: next(5000) / 10, fill: next(100), indexCount: 3 }));
    for (let k = 0; k < 3; k++) {
      indexes.push(index(name, `IDX_${name}_${k}`, { bytes: (1 + next(300)) * P, nodes: next(1e6), dupPct: next(1000) / 10, depth: 1 + next(3) }));
    }
    if (i % 10 === 0) blobs.push(blobColumn(name, 'CONTEUDO', { count: 1 + next(1000), bytes: next(1e8) }));
  }
  blobs.sort((a, b) => b.bytes - a.bytes);
  return sampleReport({ tables, indexes, blobs });
}

const median = (xs) => xs.slice().sort((a, b) => a - b)[Math.floor(xs.length / 2)];

async function measure(p, selector) {
  return p.page.evaluate((sel) => {
    const t0 = performance.now();
    document.querySelector(sel).click();
    void document.getElementById('scroller')?.offsetHeight;
    return performance.now() - t0;
  }, selector);
}

const browser = await launchBrowser();
try {
  for (const count of [1000, 5000]) {
    const p = await openPage(browser);
    await p.page.setViewportSize({ width: 1240, height: 800 });
    await p.load(generated(count));
    const tabSwitch = [];
    const resort = [];
    for (let i = 0; i < RUNS; i++) {
      await p.tab('obs');
      tabSwitch.push(await measure(p, '.seg [data-tab="tab"]'));
      resort.push(await measure(p, `[data-sort="tab:${i % 2 ? 'total' : 'name'}"]`));
    }
    const rows = await p.page.locator('#scroller .g.r').count();
    console.log(`${count} tables (${count * 3} indexes; ${rows} rows in the document): ` +
      `render on tab change ${median(tabSwitch).toFixed(1)} ms, re-sort ${median(resort).toFixed(1)} ms (median of ${RUNS})`);
    if (p.errors.length) throw new Error(p.errors.join('\n'));
    await p.close();
  }
} finally {
  await browser.close();
}
