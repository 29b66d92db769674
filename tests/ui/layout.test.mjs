// The document as served and what the layout engine makes of the stylesheet:
// element tree, policy, hidden elements, colour schemes, column and footer.
import assert from 'node:assert/strict';
import test, { after, before, describe } from 'node:test';
import { DEFAULT_RESULT, KEY_PREFIX, contentPolicy, stateWith, useBrowser } from './support/harness.mjs';

const env = useBrowser({ before, after });

const withPage = env.withPage;

const EXPECTED_HEAD = [
  'meta charset="UTF-8"',
  'meta content="width=device-width, initial-scale=1.0" name="viewport"',
  'title | Keyloom',
  'script crossorigin="" src="/assets/app.js" type="module"',
  'link crossorigin="" href="/assets/app.css" rel="stylesheet"',
];

const EXPECTED_BODY = `
main class="app"
  header class="head"
    span aria-hidden="true" class="mark" | LX
    div
      h1 | Keyloom
      p class="sub" | 填入 LUMOX 的 Key，一键写好 OpenCode 的模型配置。
  section class="update" hidden="" id="update"
    div class="update-copy"
      div class="update-title" | 发现新版本␠
        span id="update-version"
      div class="update-notes" id="update-notes"
      div class="progress" hidden="" id="update-progress"
        div class="progress-bar"
      div class="update-status" id="update-status" role="status"
    button class="btn small primary" id="update-install" type="button" | 立即更新
  form autocomplete="off" class="card" id="form" novalidate=""
    div aria-busy="true" class="slots" id="slots"
    p class="note" id="note"
    button class="btn primary wide" id="apply" type="submit" | 一键配置
    div class="result" hidden="" id="result" role="status"
  footer class="foot"
    span id="version"
    span aria-hidden="true" | ·
    button class="link" id="check-update" type="button" | 检查更新
    span class="check-status" id="check-status" role="status"
    span class="spacer"
    button class="link" id="get-key" type="button" | 获取 API Key`
  .trim()
  .split('\n');

describe('document', () => {
  test('the served document has exactly the fixed head and body', () =>
    withPage({}, async (p) => {
      const tree = await p.page.evaluate(async () => {
        const source = await (await fetch('/index.html')).text();
        const doc = new DOMParser().parseFromString(source, 'text/html');
        const describe = (el) => {
          const attrs = [...el.attributes].map((a) => `${a.name}="${a.value}"`).sort();
          const own = [...el.childNodes]
            .filter((n) => n.nodeType === Node.TEXT_NODE && n.data.trim() !== '')
            .map((n) => n.data.replace(/^\s*\n\s*/, '').replace(/ $/, '␠'))
            .join('');
          return [el.tagName.toLowerCase(), ...attrs].join(' ') + (own ? ` | ${own}` : '');
        };
        const walk = (el, depth, out) => {
          out.push('  '.repeat(depth) + describe(el));
          for (const child of el.children) walk(child, depth + 1, out);
          return out;
        };
        return {
          startsWithDoctype: /^<!doctype html>/i.test(source),
          doctype: doc.doctype?.name,
          lang: doc.documentElement.getAttribute('lang'),
          head: [...doc.head.children].map(describe),
          body: [...doc.body.children].flatMap((el) => walk(el, 0, [])),
          inlineScripts: doc.querySelectorAll('script:not([src])').length,
          handlers: [...doc.querySelectorAll('*')].flatMap((el) =>
            [...el.attributes].filter((a) => a.name.startsWith('on')).map((a) => a.name),
          ),
        };
      });
      assert.deepEqual(tree, {
        startsWithDoctype: true,
        doctype: 'html',
        lang: 'zh-CN',
        head: EXPECTED_HEAD,
        body: EXPECTED_BODY,
        inlineScripts: 0,
        handlers: [],
      });
    }));

  test('served with content types and the policy hashing the served script', () =>
    withPage({}, async (p) => {
      const served = await p.page.evaluate(async () => {
        const get = async (path) => {
          const response = await fetch(path);
          return { type: response.headers.get('content-type'), csp: response.headers.get('content-security-policy'), body: await response.text() };
        };
        return { html: await get('/index.html'), js: await get('/assets/app.js'), css: await get('/assets/app.css') };
      });
      assert.match(served.html.type, /^text\/html/);
      assert.match(served.js.type, /^text\/javascript/);
      assert.match(served.css.type, /^text\/css/);
      assert.equal(served.html.csp, contentPolicy(served.js.body));
      assert.doesNotMatch(served.js.body, /@KEYLOOM_[A-Z_]+@/, 'every deployment value is filled in');
      assert.ok(served.js.body.includes(`'${KEY_PREFIX}'`));
      await p.waitForSlots();
    }));
});

