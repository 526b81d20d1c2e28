// Loads the three page files into Debian's chromium with a stand-in for the
// shell's global object, which records every call and lets a test answer,
// reject and emit events.
import { before, after } from 'node:test';
import assert from 'node:assert/strict';
import { chromium } from 'playwright-core';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const UI = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'ui');
const ORIGIN = 'http://kestrune.test/';
const TYPES = { html: 'text/html; charset=utf-8', js: 'text/javascript; charset=utf-8', css: 'text/css; charset=utf-8' };

export const DEFAULT_PASSWORD = process.env.KESTRUNE_DEFAULT_PASSWORD ?? 'masterkey';

const attr = (s) => s.replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;').replace(/>/g, '&gt;');

function pageFiles() {
  const read = (name) => readFileSync(join(UI, name), 'utf8');
  return {
    'index.html': read('index.html').replaceAll('@KESTRUNE_DEFAULT_PASSWORD@', attr(DEFAULT_PASSWORD)),
    'app.js': read('app.js'),
    'app.css': read('app.css'),
  };
}

export async function launchBrowser() {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
}

// Runs in the page before app.js. `config.auto` answers the named commands at
// once; every other call waits for the test.
function standIn(config) {
  const calls = [];
  const listeners = {};
  const before = new Set(Object.keys(window));
  const record = (kind, name, args) => new Promise((resolve, reject) => {
    calls.push({ kind, name, args: args === undefined ? null : JSON.parse(JSON.stringify(args)), settled: false, resolve, reject });
  });
  const instant = (kind, name, args, value) => {
    const p = record(kind, name, args);
    const c = calls[calls.length - 1];
    c.settled = true;
    c.resolve(value);
    return p;
  };
  window.shell = {
    invoke: (name, args) => (Object.prototype.hasOwnProperty.call(config.auto, name)
      ? instant('invoke', name, args, config.auto[name]) : record('invoke', name, args)),
    listen(event, handler) {
      (listeners[event] ||= []).push(handler);
      calls.push({ kind: 'listen', name: event, args: null, settled: true });
      return Promise.resolve(() => window.shell.unlisten(event, handler));
    },
    unlisten(event, handler) {
      listeners[event] = (listeners[event] || []).filter((h) => h !== handler);
      return Promise.resolve();
    },
    dialog: {
      open: (options) => record('dialog', 'open', options),
      save: (options) => record('dialog', 'save', options),
      message: (text, options) => instant('dialog', 'message', { text, options }, undefined),
    },
    window: {
      minimize: () => instant('window', 'minimize', null, undefined),
      toggleMaximize: () => instant('window', 'toggleMaximize', null, undefined),
      close: () => instant('window', 'close', null, undefined),
      startDragging: () => instant('window', 'startDragging', null, undefined),
    },
  };
  before.add('shell');
  if (config.storage !== undefined) localStorage.setItem('kestrune.settings', config.storage);
  const tick = () => new Promise((r) => setTimeout(r, 0));
  window.__stand = {
    calls: () => calls.map(({ kind, name, args, settled }) => ({ kind, name, args, settled })),
    async settle(name, ok, value) {
      const c = calls.find((x) => !x.settled && x.name === name);
      if (!c) throw new Error('no pending call ' + name);
      c.settled = true;
      if (ok) c.resolve(value); else c.reject(new Error(value));
      await tick();
      await tick();
    },
    emit(event, payload) { for (const h of listeners[event] || []) h(payload); },
    newGlobals: () => Object.keys(window).filter((k) => !before.has(k) && k !== '__stand'),
  };
}

export class PageUnderTest {
  constructor(context, page, errors) {
    this.context = context;
    this.page = page;
    this.errors = errors;
  }

  calls(name) {
    return this.page.evaluate((n) => window.__stand.calls().filter((c) => !n || c.name === n), name ?? null);
  }
  answer(name, value) { return this.page.evaluate(([n, v]) => window.__stand.settle(n, true, v), [name, value]); }
  reject(name, text) { return this.page.evaluate(([n, t]) => window.__stand.settle(n, false, t), [name, text]); }
  emit(event, payload) { return this.page.evaluate(([e, p]) => window.__stand.emit(e, p), [event, payload]); }
  text(selector) { return this.page.locator(selector).first().textContent(); }
  texts(selector) { return this.page.locator(selector).allTextContents(); }
  settings() { return this.page.evaluate(() => localStorage.getItem('kestrune.settings')); }

  // Fills the database field, starts a run and answers it with `report`.
  async load(report, db = '/dados/banco.fdb') {
    await this.startRun(db);
    await this.answer('analyze', report);
  }

  async startRun(db = '/dados/banco.fdb') {
    await this.page.evaluate((v) => {
      document.getElementById('f-db').value = v;
      document.getElementById('f-run').click();
    }, db);
  }

  click(selector) { return this.page.locator(selector).first().click(); }
  tab(key) { return this.click(`[data-tab="${key}"]:not(#scroller)`); }
  sortBy(grid, key) { return this.click(`[data-sort="${grid}:${key}"]`); }

  // The text of every cell of the current grid's rows, row by row.
  rows() {
    return this.page.evaluate(() => [...document.querySelectorAll('#scroller .g.r')]
      .map((r) => [...r.querySelectorAll(':scope > .c')].map((c) => c.textContent)));
  }

  // The detail card as plain data.
  detail() {
    return this.page.evaluate(() => {
      const d = document.querySelector('.detail');
      const t = (sel, root = d) => root.querySelector(sel)?.textContent ?? null;
      if (!d.firstElementChild) return null;
      return {
        kind: t('.dh .k'), title: t('.dh .tt'), sub: d.querySelectorAll('.dh .k')[1].textContent,
        big: t('.bigv'), bigLabel: t('.bigv + .k'),
        segs: [...d.querySelectorAll('.srow')].map((s) => [t('.l', s), t('.v', s), t('.p', s)]),
        kv: [...d.querySelectorAll('.kv > div')].map((p) => [...p.children].map((c) => c.textContent)),
        desc: t('.desc'),
        groups: [...d.querySelectorAll('.grp')].map((g) => ({
          title: t('.gt', g),
          items: [...g.querySelectorAll('.gi .top')].map((i) => [...i.children].map((c) => c.textContent)),
        })),
      };
    });
  }

  async close() { await this.context.close(); }
}

// `query` is added to the page's address, as the window does when it loads
// the page again.
export async function openPage(browser, { auto = { default_fbclient: '', startup_db: null }, storage, query = '' } = {}) {
  const context = await browser.newContext({ viewport: { width: 1400, height: 860 } });
  const files = pageFiles();
  await context.route('**/*', (route) => route.abort());
  await context.route(ORIGIN + '*', (route) => {
    const name = new URL(route.request().url()).pathname.slice(1);
    if (!(name in files)) return route.fulfill({ status: 404, body: '' });
    return route.fulfill({ status: 200, contentType: TYPES[name.split('.').pop()], body: files[name] });
  });
  await context.addInitScript(standIn, { auto, storage });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(ORIGIN + 'index.html' + query);
  return new PageUnderTest(context, page, errors);
}

// One browser per test file; each page gets a fresh context (fresh storage)
// and must end without an uncaught script error.
export function useBrowser() {
  let browser;
  before(async () => { browser = await launchBrowser(); });
  after(async () => { await browser?.close(); });
  return async function withPage(options, body) {
    const p = await openPage(browser, options);
    try {
      await body(p);
      assert.deepEqual(p.errors, [], 'the page raised no script error');
    } finally {
      await p.close();
    }
  };
}
