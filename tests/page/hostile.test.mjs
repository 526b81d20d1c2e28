import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowser } from './harness.mjs';
import { sampleReport, table, index, blobColumn, censusRow } from './fixtures.mjs';

const withPage = useBrowser();

// Markup characters, an attribute breaker and accented letters in one name.
const H = '<img src=x onerror="window.__pwned=1">&amp; "Ação" > fim';
const H2 = 'x" data-sort="tab:name';

const hostileReport = () => sampleReport({
  database: 'srv:/dados/' + H,
  census: { totalPages: 10, rows: [censusRow('type_99', H, 10, 10)] },
  fileSize: 10 * 8192,
  tables: [table(H, { data: 4 * 8192, index: 2 * 8192, records: 5, indexCount: 1 }), table(H2, { data: 8192 })],
  indexes: [index(H, H, { bytes: 2 * 8192 })],
  blobs: [blobColumn(H, H, { count: 1, bytes: 100 })],
  findings: [H],
  header: [[H, H]],
});

const noMarkup = (p) => p.page.evaluate(() => ({
  img: document.querySelectorAll('img').length, pwned: window.__pwned === undefined ? null : window.__pwned,
}));

test('names from the native side show as text in every view', () =>
  withPage({}, async (p) => {
    await p.load(hostileReport());
    assert.equal(await p.text('#head .name'), H);
    assert.equal(await p.text('.kpi:last-child .lbl:last-child'), H);

    await p.tab('tab');
    const tabRows = (await p.rows()).map((r) => r[0]);
    assert.deepEqual(tabRows, [H, H2]);
    assert.equal(await p.text('.detail .tt'), H);
    assert.deepEqual((await p.detail()).groups, [{ title: 'Índices da tabela', items: [[H, '16,0 KiB']] }, { title: 'Colunas BLOB', items: [[H, '100 B']] }]);
    await p.page.locator('#scroller .g.r').nth(1).click();
    assert.equal(await p.text('.detail .tt'), H2, 'an identity with quotes survives the attribute');
    assert.equal(await p.text('#scroller .th.on'), '↓ Total', 'the quoted name did not become a sort header');

    await p.tab('idx');
    assert.deepEqual((await p.rows())[0].slice(0, 2), [H, H]);
    assert.deepEqual([await p.text('.detail .tt'), (await p.detail()).sub], [H, 'Tabela ' + H]);

    await p.tab('blob');
    assert.equal((await p.rows())[0][0], H + '.' + H);
    assert.deepEqual((await p.detail()).groups[0].title, 'Tabela ' + H);

    await p.tab('comp');
    assert.equal((await p.rows())[0][0], H);
    assert.equal((await p.detail()).segs[0][0], H);

    await p.tab('obs');
    assert.deepEqual(await p.texts('.notes li'), [H]);
    assert.deepEqual(await p.texts('.notes .kv > div > span'), [H, H]);

    await p.tab('tab');
    await p.click('#btn-csv');
    await p.answer('save', '/tmp/' + H + '.csv');
    const [write] = await p.calls('save_text');
    assert.ok(write.args.content.split('\r\n')[1].startsWith('"' + H.replaceAll('"', '""') + '";'),
      'a CSV name holding quotes is quoted, its quotes doubled');
    await p.reject('save_text', '/tmp/' + H + '.csv: erro');
    assert.equal(await p.text('#st-right'), 'Falha ao salvar: /tmp/' + H + '.csv: erro');

    assert.deepEqual(await noMarkup(p), { img: 0, pwned: null });
  }));

test('progress and error texts show as text', () =>
  withPage({}, async (p) => {
    await p.startRun();
    await p.emit('progress', { msg: H, pct: 10, stage: 'census' });
    assert.equal(await p.text('#run-msg'), H);
    assert.equal(await p.text('#st-right'), H);
    await p.reject('analyze', H + '\n' + H);
    assert.equal(await p.text('.err'), H + '\n' + H);
    assert.deepEqual(await noMarkup(p), { img: 0, pwned: null });
  }));
