import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowser, DEFAULT_PASSWORD } from './harness.mjs';

const withPage = useBrowser();

const formState = (p) => p.page.evaluate(() => {
  const v = (id) => document.getElementById(id);
  return {
    db: v('f-db').value, user: v('f-user').value, pass: v('f-pass').value, client: v('f-client').value,
    census: v('f-census').checked, blobs: v('f-blobs').checked, dup: v('f-dup').checked,
  };
});

test('a fresh page shows the start screen, the document defaults and calls the shell in order', () =>
  withPage({}, async (p) => {
    assert.equal(await p.page.title(), 'Kestrune de tamanho');
    assert.equal(await p.page.locator('#overlay').isVisible(), false);
    assert.equal(await p.page.locator('#dlg-error').isVisible(), false);
    assert.equal(await p.text('#main h2'), 'Kestrune');
    assert.equal(await p.text('#btn-open2'), 'Analisar base…');
    assert.equal(await p.text('#head .name'), 'Nenhuma base aberta');
    assert.equal(await p.text('#head .sub'), 'Use “Analisar base…” para começar');
    assert.equal(await p.page.locator('#btn-csv').isDisabled(), true);
    assert.deepEqual(await p.texts('#status > span'), ['Pronto', '', '', '', '']);
    assert.equal(await p.page.locator('#notice').count(), 0, 'no restart notice');
    assert.deepEqual(await formState(p), {
      db: '', user: 'SYSDBA', pass: DEFAULT_PASSWORD, client: '', census: true, blobs: true, dup: false,
    });
    const calls = (await p.calls()).map((c) => `${c.kind}:${c.name}`);
    assert.deepEqual(calls, ['listen:progress', 'invoke:default_fbclient', 'invoke:startup_db']);
    assert.deepEqual(await p.page.evaluate(() => window.__stand.newGlobals()), [], 'app.js defines no global name');
  }));

test('the client placeholder follows default_fbclient only while the client field is empty', async () => {
  const cases = [
    { name: 'path found', answer: ['ok', '/usr/lib/libfbclient.so.2'], storage: undefined, placeholder: '/usr/lib/libfbclient.so.2', value: '' },
    { name: 'nothing found', answer: ['ok', ''], storage: undefined, placeholder: 'detectar automaticamente', value: '' },
    { name: 'command failed', answer: ['fail', 'boom'], storage: undefined, placeholder: 'detectar automaticamente', value: '' },
    { name: 'restored client kept', answer: ['ok', '/usr/lib/libfbclient.so.2'], storage: JSON.stringify({ client: '/opt/fb/libfbclient.so' }),
      placeholder: 'detectar automaticamente', value: '/opt/fb/libfbclient.so' },
  ];
  for (const c of cases) {
    await withPage({ auto: { startup_db: null }, storage: c.storage }, async (p) => {
      if (c.answer[0] === 'ok') await p.answer('default_fbclient', c.answer[1]);
      else await p.reject('default_fbclient', c.answer[1]);
      const got = await p.page.evaluate(() => [document.getElementById('f-client').placeholder, document.getElementById('f-client').value]);
      assert.deepEqual(got, [c.placeholder, c.value], c.name);
    });
  }
});

test('a start-up database runs at once with the saved settings and becomes the saved database', () =>
  withPage({
    auto: { default_fbclient: '' },
    storage: JSON.stringify({ db: '/old.fdb', user: 'ana', client: '  ', census: false, blobs: true, dup: true }),
  }, async (p) => {
    await p.answer('startup_db', '/srv/db/vendas.fdb');
    const [analyze] = await p.calls('analyze');
    assert.ok(analyze, 'analyze was called');
    assert.deepEqual(Object.keys(analyze.args), ['params']);
    assert.deepEqual(Object.keys(analyze.args.params), ['database', 'user', 'password', 'fbclient', 'census', 'blobs', 'dupScan']);
    assert.deepEqual(analyze.args.params, {
      database: '/srv/db/vendas.fdb', user: 'ana', password: DEFAULT_PASSWORD, fbclient: null,
      census: false, blobs: true, dupScan: true,
    });
    assert.equal(await p.page.locator('#overlay').isVisible(), false, 'the form never opened');
    assert.equal(await p.text('#main h2'), 'Analisando a base…');
    assert.deepEqual(JSON.parse(await p.settings()), {
      db: '/srv/db/vendas.fdb', user: 'ana', client: '  ', census: false, blobs: true, dup: true,
    });
  }));

test('no start-up database leaves the start screen and starts nothing', async () => {
  for (const [name, ok, value] of [['null', true, null], ['empty text', true, ''], ['failure', false, 'x']]) {
    await withPage({ auto: { default_fbclient: '' } }, async (p) => {
      if (ok) await p.answer('startup_db', value); else await p.reject('startup_db', value);
      assert.deepEqual(await p.calls('analyze'), [], name);
      assert.equal(await p.text('#main h2'), 'Kestrune', name);
    });
  }
});

test('a page loaded again after its process ended says so, runs nothing by itself and drops the notice at the next run', () =>
  withPage({
    query: '?restarted', auto: { default_fbclient: '' }, storage: JSON.stringify({ db: '/srv/db/vendas.fdb' }),
  }, async (p) => {
    assert.equal(await p.text('#main h2'), 'Kestrune');
    assert.equal(await p.text('#notice'),
      'A visualização foi reiniciada porque o processo da página terminou inesperadamente. Analise a base novamente.');
    assert.equal(await p.page.locator('#notice').isVisible(), true);
    const calls = (await p.calls()).map((c) => `${c.kind}:${c.name}`);
    assert.deepEqual(calls, ['listen:progress', 'invoke:default_fbclient'], 'no start-up database asked for');
    assert.equal(await formState(p).then((f) => f.db), '/srv/db/vendas.fdb', 'the form keeps its settings');

    await p.click('#btn-open2');
    await p.page.keyboard.press('Enter');
    const [analyze] = await p.calls('analyze');
    assert.equal(analyze?.args.params.database, '/srv/db/vendas.fdb');
    assert.equal(await p.page.locator('#notice').count(), 0, 'gone while the run goes on');
    await p.reject('analyze', 'cancelado');
    assert.equal(await p.text('#main h2'), 'Kestrune', 'back on the start screen');
    assert.equal(await p.page.locator('#notice').count(), 0, 'and it does not come back');
  }));

test('saved settings restore the form, never the password', async () => {
  const doc = { db: '', user: 'SYSDBA', pass: DEFAULT_PASSWORD, client: '', census: true, blobs: true, dup: false };
  const cases = [
    { name: 'all fields', stored: JSON.stringify({ db: ' a.fdb ', user: 'ana', client: 'c.so', census: false, blobs: false, dup: true, password: 'x' }),
      want: { ...doc, db: ' a.fdb ', user: 'ana', client: 'c.so', census: false, blobs: false, dup: true } },
    { name: 'missing switches', stored: JSON.stringify({ db: 'b.fdb' }), want: { ...doc, db: 'b.fdb' } },
    { name: 'switches not booleans', stored: JSON.stringify({ census: 0, blobs: null, dup: 'true' }), want: doc },
    { name: 'empty user', stored: JSON.stringify({ user: '' }), want: doc },
    { name: 'not JSON', stored: '{db: nope', want: doc },
    { name: 'JSON but not an object', stored: '42', want: doc },
  ];
  for (const c of cases) {
    await withPage({ storage: c.stored }, async (p) => {
      assert.deepEqual(await formState(p), c.want, c.name);
    });
  }
});