describe('hidden elements', () => {
  test('the hidden attribute wins over the display mode of a class', () =>
    withPage({}, async (p) => {
      await p.waitForSlots();
      const displays = await p.page.evaluate(() => {
        const cases = {
          update: document.getElementById('update'),
          progress: document.getElementById('update-progress'),
          eye: document.querySelector('.eye'),
          saved: document.querySelector('.key-saved'),
          hint: document.querySelector('.key-hint'),
          result: document.getElementById('result'),
        };
        const out = {};
        for (const [name, el] of Object.entries(cases)) {
          el.hidden = true;
          const hidden = getComputedStyle(el).display;
          el.hidden = false;
          out[name] = [hidden, getComputedStyle(el).display];
        }
        return out;
      });
      assert.deepEqual(displays, {
        update: ['none', 'flex'],
        progress: ['none', 'block'],
        eye: ['none', 'grid'],
        saved: ['none', 'block'],
        hint: ['none', 'block'],
        result: ['none', 'block'],
      });
    }));

  test('before the script has filled anything, the card shows only the button', () =>
    withPage({ responses: { load_state: { defer: true }, 'app.version': { defer: true } } }, async (p) => {
      await p.waitForCalls('load_state');
      const visible = await p.page.evaluate(() =>
        [...document.querySelectorAll('#form > *, .foot > *')]
          .filter((el) => el.getBoundingClientRect().height > 0 && el.getBoundingClientRect().width > 0)
          .filter((el) => el.childNodes.length > 0)
          .map((el) => el.id || el.textContent),
      );
      assert.deepEqual(visible, ['apply', '·', 'check-update', 'get-key']);
    }));

  test('the footer does not move when the version arrives', () =>
    withPage({ responses: { 'app.version': { defer: true } } }, async (p) => {
      await p.waitForSlots();
      const place = () =>
        p.page.$$eval('.foot > *', (els) => els.map((el) => Math.round(el.getBoundingClientRect().left * 10) / 10));
      const before = await place();
      await p.settle('app.version', { ok: '0.1.5' });
      await p.waitForText('#version', 'v0.1.5');
      assert.deepEqual(await place(), before);
    }));

  // The slots' room is kept while the state is on its way: the fields do not
  // push the button down when they arrive (with or without the overwrite
  // sentence in the note, at the start size and the narrowest window).
  for (const [exists, width] of [
    [false, 540],
    [true, 540],
    [true, 460],
  ]) {
    test(`the form is laid out once (file ${exists ? 'exists' : 'absent'}, ${width} px)`, () =>
      withPage({ viewport: { width, height: 640 }, responses: { load_state: { defer: true } } }, async (p) => {
        await p.waitForCalls('load_state');
        const place = () => p.page.evaluate(() => [
          document.getElementById('apply').getBoundingClientRect().top,
          document.querySelector('.foot').getBoundingClientRect().top,
        ]);
        const before = await place();
        await p.settle('load_state', { ok: stateWith({ exists }) });
        await p.waitForSlots();
        assert.deepEqual(await place(), before);
        assert.equal(await p.page.getAttribute('#slots', 'aria-busy'), null);
      }));
  }

  test('a failed load gives the reserved room back', () =>
    withPage({ responses: { load_state: { err: 'nope' } } }, async (p) => {
      await p.waitForText('#result', '读取配置失败：nope');
      const heights = await p.page.evaluate(() =>
        ['#slots', '#note'].map((sel) => document.querySelector(sel).getBoundingClientRect().height),
      );
      assert.deepEqual(heights, [0, 0]);
    }));
});

