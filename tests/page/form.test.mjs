import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowser } from './harness.mjs';

const withPage = useBrowser();

async function fill(p, fields) {
  await p.page.evaluate((f) => {
    for (const [id, v] of Object.entries(f)) {
      const e = document.getElementById(id);
      if (typeof v === 'boolean') e.checked = v; else e.value = v;
    }
  }, fields);
}

test('the start button opens the form with the focus in the database field', () =>
  withPage({}, async (p) => {
    await p.click('#btn-open2');
    assert.equal(await p.page.locator('#overlay').isVisible(), true);
    assert.equal(await p.page.evaluate(() => document.activeElement.id), 'f-db');
    await p.click('#f-cancel');
    assert.equal(await p.page.locator('#overlay').isVisible(), false);
    await p.click('#btn-open');
    assert.equal(await p.page.locator('#overlay').isVisible(), true);
  }));

test('a blank database is refused in the form and nothing is sent or saved', () =>
  withPage({}, async (p) => {
    await p.click('#btn-open2');
    await fill(p, { 'f-db': '   ' });
    await p.click('#f-run');
    assert.equal(await p.page.locator('#dlg-error').isVisible(), true);
    assert.equal(await p.text('#dlg-error'), 'Informe o caminho da base.');
    assert.equal(await p.page.locator('#overlay').isVisible(), true);
    assert.deepEqual(await p.calls('analyze'), []);
    assert.equal(await p.settings(), null);
    assert.equal(await p.text('#main h2'), 'Kestrune', 'the phase did not change');

    // Reopening hides the old error line.
    await p.click('#f-cancel');
    await p.click('#btn-open2');
    assert.equal(await p.page.locator('#dlg-error').isVisible(), false);
  }));

test('the form becomes the analyze parameters', async () => {
  const cases = [
    { name: 'blanks trimmed, empty user and client',
      fields: { 'f-db': '  /dados/x.fdb  ', 'f-user': '   ', 'f-pass': ' s e ', 'f-client': '  ', 'f-census': true, 'f-blobs': true, 'f-dup': false },
      want: { database: '/dados/x.fdb', user: 'SYSDBA', password: ' s e ', fbclient: null, census: true, blobs: true, dupScan: false } },
    { name: 'every field given',
      fields: { 'f-db': 'srv:/d/y.fdb', 'f-user': ' ana ', 'f-pass': '', 'f-client': ' /opt/libfbclient.so ', 'f-census': false, 'f-blobs': false, 'f-dup': true },
      want: { database: 'srv:/d/y.fdb', user: 'ana', password: '', fbclient: '/opt/libfbclient.so', census: false, blobs: false, dupScan: true } },
  ];
  for (const c of cases) {
    await withPage({}, async (p) => {
      await p.click('#btn-open2');
      await fill(p, c.fields);
      await p.click('#f-run');
      const [call] = await p.calls('analyze');
      assert.deepEqual(call.args, { params: c.want }, c.name);
      assert.equal(await p.page.locator('#overlay').isVisible(), false, c.name);
      const saved = JSON.parse(await p.settings());
      assert.deepEqual(Object.keys(saved), ['db', 'user', 'client', 'census', 'blobs', 'dup'], c.name);
      assert.equal(saved.db, c.fields['f-db'], 'saved as typed');
      assert.equal(saved.user, c.fields['f-user']);
      assert.ok(!JSON.stringify(saved).includes('"password"'), 'no password key');
    });
  }
});

test('the typed password is never written to storage', () =>
  withPage({}, async (p) => {
    await p.click('#btn-open2');
    await fill(p, { 'f-db': 'x.fdb', 'f-pass': 'Segredo#91' });
    await p.click('#f-run');
    assert.ok(!(await p.settings()).includes('Segredo#91'));
  }));

