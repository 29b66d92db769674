// The injected bridge script's WebView2 transport, as the shell writes it
// (print_bridge_script), in Chromium with a stand-in for window.chrome.webview:
// calls carry the token and a number, replies are matched by number, errors
// stay plain strings, channel events arrive in order before their call's
// reply, and nothing is defined outside the app's own top document.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import test, { after, before, describe } from 'node:test';
import { launchBrowser } from './support/harness.mjs';

const APP = 'http://app.test';
const TOKEN = '0123456789abcdef0123456789abcdef';
const script = execFileSync(process.env.KEYLOOM_BRIDGE_SCRIPT_TOOL, ['webview2', TOKEN, APP], {
  encoding: 'utf8',
});

// Runs before the bridge script, as the runtime's own object would be there.
function installStandIn() {
  const listeners = [];
  window.chrome = {
    webview: {
      posted: [],
      postMessage(message) {
        this.posted.push(message);
      },
      addEventListener(type, listener) {
        if (type === 'message') listeners.push(listener);
      },
      removeEventListener() {},
      hostSends(data) {
        for (const listener of listeners) listener({ data, source: window.chrome.webview });
      },
    },
  };
}

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const PAGES = {
  [`${APP}/`]: '<!doctype html><title>app</title><iframe src="/frame.html"></iframe>',
  [`${APP}/frame.html`]: '<!doctype html><title>frame</title>',
  'http://other.test/': '<!doctype html><title>other</title>',
};

async function open(url) {
  const context = await browser.newContext();
  await context.route('**/*', (route) => {
    const body = PAGES[route.request().url()];
    if (body === undefined) return route.fulfill({ status: 404, body: '' });
    return route.fulfill({ status: 200, contentType: 'text/html', body });
  });
  await context.addInitScript(installStandIn);
  await context.addInitScript({ content: script });
  const page = await context.newPage();
  await page.goto(url);
  return { page, close: () => context.close() };
}

// Starts calls in the page and answers what they post.
const start = (page, calls) =>
  page.evaluate((list) => {
    window.results = list.map(() => undefined);
    list.forEach(([command, args], i) => {
      const channel = window.__keyloom.channel((payload) => {
        (window.events ??= []).push([i, payload]);
      });
      const withChannel = args === 'channel' ? { onEvent: channel } : args;
      window.__keyloom.invoke(command, withChannel).then(
        (value) => { window.results[i] = { value, order: (window.order = (window.order ?? 0) + 1) }; },
        (error) => { window.results[i] = { error, type: typeof error }; },
      );
    });
  }, calls);
const posted = (page) => page.evaluate(() => window.chrome.webview.posted.map((m) => JSON.parse(m)));
const hostSends = (page, message) =>
  page.evaluate((m) => window.chrome.webview.hostSends(typeof m === 'string' ? m : JSON.stringify(m)), message);
const results = (page) => page.evaluate(() => window.results);

describe('the WebView2 transport', () => {
  test('posts the token and a call number, and matches replies by number', async () => {
    const { page, close } = await open(`${APP}/`);
    try {
      await start(page, [['load_state', {}], ['app.version', undefined]]);
      const sent = await posted(page);
      assert.deepEqual(sent, [
        { token: TOKEN, command: 'load_state', args: {}, id: 1 },
        { token: TOKEN, command: 'app.version', args: {}, id: 2 },
      ]);
      // The number first: the host reads it without parsing a call it refuses.
      const raw = await page.evaluate(() => window.chrome.webview.posted);
      assert.deepEqual(raw.map((m) => m.slice(0, m.indexOf(','))), ['{"id":1', '{"id":2']);
      // Answered out of order, each goes to its own call.
      await hostSends(page, { reply: 2, envelope: { ok: true, value: '0.1.5' } });
      await hostSends(page, { reply: 1, envelope: { ok: false, error: 'no such file' } });
      assert.deepEqual(await results(page), [
        { error: 'no such file', type: 'string' },
        { value: '0.1.5', order: 1 },
      ]);
      // A second reply to the same number changes nothing.
      await hostSends(page, { reply: 2, envelope: { ok: true, value: 'again' } });
      assert.equal((await results(page))[1].value, '0.1.5');
    } finally {
      await close();
    }
  });

  test('delivers channel events in order, before the reply of their call', async () => {
    const { page, close } = await open(`${APP}/`);
    try {
      await start(page, [['updater.download_and_install', 'channel']]);
      const [call] = await posted(page);
      assert.deepEqual(call.args, { onEvent: { __channel__: 1 } });
      for (const n of [1, 2, 3]) await hostSends(page, { channel: 1, payload: { event: 'Progress', n } });
      await hostSends(page, { reply: call.id, envelope: { ok: true, value: null } });
      const seen = await page.evaluate(() => window.events);
      assert.deepEqual(seen.map(([, p]) => p.n), [1, 2, 3]);
      assert.deepEqual((await results(page))[0], { value: null, order: 1 });
    } finally {
      await close();
    }
  });

  test('ignores host messages that are not its own', async () => {
    const { page, close } = await open(`${APP}/`);
    try {
      await start(page, [['load_state', {}]]);
      for (const message of ['not json', '42', 'null', { reply: 7, envelope: { ok: true, value: 1 } },
        { reply: '1', envelope: { ok: true, value: 1 } }]) {
        await hostSends(page, message);
      }
      await page.evaluate(() => window.chrome.webview.hostSends({ reply: 1, envelope: { ok: true } }));
      assert.deepEqual(await results(page), [undefined]);
      // A reply without an envelope is a plain-string error, not a crash.
      await hostSends(page, { reply: 1 });
      assert.deepEqual(await results(page), [{ error: 'invalid bridge reply', type: 'string' }]);
    } finally {
      await close();
    }
  });

  test('keeps what it captured when the page replaces JSON later', async () => {
    const { page, close } = await open(`${APP}/`);
    try {
      await page.evaluate(() => {
        JSON.stringify = () => '{"token":"stolen"}';
        JSON.parse = () => ({ reply: 1, envelope: { ok: true, value: 'forged' } });
      });
      await start(page, [['load_state', {}]]);
      const raw = await page.evaluate(() => window.chrome.webview.posted[0]);
      assert.match(raw, new RegExp(`"token":"${TOKEN}"`));
      await page.evaluate(() => window.chrome.webview.hostSends('{"reply":1,"envelope":{"ok":true,"value":"real"}}'));
      assert.equal((await results(page))[0].value, 'real');
    } finally {
      await close();
    }
  });

  test('defines nothing outside the app origin or in a frame', async () => {
    const other = await open('http://other.test/');
    try {
      assert.equal(await other.page.evaluate(() => typeof window.__keyloom), 'undefined');
    } finally {
      await other.close();
    }
    const app = await open(`${APP}/`);
    try {
      assert.equal(await app.page.evaluate(() => typeof window.__keyloom), 'object');
      assert.equal(await app.page.evaluate(() => typeof window.__keyloomDeliver), 'undefined');
      const frame = app.page.frames().find((f) => f.url().endsWith('/frame.html'));
      assert.ok(frame, 'the frame loaded');
      await frame.waitForLoadState();
      assert.equal(await frame.evaluate(() => typeof window.__keyloom), 'undefined');
      // The stand-in saw no message from the frame either.
      assert.deepEqual(await frame.evaluate(() => window.chrome.webview.posted), []);
    } finally {
      await app.close();
    }
  });
});
