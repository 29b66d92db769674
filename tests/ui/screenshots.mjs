// Writes light and dark screenshots of the form and of the success panel at
// the window's start size into docs/screenshots/. Not part of the test run:
//   KEYLOOM_DIST_DIR=build/<dir>/dist KEYLOOM_UI_DEPS=build/<dir>/tests/ui/deps node tests/ui/screenshots.mjs
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { DEFAULT_RESULT, KEY_PREFIX, launchBrowser, openPage, startServer, stateWith } from './support/harness.mjs';

const outDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../docs/screenshots');
mkdirSync(outDir, { recursive: true });

const savedKey = `${KEY_PREFIX}${'x7Kp2mQ9'.repeat(4)}`;
const responses = {
  load_state: { ok: stateWith({ exists: true }, { gemini: { savedKey } }) },
  apply_config: {
    ok: { ...DEFAULT_RESULT, created: false, backup: 'opencode.json.lumox-20250601T080910Z.bak', empty: ['Claude'] },
  },
};

const server = await startServer();
const browser = await launchBrowser();
try {
  for (const scheme of ['light', 'dark']) {
    const p = await openPage(browser, server, { colorScheme: scheme, responses });
    await p.waitForSlots();
    await p.waitForText('#version', 'v0.1.5');
    await p.page.screenshot({ path: path.join(outDir, `form-${scheme}.png`) });

    await p.page.fill('#key-openai', `${KEY_PREFIX}${'Vb3nR8tw'.repeat(4)}`);
    await p.page.click('#apply');
    await p.waitUntil(() => document.querySelector('#result.ok') !== null, undefined, 'the success panel');
    await p.page.$eval('#apply', (el) => el.blur());
    await p.page.screenshot({ path: path.join(outDir, `success-${scheme}.png`) });
    await p.close();
  }
} finally {
  await browser.close();
  await server.close();
}
console.log(`screenshots written to ${outDir}`);