test('keys in the form: Escape closes without saving, Enter runs from text fields only', async () => {
  const cases = [
    { name: 'Escape in the database field', focus: '#f-db', key: 'Escape', open: false, runs: false },
    { name: 'Escape on a check box', focus: '#f-dup', key: 'Escape', open: false, runs: false },
    { name: 'Enter in the password field', focus: '#f-pass', key: 'Enter', open: false, runs: true },
    { name: 'Enter in the client field', focus: '#f-client', key: 'Enter', open: false, runs: true },
    { name: 'Enter on a check box', focus: '#f-census', key: 'Enter', open: true, runs: false },
    { name: 'another key', focus: '#f-db', key: 'F5', open: true, runs: false },
  ];
  for (const c of cases) {
    await withPage({}, async (p) => {
      await p.click('#btn-open2');
      await fill(p, { 'f-db': '/d/z.fdb' });
      await p.page.focus(c.focus);
      await p.page.keyboard.press(c.key);
      assert.equal(await p.page.locator('#overlay').isVisible(), c.open, c.name);
      assert.equal((await p.calls('analyze')).length, c.runs ? 1 : 0, c.name);
      assert.equal(await p.settings() !== null, c.runs, c.name);
    });
  }
});

test('keys outside the form and clicks on the dimmed area do nothing', () =>
  withPage({}, async (p) => {
    await p.page.keyboard.press('Enter');
    await p.page.keyboard.press('Escape');
    assert.deepEqual(await p.calls('analyze'), []);
    await p.click('#btn-open2');
    await p.page.mouse.click(5, 400);
    assert.equal(await p.page.locator('#overlay').isVisible(), true);
  }));

test('browse asks for one file with the two filters and fills the database field', async () => {
  const cases = [
    { name: 'chosen', settle: ['ok', '/srv/dados/loja.fdb'], db: '/srv/dados/loja.fdb' },
    { name: 'cancelled', settle: ['ok', null], db: 'antes.fdb' },
    { name: 'dialog failed', settle: ['fail', 'sem diálogo'], db: 'antes.fdb' },
  ];
  for (const c of cases) {
    await withPage({}, async (p) => {
      await p.click('#btn-open2');
      await fill(p, { 'f-db': 'antes.fdb' });
      await p.click('#f-browse');
      const [open] = await p.calls('open');
      assert.deepEqual(open.args, {
        multiple: false, directory: false,
        filters: [{ name: 'Bases Firebird', extensions: ['fdb', 'gdb', 'quorl'] }, { name: 'Todos os arquivos', extensions: ['*'] }],
      });
      if (c.settle[0] === 'ok') await p.answer('open', c.settle[1]); else await p.reject('open', c.settle[1]);
      assert.equal(await p.page.inputValue('#f-db'), c.db, c.name);
      assert.equal(await p.page.locator('#overlay').isVisible(), true, c.name);
    });
  }
});

test('labels focus their fields and toggle their boxes', () =>
  withPage({}, async (p) => {
    await p.click('#btn-open2');
    await p.click('label:has(#f-client) > span');
    assert.equal(await p.page.evaluate(() => document.activeElement.id), 'f-client');
    await p.click('label:has(#f-dup) em');
    assert.equal(await p.page.isChecked('#f-dup'), true);
  }));

test('caption buttons call the window operations', async () => {
  await withPage({}, async (p) => {
    for (const [button, op] of [['#btn-min', 'minimize'], ['#btn-max', 'toggleMaximize'], ['#btn-close', 'close']]) {
      await p.click(button);
      assert.equal((await p.calls(op)).length, 1, button);
    }
    assert.equal((await p.calls('startDragging')).length, 0, 'a caption button never moves the window');
    const drag = await p.page.evaluate(() => [...document.querySelectorAll('[data-drag-region]')].map((e) => e.id || e.className || e.textContent));
    assert.deepEqual(drag, ['titlebar', 'tb-left', 'logo', 'Kestrune de tamanho']);
  });
});

test('the open form covers the title bar', () =>
  withPage({}, async (p) => {
    await p.click('#btn-open2');
    const top = await p.page.evaluate(() => {
      const r = document.getElementById('btn-close').getBoundingClientRect();
      return document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2).id;
    });
    assert.equal(top, 'overlay');
  }));
