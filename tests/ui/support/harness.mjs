// Test harness for the page: serves the configured dist folder the way the
// shell does (content types, the content security policy with the script's
// real hash), starts the system's Chromium through playwright-core and puts a
// scriptable stand-in for the shell's bridge into the page before it loads.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { existsSync, readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

// Never let playwright fetch a browser of its own; the system's Chromium is used.
process.env.PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD = '1';

// The test run installs playwright-core into the build tree; outside of it
// (the screenshot script) it may sit in tests/ui/node_modules.
const requireBase = process.env.KEYLOOM_UI_DEPS
  ? path.join(process.env.KEYLOOM_UI_DEPS, 'package.json')
  : import.meta.url;
const { chromium } = createRequire(requireBase)('playwright-core');

export const KEY_PREFIX = process.env.KEYLOOM_KEY_PREFIX ?? 'sk-';
export const RELAY_ORIGIN = process.env.KEYLOOM_RELAY_ORIGIN ?? 'https://api.lumox.dev';

export function distDir() {
  const dir = process.env.KEYLOOM_DIST_DIR;
  if (!dir || !existsSync(path.join(dir, 'index.html'))) {
    throw new Error(`KEYLOOM_DIST_DIR must name the configured page folder (got '${dir ?? ''}')`);
  }
  return dir;
}

// ---------------------------------------------------------------------------
// Asset server

const CONTENT_TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
};
const ASSETS = ['/index.html', '/assets/app.js', '/assets/app.css'];

// The program's policy, read from the one file it is built from (one
// directive a line), with the served script's hash added to script-src.
export function contentPolicy(scriptBytes) {
  const file = process.env.KEYLOOM_CONTENT_POLICY_FILE ??
    fileURLToPath(new URL('../../../src/lib/content_policy.txt', import.meta.url));
  if (!existsSync(file)) {
    throw new Error(`KEYLOOM_CONTENT_POLICY_FILE must name the program's content policy (got '${file ?? ''}')`);
  }
  const hash = `'sha256-${createHash('sha256').update(scriptBytes).digest('base64')}'`;
  return readFileSync(file, 'utf8')
    .split('\n')
    .map((line) => line.trim().split(/ +/).filter(Boolean))
    .filter((words) => words.length > 0)
    .map((words) => (words[0] === 'script-src' ? [...words, hash] : words).join(' '))
    .join('; ');
}

