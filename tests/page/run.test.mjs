import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowser } from './harness.mjs';
import { sampleReport } from './fixtures.mjs';

const withPage = useBrowser();

const strip = (p) => p.page.evaluate(() => {
  const prog = document.getElementById('prog');
  const bar = document.getElementById('prog-bar');
  return { indet: prog.classList.contains('indet'), width: bar.style.width };
});

test('a run shows the running screen, follows progress and ends with the strip empty', () =>
  withPage({}, async (p) => {
    await p.startRun();
    assert.equal(await p.text('#main h2'), 'Analisando a base…');
    assert.equal(await p.text('#run-msg'), 'Iniciando…');
    assert.equal(await p.text('#st-ready'), 'Analisando…');
    assert.equal(await p.text('#st-right'), 'Iniciando…');
    assert.equal(await p.page.locator('#btn-abort').count(), 1);
    assert.equal(await p.page.locator('#btn-open, #btn-open2').count(), 0, 'no way to start a second run');
    assert.equal(await p.page.locator('#btn-csv').isDisabled(), true);
    assert.deepEqual(await strip(p), { indet: true, width: '' });

    const steps = [
      { payload: { msg: 'Lendo o cabeçalho', pct: null, stage: 'header' }, want: { indet: true, width: '' } },
      { payload: { msg: 'Censo: 40%', pct: 40.5, stage: 'census' }, want: { indet: false, width: '40.5%' } },
      { payload: { msg: 'Censo: passou', pct: 150, stage: 'census' }, want: { indet: false, width: '100%' } },
      { payload: { msg: 'Estatísticas', pct: null, stage: 'gstat' }, want: { indet: true, width: '' } },
    ];
    for (const s of steps) {
      await p.emit('progress', s.payload);
      assert.deepEqual(await strip(p), s.want, s.payload.msg);
      assert.equal(await p.text('#run-msg'), s.payload.msg);
      assert.equal(await p.text('#st-right'), s.payload.msg);
    }

    await p.click('#btn-abort');
    assert.equal((await p.calls('cancel_analysis')).length, 1);
    assert.equal(await p.text('#main h2'), 'Analisando a base…', 'cancel only asks');

    await p.answer('analyze', sampleReport());
    assert.deepEqual(await strip(p), { indet: false, width: '0px' });
    assert.equal(await p.text('#st-ready'), 'Pronto');
    assert.equal(await p.text('#st-right'), 'Tabelas por tamanho · 3 linhas');

    // A late event after the answer changes nothing on screen.
    await p.emit('progress', { msg: 'Concluído', pct: 100, stage: 'done' });
    assert.deepEqual(await strip(p), { indet: false, width: '0px' });
    assert.equal(await p.text('#st-right'), 'Tabelas por tamanho · 3 linhas');
  }));

test('a failed first run shows the error text as text and offers to try again', () =>
  withPage({}, async (p) => {
    await p.startRun('/d/falha.fdb');
    const text = 'conexao: Your user name and password are not defined <b>x</b>\nsegunda linha & "aspas"';
    await p.reject('analyze', text);
    assert.equal(await p.text('#main h2'), 'Não foi possível analisar');
    assert.equal(await p.text('.err'), text);
    assert.equal(await p.page.locator('.err b').count(), 0);
    assert.deepEqual(await strip(p), { indet: false, width: '0px' });
    assert.equal(await p.text('#head .name'), 'Nenhuma base aberta');
    assert.equal(await p.text('#st-right'), '');
    await p.click('#btn-open2');
    assert.equal(await p.page.locator('#overlay').isVisible(), true);
    assert.equal(await p.page.inputValue('#f-db'), '/d/falha.fdb');
  }));

test('a failed run after a report keeps naming that report in the head and status bar', () =>
  withPage({}, async (p) => {
    await p.load(sampleReport());
    await p.startRun('/d/outra.fdb');
    assert.equal(await p.text('#head .name'), 'banco.fdb', 'the running head still names the report');
    await p.reject('analyze', 'service manager: falhou');
    assert.equal(await p.text('#main h2'), 'Não foi possível analisar');
    assert.equal(await p.text('#head .name'), 'banco.fdb');
    assert.equal(await p.text('#st-ps'), 'Página de 8.192 bytes');
    assert.equal(await p.text('#st-pages'), '1.000 páginas');
    assert.equal(await p.page.locator('#btn-csv').isDisabled(), true);
  }));

test('cancelling the first run returns to the start screen', () =>
  withPage({}, async (p) => {
    await p.startRun();
    await p.reject('analyze', 'cancelado');
    assert.equal(await p.text('#main h2'), 'Kestrune');
    assert.equal(await p.page.locator('.err').count(), 0);
    assert.equal(await p.text('#st-ready'), 'Pronto');
  }));

test('cancelling a later run shows the earlier report again with its tab, sort and selection', () =>
  withPage({}, async (p) => {
    await p.load(sampleReport());
    await p.tab('idx');
    await p.sortBy('idx', 'name');
    await p.click('#scroller .g.r:nth-of-type(3)');
    const before = { rows: await p.rows(), sel: await p.text('#scroller .g.r.sel'), arrow: await p.text('.th.on') };
    await p.startRun();
    await p.reject('analyze', 'cancelado');
    assert.equal(await p.text('.seg .on'), 'Maiores índices');
    assert.deepEqual({ rows: await p.rows(), sel: await p.text('#scroller .g.r.sel'), arrow: await p.text('.th.on') }, before);
    assert.equal(before.arrow, 'Índice ↑');
  }));

test('a new report clears selections and falls back from the composition tab only without a census', async () => {
  const cases = [
    { name: 'no census', census: null, tab: 'Maiores tabelas' },
    { name: 'with census', census: undefined, tab: 'Composição do arquivo' },
  ];
  for (const c of cases) {
    await withPage({}, async (p) => {
      await p.load(sampleReport());
      await p.tab('comp');
      await p.click('#scroller .g.r:nth-of-type(3)');
      const next = c.census === null ? sampleReport({ census: null }) : sampleReport();
      await p.load(next);
      assert.equal(await p.text('.seg .on'), c.tab, c.name);
      if (c.census !== null) {
        assert.equal(await p.page.locator('#scroller .g.r').first().getAttribute('class'), 'g r sel', 'the first row is selected again');
      }
    });
  }
});