describe('colour schemes', () => {
  const tokens = {
    '--a': ['#22b8d8', '#22b8d8'],
    '--b': ['#5b6cf2', '#5b6cf2'],
    '--bg': ['#f5f6fa', '#0f1218'],
    '--card': ['#fff', '#171b24'],
    '--input': ['#fff', '#11151c'],
    '--text': ['#151a24', '#eef1f7'],
    '--soft': ['#5d6677', '#9aa3b5'],
    '--faint': ['#8a93a3', '#6f788a'],
    '--line': ['#dfe3eb', '#2a303c'],
    '--ok': ['#15803d', '#4ade80'],
    '--err': ['#dc2626', '#f87171'],
  };
  const schemes = [
    ['light', 0, 'rgb(245, 246, 250)', 'rgb(91, 108, 242)'],
    ['dark', 1, 'rgb(15, 18, 24)', 'rgb(139, 151, 255)'],
  ];
  for (const [scheme, index, background, link] of schemes) {
    test(`${scheme}: tokens, page background and link colour`, () =>
      withPage({ colorScheme: scheme }, async (p) => {
        await p.waitForSlots();
        const seen = await p.page.evaluate((names) => {
          const root = getComputedStyle(document.documentElement);
          return {
            tokens: Object.fromEntries(names.map((n) => [n, root.getPropertyValue(n).trim()])),
            scheme: root.colorScheme,
            background: getComputedStyle(document.body).backgroundColor,
            links: [...document.querySelectorAll('.link')].map((el) => getComputedStyle(el).color),
          };
        }, Object.keys(tokens));
        assert.deepEqual(seen, {
          tokens: Object.fromEntries(Object.entries(tokens).map(([n, v]) => [n, v[index]])),
          scheme: 'light dark',
          background,
          links: [link, link],
        });
      }));
  }

  test('the scheme switch applies to a page already shown', () =>
    withPage({}, async (p) => {
      await p.waitForSlots();
      await p.page.emulateMedia({ colorScheme: 'dark' });
      assert.equal(await p.page.$eval('#get-key', (el) => getComputedStyle(el).color), 'rgb(139, 151, 255)');
      assert.equal(await p.page.$eval('.card', (el) => getComputedStyle(el).backgroundColor), 'rgb(23, 27, 36)');
    }));
});

describe('column', () => {
  const sizes = [
    [{ width: 540, height: 640 }, 540, 0],
    [{ width: 1000, height: 700 }, 600, 200],
  ];
  for (const [viewport, width, left] of sizes) {
    test(`at ${viewport.width} px the column is ${width} px wide and centred`, () =>
      withPage({ viewport }, async (p) => {
        await p.waitForSlots();
        const box = await p.page.$eval('.app', (el) => el.getBoundingClientRect().toJSON());
        assert.deepEqual([box.width, box.left], [width, left]);
      }));
  }

  test('with little content the footer sits at the bottom of the window', () =>
    withPage({ viewport: { width: 540, height: 900 }, responses: { load_state: { defer: true } } }, async (p) => {
      await p.waitForCalls('load_state');
      const { bottom, height, scroll } = await p.page.evaluate(() => ({
        bottom: document.querySelector('.foot').getBoundingClientRect().bottom,
        height: window.innerHeight,
        scroll: document.scrollingElement.scrollHeight,
      }));
      assert.equal(bottom, height - 16);
      assert.equal(scroll, height);
    }));

  test('the badge is a 42 px gradient square', () =>
    withPage({}, async (p) => {
      const mark = await p.page.$eval('.mark', (el) => {
        const style = getComputedStyle(el);
        const box = el.getBoundingClientRect();
        return [box.width, box.height, style.backgroundImage, style.color, style.display];
      });
      assert.deepEqual(mark, [42, 42, 'linear-gradient(140deg, rgb(34, 184, 216), rgb(91, 108, 242))', 'rgb(255, 255, 255)', 'grid']);
    }));
});