export async function startServer(dir = distDir()) {
  const server = createServer((request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    const asset = url.pathname === '/' ? '/index.html' : url.pathname;
    if (!ASSETS.includes(asset)) {
      response.writeHead(404, { 'Content-Type': 'text/plain' });
      response.end('not found');
      return;
    }
    // Read anew for every request, so the policy always hashes the served script.
    const body = readFileSync(path.join(dir, asset));
    const headers = { 'Content-Type': CONTENT_TYPES[path.extname(asset)], 'Cache-Control': 'no-store' };
    if (asset.endsWith('.html')) {
      headers['Content-Security-Policy'] = contentPolicy(readFileSync(path.join(dir, 'assets/app.js')));
    }
    response.writeHead(200, headers);
    response.end(body);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    origin: `http://127.0.0.1:${port}`,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

// ---------------------------------------------------------------------------
// Browser

function findOnPath(names) {
  for (const dir of (process.env.PATH ?? '').split(path.delimiter)) {
    for (const name of names) {
      const candidate = path.join(dir, name);
      if (dir && existsSync(candidate)) return candidate;
    }
  }
  throw new Error(`none of ${names.join(', ')} found on PATH; install Debian's chromium`);
}

export async function launchBrowser() {
  const args = [
    '--headless',
    '--disable-gpu',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
  ];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return chromium.launch({ executablePath: findOnPath(['chromium', 'chromium-browser']), headless: true, args });
}

// ---------------------------------------------------------------------------
// Fake bridge

export const DEFAULT_STATE = {
  path: '/home/ada/.config/opencode/opencode.json',
  displayPath: '~/.config/opencode/opencode.json',
  exists: false,
  slots: [
    { id: 'gemini', label: 'Gemini', models: ['G1', 'G2', 'G3', 'G4', 'G5', 'G6', 'G7', 'G8'], savedKey: null },
    { id: 'openai', label: 'ChatGPT', models: ['O1', 'O2', 'O3', 'O4', 'O5', 'O6', 'O7', 'O8', 'O9'], savedKey: null },
    { id: 'claude', label: 'Claude', models: ['C1', 'C2'], savedKey: null },
  ],
};

export const DEFAULT_RESULT = {
  path: '/home/ada/.config/opencode/opencode.json',
  displayPath: '~/.config/opencode/opencode.json',
  dir: '/home/ada/.config/opencode',
  backup: null,
  created: true,
  unchanged: false,
  model: 'Gemini 4 Hydrogen',
  empty: ['ChatGPT', 'Claude'],
};

export function stateWith(changes = {}, slotChanges = {}) {
  const state = structuredClone(DEFAULT_STATE);
  Object.assign(state, changes);
  for (const slot of state.slots) Object.assign(slot, slotChanges[slot.id] ?? {});
  return state;
}

const DEFAULT_RESPONSES = {
  'app.version': { ok: '0.1.5' },
  load_state: { ok: DEFAULT_STATE },
  apply_config: { ok: DEFAULT_RESULT },
  'updater.check': { ok: null },
  'resources.close': { ok: null },
  'opener.open_url': { ok: null },
  'opener.reveal_item': { ok: null },
  // The real facility ends the process once the installer runs; these never answer
  // on their own, so a test settles them when it wants to.
  'updater.download_and_install': { defer: true },
  'process.restart': { defer: true },
};

// Runs inside the page, before any of its scripts. An outcome is {ok: value},
// {err: text} or {defer: true}; {events: [...]} sends progress payloads to the
// call's channel first. A list of outcomes is used one per call, its last repeating.
function installFakeBridge(responses) {
  const calls = [];
  const pending = [];
  const channels = new Map();
  const violations = [];
  let nextChannel = 1;

  document.addEventListener('securitypolicyviolation', (event) => {
    violations.push(`${event.violatedDirective} ${event.blockedURI}`);
  });

  function nextOutcome(command) {
    const entry = responses[command];
    if (entry === undefined) return { err: `command ${command} not found` };
    if (!Array.isArray(entry)) return entry;
    return entry.length > 1 ? entry.shift() : entry[0];
  }

  function settle(outcome, args, resolve, reject) {
    const channel = args?.onEvent?.__channel__;
    for (const payload of outcome.events ?? []) channels.get(channel)?.(structuredClone(payload));
    if ('err' in outcome) reject(outcome.err);
    else resolve(structuredClone(outcome.ok ?? null));
  }

  window.__fake = {
    calls,
    violations,
    pendingCommands: () => pending.map((p) => p.command),
    settle(command, outcome) {
      const index = pending.findIndex((p) => p.command === command);
      if (index < 0) return false;
      const [call] = pending.splice(index, 1);
      settle(outcome, call.args, call.resolve, call.reject);
      return true;
    },
    emit(channel, payload) {
      channels.get(channel)?.(structuredClone(payload));
    },
  };

  window.__keyloom = Object.freeze({
    invoke(command, args = {}) {
      calls.push({ command, args: JSON.parse(JSON.stringify(args)) });
      const outcome = nextOutcome(command);
      return new Promise((resolve, reject) => {
        if (outcome.defer) pending.push({ command, args, resolve, reject });
        else setTimeout(() => settle(outcome, args, resolve, reject), 0);
      });
    },
    channel(onMessage) {
      const id = nextChannel++;
      channels.set(id, onMessage);
      return Object.freeze({ __channel__: id });
    },
  });
}

// Only a bound for failing tests; a passing wait ends as soon as its condition holds.
const WAIT_MS = 15000;

export class PageUnderTest {
  constructor(context, page) {
    this.context = context;
    this.page = page;
    this.errors = [];
    this.console = [];
    page.on('pageerror', (error) => this.errors.push(error.message));
    page.on('console', (message) => this.console.push({ type: message.type(), text: message.text() }));
  }

  async calls(command) {
    const calls = await this.page.evaluate(() => window.__fake.calls);
    return command ? calls.filter((c) => c.command === command) : calls;
  }

  async waitForCalls(command, count = 1) {
    await this.waitUntil(
      ([name, n]) => window.__fake.calls.filter((c) => c.command === name).length >= n,
      [command, count],
      `${count} call(s) of ${command}`,
    );
    return this.calls(command);
  }

  // Settles the oldest pending call of a command, waiting for it to be made.
  async settle(command, outcome) {
    await this.waitUntil((name) => window.__fake.pendingCommands().includes(name), command, `a pending ${command}`);
    await this.page.evaluate(([name, o]) => window.__fake.settle(name, o), [command, outcome]);
  }

  // Sends a progress event to the channel of the latest download-and-install call.
  async emit(payload) {
    const [last] = (await this.waitForCalls('updater.download_and_install')).slice(-1);
    await this.page.evaluate(([id, p]) => window.__fake.emit(id, p), [last.args.onEvent.__channel__, payload]);
  }

  async waitUntil(predicate, arg, what) {
    try {
      await this.page.waitForFunction(predicate, arg, { timeout: WAIT_MS });
    } catch (error) {
      throw new Error(`waited in vain for ${what}: ${error.message.split('\n')[0]}`);
    }
  }

  text(selector) {
    return this.page.$eval(selector, (el) => el.textContent);
  }

  async waitForText(selector, expected) {
    try {
      await this.page.waitForFunction(
        ([sel, text]) => document.querySelector(sel)?.textContent === text,
        [selector, expected],
        { timeout: WAIT_MS },
      );
    } catch {
      const actual = await this.page.$eval(selector, (el) => el.textContent).catch(() => '(no element)');
      assert.equal(actual, expected, `text of ${selector}`);
    }
  }

  isHidden(selector) {
    return this.page.$eval(selector, (el) => el.hidden || getComputedStyle(el).display === 'none');
  }

  async waitForSlots() {
    await this.waitUntil(() => document.querySelectorAll('#slots .key').length > 0, undefined, 'the slot blocks');
  }

  // Every test ends here: the page must have run without uncaught errors and
  // without anything the content policy refused.
  async close() {
    const violations = await this.page.evaluate(() => window.__fake.violations).catch(() => []);
    await this.context.close();
    assert.deepEqual(this.errors, [], 'uncaught errors in the page');
    assert.deepEqual(violations, [], 'content security policy violations');
  }
}

export async function openPage(browser, server, options = {}) {
  const context = await browser.newContext({
    viewport: options.viewport ?? { width: 540, height: 640 },
    colorScheme: options.colorScheme ?? 'light',
  });
  const page = await context.newPage();
  const subject = new PageUnderTest(context, page);
  await page.addInitScript(installFakeBridge, { ...DEFAULT_RESPONSES, ...(options.responses ?? {}) });
  await page.goto(`${server.origin}/index.html`);
  return subject;
}

// One browser and one server per test file.
export function useBrowser(hooks) {
  const env = {};
  hooks.before(async () => {
    env.server = await startServer();
    env.browser = await launchBrowser();
  });
  hooks.after(async () => {
    await env.browser?.close();
    await env.server?.close();
  });
  env.open = (options) => openPage(env.browser, env.server, options);
  // Opens a page, runs the body with it and always closes it again.
  env.withPage = async (options, body) => {
    const p = await env.open(options);
    try {
      await body(p);
    } finally {
      await p.close();
    }
  };
  return env;
}
