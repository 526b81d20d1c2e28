import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowser } from './harness.mjs';
import { sampleReport, table } from './fixtures.mjs';

const withPage = useBrowser();
const COUNT = 3000;
const name = (i) => 'T' + String(i).padStart(4, '0');

// Sizes fall with the number, so the default order (largest total first) is
// T0000, T0001, ... and the order by name backwards is T2999, T2998, ...
const longReport = () => sampleReport({
  tables: Array.from({ length: COUNT }, (_, i) => table(name(i), { data: (COUNT - i) * 8192 })),
  indexes: [],
});

// The rows in the document, and which rows of the whole list the view shows.
function place() {
  const sc = document.getElementById('scroller');
  const view = sc.getBoundingClientRect();
  const top = view.top + sc.querySelector('.g.h').offsetHeight;
  const bottom = view.top + sc.clientHeight;
  const rows = [...sc.querySelectorAll('.g.r')];
  const seen = rows.filter((r) => {
    const b = r.getBoundingClientRect();
    return b.bottom > top + 1 && b.top < bottom - 1;
  });
  return {
    inDocument: rows.map((r) => r.dataset.id),
    seen: seen.map((r) => r.dataset.id),
    firstTop: seen.length ? seen[0].getBoundingClientRect().top - top : null,
    height: sc.scrollHeight,
    step: rows.length > 1 ? rows[1].getBoundingClientRect().top - rows[0].getBoundingClientRect().top : null,
  };
}

// Scrolls to a share of the whole height, or to a pixel when `px` is given,
// and waits for the frame that shows the new place.
const scrollTo = (p, fraction, px = null) => p.page.evaluate(async ([f, at]) => {
  const sc = document.getElementById('scroller');
  sc.scrollTop = at ?? Math.round((sc.scrollHeight - sc.clientHeight) * f);
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  return sc.scrollTop;
}, [fraction, px]);

test('a long grid keeps only the rows near the view in the document and shows the right ones anywhere', () =>
  withPage({}, async (p) => {
    await p.load(longReport());
    const first = await p.page.evaluate(place);
    assert.equal(first.step, 36);
    assert.equal(first.height, 32 + COUNT * 36, 'scrolls as far as the whole list');
    assert.ok(first.inDocument.length < 100, `rows in the document: ${first.inDocument.length}`);

    for (const [order, key, nameAt] of [['by size', null, (i) => name(i)], ['by name, backwards', 'name', (i) => name(COUNT - 1 - i)]]) {
      if (key) {
        await p.sortBy('tab', key);
        await p.sortBy('tab', key);
      }
      for (const fraction of [0, 0.37, 0.5, 1]) {
        const top = await scrollTo(p, fraction);
        const got = await p.page.evaluate(place);
        const from = Math.floor(top / 36);
        const what = `${order}, scrolled to ${top}`;
        assert.ok(got.seen.length >= 5, `${what}: rows in view ${got.seen.length}`);
        // Every row in view is the one of the whole list at that height, with
        // the rows in the document a run of the list around them.
        assert.deepEqual(got.seen, got.seen.map((_, k) => nameAt(from + k)), what);
        assert.equal(got.firstTop, from * 36 - top, what);
        const start = got.inDocument.indexOf(got.seen[0]);
        assert.deepEqual(got.inDocument, got.inDocument.map((_, k) => nameAt(from - start + k)), what);
      }
    }
  }));

test('selection, scroll place and the export of a long grid cover rows out of the document', () =>
  withPage({}, async (p) => {
    await p.load(longReport());
    const top = await scrollTo(p, 0.5);
    const middle = name(Math.floor(top / 36) + 2);
    await p.page.locator('#scroller .g.r', { hasText: middle }).click();
    assert.equal(await p.text('.detail .tt'), middle);

    await p.sortBy('tab', 'name');
    assert.equal(await p.page.evaluate(() => document.getElementById('scroller').scrollTop), top, 'the place is kept');
    assert.equal(await p.text('.detail .tt'), middle, 'the selection is kept while out of view');
    await scrollTo(p, 1);
    assert.equal(await p.text('#scroller .g.r:last-child > .c'), name(COUNT - 1));
    await scrollTo(p, null, Number(middle.slice(1)) * 36);
    assert.equal(await p.page.locator('#scroller .g.r.sel').count(), 1, 'the chosen row is marked when it comes back');
    assert.equal(await p.text('#scroller .g.r.sel > .c'), middle);

    await p.click('#btn-csv');
    await p.answer('save', '/tmp/t.csv');
    const write = (await p.calls('save_text')).at(-1);
    await p.answer('save_text', null);
    const lines = write.args.content.split('\r\n');
    assert.equal(lines.length, COUNT + 1, 'a head line and every table');
    assert.deepEqual([lines[1].split(';')[0], lines.at(-1).split(';')[0]], ['T0000', 'T2999']);
  }));