describe('state styles', () => {
  test('a focused invalid field keeps the error border with the focus ring', () =>
    withPage({}, async (p) => {
      await p.waitForSlots();
      await p.page.fill('#key-gemini', 'bad');
      await p.page.focus('#key-openai');
      await p.page.focus('#key-gemini');
      await p.page.evaluate(() => {
        document.querySelector('#key-gemini').closest('.key').classList.add('is-invalid');
      });
      const style = await p.page.$eval('#key-gemini', (el) => {
        el.style.transition = 'none';
        const s = getComputedStyle(el);
        return [s.borderTopColor, s.boxShadow];
      });
      assert.deepEqual(style, ['rgb(220, 38, 38)', 'rgba(91, 108, 242, 0.18) 0px 0px 0px 3px']);
    }));

  test('a disabled primary button is faded, has an arrow cursor and no hover brightening', () =>
    withPage({ responses: { apply_config: { defer: true } } }, async (p) => {
      await p.waitForSlots();
      await p.page.hover('#apply');
      assert.equal(await p.page.$eval('#apply', (el) => getComputedStyle(el).filter), 'brightness(1.06)');
      await p.page.fill('#key-gemini', `${KEY_PREFIX}abcdef`);
      await p.page.press('#key-gemini', 'Enter');
      await p.waitForCalls('apply_config');
      await p.page.hover('#apply', { force: true });
      const style = await p.page.$eval('#apply', (el) => {
        const s = getComputedStyle(el);
        return [el.matches(':hover'), s.opacity, s.cursor, s.filter];
      });
      assert.deepEqual(style, [true, '0.6', 'default', 'none']);
    }));

  const longName = `${'verylongdirectoryname'.repeat(20)}/opencode.json`;
  test('long paths wrap inside the note and the result panel', () =>
    withPage(
      {
        responses: {
          load_state: { ok: stateWith({ displayPath: `~/${longName}` }) },
          apply_config: { ok: { ...DEFAULT_RESULT, backup: longName } },
        },
      },
      async (p) => {
        await p.waitForSlots();
        await p.page.fill('#key-gemini', `${KEY_PREFIX}abcdef`);
        await p.page.press('#key-gemini', 'Enter');
        await p.waitUntil(() => document.querySelector('#result.ok') !== null, undefined, 'the success panel');
        const overflow = await p.page.evaluate(() =>
          ['#note', '#result', '#form'].map((sel) => {
            const el = document.querySelector(sel);
            return el.scrollWidth <= el.clientWidth;
          }),
        );
        assert.deepEqual(overflow, [true, true, true]);
        assert.deepEqual(await p.page.$eval('#result', (el) => getComputedStyle(el).userSelect), 'text');
      },
    ));

  // The link is its paragraph's first element child in both cases, the
  // restart sentence before it a bare text: no left margin either way.
  for (const unchanged of [true, false]) {
    test(`the folder link ${unchanged ? 'alone in its paragraph' : 'after the restart sentence'} has no left margin`, () =>
      withPage({ responses: { apply_config: { ok: { ...DEFAULT_RESULT, unchanged } } } }, async (p) => {
        await p.waitForSlots();
        await p.page.fill('#key-gemini', `${KEY_PREFIX}abcdef`);
        await p.page.press('#key-gemini', 'Enter');
        await p.waitUntil(() => document.querySelector('#result.ok .link') !== null, undefined, 'the folder link');
        const seen = await p.page.$eval('#result .link', (link) => {
          const range = document.createRange();
          range.selectNodeContents(link.parentElement);
          range.setEndBefore(link);
          const before = range.getClientRects();
          const last = before[before.length - 1];
          return {
            margin: getComputedStyle(link).marginLeft,
            before: [...link.parentElement.childNodes].map((n) => (n === link ? 'link' : n.nodeName)),
            touching: last ? link.getBoundingClientRect().left - last.right < 0 : false,
          };
        });
        assert.deepEqual(seen, {
          margin: '0px',
          before: unchanged ? ['link'] : ['#text', 'link'],
          touching: false,
        });
      }));
  }

  test('long release notes scroll inside the banner, their line breaks shown', () =>
    withPage({ responses: { 'updater.check': { ok: { rid: 1, version: '0.2.0', body: Array.from({ length: 12 }, (_, i) => `第 ${i + 1} 行`).join('\n') } } } }, async (p) => {
      await p.waitForText('#update-version', 'v0.2.0');
      const notes = await p.page.$eval('#update-notes', (el) => ({
        height: el.clientHeight,
        scrolls: el.scrollHeight > el.clientHeight,
        overflow: getComputedStyle(el).overflowY,
        lines: Math.round(el.scrollHeight / parseFloat(getComputedStyle(el).lineHeight || '18')),
      }));
      assert.equal(notes.height, 64);
      assert.equal(notes.scrolls, true);
      assert.equal(notes.overflow, 'auto');
      assert.ok(notes.lines >= 12, `each line on its own row (${notes.lines})`);
    }));
});
