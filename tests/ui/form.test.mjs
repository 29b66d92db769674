// The key form: start-up, slot blocks, the page's copy of the key rule,
// submitting, the busy state, the result panel and the two opener links.
import assert from 'node:assert/strict';
import test, { after, before, describe } from 'node:test';
import { DEFAULT_RESULT, KEY_PREFIX, RELAY_ORIGIN, stateWith, useBrowser } from './support/harness.mjs';

const env = useBrowser({ before, after });

const key = (tail = 'abcdef') => `${KEY_PREFIX}${tail}`;
const formatError = (label) => `${label} Key 格式不对：请粘贴以 ${KEY_PREFIX} 开头的完整 Key`;

const withPage = env.withPage;

const resultParagraphs = (p) => p.page.$$eval('#result > p', (ps) => ps.map((el) => el.textContent));
const focusedId = (p) => p.page.evaluate(() => document.activeElement?.id ?? '');
const isInvalid = (p, id) => p.page.$eval(`#key-${id}`, (el) => el.closest('.key').classList.contains('is-invalid'));
const hintHidden = (p, id) => p.page.$eval(`#key-${id}`, (el) => el.closest('.key').querySelector('.key-hint').hidden);
// Types into the fields without moving the focus: a field's check on leaving
// it would otherwise mark it before the submit under test does.
async function fillAll(p, values) {
  await p.page.evaluate((entries) => {
    for (const [id, value] of entries) {
      const input = document.getElementById(`key-${id}`);
      input.value = value;
      input.dispatchEvent(new Event('input', { bubbles: true }));
    }
  }, Object.entries(values));
}

const savedShown = (p, id) =>
  p.page.$eval(`#key-${id}`, (el) => !el.closest('.key').querySelector('.key-saved').hidden);

describe('start-up', () => {
  test('asks for version, state and update without waiting for one another', () =>
    withPage({ responses: { load_state: { defer: true }, 'app.version': { defer: true } } }, async (p) => {
      const calls = await p.waitForCalls('updater.check');
      assert.deepEqual(
        calls.length && (await p.calls()).map((c) => [c.command, c.args]),
        [
          ['app.version', {}],
          ['load_state', {}],
          ['updater.check', { timeout: 20000 }],
        ],
      );
      await p.settle('app.version', { ok: '0.1.5' });
      await p.waitForText('#version', 'v0.1.5');
      assert.equal(await p.page.$$eval('#slots > *', (els) => els.length), 0);
    }));

  test('a failed version query leaves the version empty and shows nothing', () =>
    withPage({ responses: { 'app.version': { err: 'nope' } } }, async (p) => {
      await p.waitForSlots();
      // The fake answers in call order, so the version's failure came before the state.
      assert.equal(await p.text('#version'), '');
      assert.equal(await p.isHidden('#result'), true);
    }));

  test('a failed load shows the error, no fields, an empty note, and submit does nothing', () =>
    withPage({ responses: { load_state: { err: '找不到用户目录：HOME is not set' } } }, async (p) => {
      await p.waitForText('#result', '读取配置失败：找不到用户目录：HOME is not set');
      assert.equal(await p.page.getAttribute('#result', 'class'), 'result err');
      assert.equal(await p.page.getAttribute('#result', 'role'), 'alert');
      assert.equal(await p.page.$$eval('#slots > *', (els) => els.length), 0);
      assert.equal(await p.text('#note'), '');
      await p.page.click('#apply');
      assert.equal((await p.calls('apply_config')).length, 0);
      assert.equal(await p.text('#result'), '读取配置失败：找不到用户目录：HOME is not set');
    }));

  test('a submit before the state has arrived does nothing', () =>
    withPage({ responses: { load_state: { defer: true } } }, async (p) => {
      await p.waitForCalls('load_state');
      await p.page.click('#apply');
      assert.equal((await p.calls('apply_config')).length, 0);
      assert.equal(await p.isHidden('#result'), true);
      await p.settle('load_state', { ok: stateWith() });
      await p.waitForSlots();
    }));
});

describe('slot blocks', () => {
  test('one block per slot with label, marker, model count, input and hint', () =>
    withPage({ responses: { load_state: { ok: stateWith({}, { openai: { savedKey: key('saved1') } }) } } }, async (p) => {
      await p.waitForSlots();
      const blocks = await p.page.$$eval('#slots > .key', (els) =>
        els.map((block) => {
          const input = block.querySelector('.key-field > input.input');
          const models = block.querySelector('.key-top > .key-models');
          return {
            top: [...block.querySelector('.key-top').children].map((c) => `${c.tagName}.${c.className}`),
            label: block.querySelector('label.key-label').textContent,
            labelFor: block.querySelector('label.key-label').htmlFor,
            models: models.textContent,
            modelsTitle: models.title,
            id: input.id,
            type: input.type,
            placeholder: input.placeholder,
            spellcheck: input.getAttribute('spellcheck'),
            autocomplete: input.getAttribute('autocomplete'),
            value: input.value,
            eyeType: block.querySelector('.key-field > button.eye').type,
            hint: block.querySelector('.key-hint').textContent,
            hintRole: block.querySelector('.key-hint').getAttribute('role'),
            hintHidden: block.querySelector('.key-hint').hidden,
            invalid: block.classList.contains('is-invalid'),
            saved: !block.querySelector('.key-saved').hidden,
          };
        }),
      );
      const expected = [
        ['gemini', 'Gemini', 8, 'G', ''],
        ['openai', 'ChatGPT', 9, 'O', key('saved1')],
        ['claude', 'Claude', 2, 'C', ''],
      ].map(([id, label, n, letter, value]) => ({
        top: ['LABEL.key-label', 'SPAN.key-saved', 'SPAN.spacer', 'SPAN.key-models'],
        label: `${label} Key`,
        labelFor: `key-${id}`,
        models: `${n} 个模型`,
        modelsTitle: Array.from({ length: n }, (_, i) => `${letter}${i + 1}`).join('\n'),
        id: `key-${id}`,
        type: 'password',
        placeholder: `粘贴 ${label} 的 Key（${KEY_PREFIX} 开头），不用可留空`,
        spellcheck: 'false',
        autocomplete: 'off',
        value,
        eyeType: 'button',
        hint: `请粘贴以 ${KEY_PREFIX} 开头的完整 Key`,
        hintRole: null,
        hintHidden: true,
        invalid: false,
        saved: id === 'openai',
      }));
      assert.deepEqual(blocks, expected);

      await p.page.click('label[for="key-claude"]');
      assert.equal(await focusedId(p), 'key-claude');
    }));

  test('texts from the backend are shown as text, never as markup', () =>
    withPage(
      {
        responses: {
          load_state: {
            ok: stateWith(
              { displayPath: '<i>p</i>' },
              { gemini: { label: '<img src=x id=injected>', models: ['<b id=injected2>m</b>'] } },
            ),
          },
        },
      },
      async (p) => {
        await p.waitForSlots();
        assert.equal(await p.text('label[for="key-gemini"]'), '<img src=x id=injected> Key');
        assert.equal(await p.page.$('#injected, #injected2, #note i'), null);
        assert.equal(await p.text('#note code'), '<i>p</i>');
      },
    ));

  test('the eye switches between hidden and shown, with icon and name', () =>
    withPage({}, async (p) => {
      await p.waitForSlots();
      const eye = () =>
        p.page.$eval('#key-gemini', (input) => {
          const button = input.parentElement.querySelector('.eye');
          const svg = button.querySelector('svg');
          return {
            type: input.type,
            title: button.title,
            aria: button.getAttribute('aria-label'),
            svg: [svg.getAttribute('viewBox'), svg.getAttribute('width'), svg.getAttribute('height'), svg.getAttribute('aria-hidden')],
            shapes: [...svg.children].map((c) => `${c.tagName}:${c.getAttribute('d') ?? `${c.getAttribute('cx')},${c.getAttribute('cy')},${c.getAttribute('r')}`}`),
          };
        });
      const outline = 'path:M2.5 12s3.5-6.5 9.5-6.5S21.5 12 21.5 12 18 18.5 12 18.5 2.5 12 2.5 12Z';
      const svg = ['0 0 24 24', '16', '16', 'true'];
      assert.deepEqual(await eye(), {
        type: 'password',
        title: '显示 Gemini Key',
        aria: '显示 Gemini Key',
        svg,
        shapes: [outline, 'circle:12,12,2.8', 'path:M4 20 20 4'],
      });
      await p.page.click('#key-gemini + .eye');
      assert.deepEqual(await eye(), { type: 'text', title: '隐藏 Gemini Key', aria: '隐藏 Gemini Key', svg, shapes: [outline, 'circle:12,12,2.8'] });
      await p.page.click('#key-gemini + .eye');
      assert.equal((await eye()).type, 'password');
      assert.equal((await p.calls('apply_config')).length, 0, 'the eye never submits');
      // Each button says whose key it shows, as the page's buttons are listed by name.
      assert.deepEqual(
        await p.page.$$eval('#slots .eye', (eyes) => eyes.map((e) => e.getAttribute('aria-label'))),
        ['显示 Gemini Key', '显示 ChatGPT Key', '显示 Claude Key'],
      );
    }));

  test('the note names the file and says whether it will be overwritten', () =>
    withPage({ responses: { load_state: { ok: stateWith({ exists: true }) } } }, async (p) => {
      await p.waitForSlots();
      const note = await p.page.$eval('#note', (el) => ({
        nodes: [...el.childNodes].map((n) => (n.nodeType === 3 ? n.data : `<${n.tagName.toLowerCase()}>${n.textContent}`)),
        title: el.querySelector('code').title,
      }));
      assert.deepEqual(note, {
        nodes: [
          '写入 ',
          '<code>~/.config/opencode/opencode.json',
          '，已有的会整体覆盖（覆盖前自动备份）。',
          '没填的 Key 保留占位文字。',
          '<br>',
          '<b>更新软件后需重新点「一键配置」，新模型才会写进 OpenCode。',
        ],
        title: '/home/ada/.config/opencode/opencode.json',
      });
    }));
});

describe('field check and saved markers', () => {
  test('the saved marker follows the trimmed field text', () =>
    withPage({ responses: { load_state: { ok: stateWith({}, { gemini: { savedKey: key('saved1') } }) } } }, async (p) => {
      await p.waitForSlots();
      const cases = [
        [key('saved1'), true],
        [`  ${key('saved1')}\t `, true],
        [key('saved2'), false],
        ['', false],
        [`\u00a0${key('saved1')}\n`, true],
      ];
      for (const [text, shown] of cases) {
        await p.page.fill('#key-gemini', text);
        assert.equal(await savedShown(p, 'gemini'), shown, JSON.stringify(text));
      }
      await p.page.fill('#key-openai', '');
      assert.equal(await savedShown(p, 'openai'), false, 'no saved key, no marker');
    }));

  test('a fault shows on leaving the field and clears at once on typing', () =>
    withPage({}, async (p) => {
      await p.waitForSlots();
      await p.page.fill('#key-gemini', 'bad key');
      assert.equal(await isInvalid(p, 'gemini'), false, 'no fault while typing');
      await p.page.focus('#key-openai');
      assert.equal(await isInvalid(p, 'gemini'), true);
      assert.equal(await hintHidden(p, 'gemini'), false);
      await p.page.focus('#key-gemini');
      await p.page.keyboard.type('x');
      assert.equal(await isInvalid(p, 'gemini'), false);
      assert.equal(await hintHidden(p, 'gemini'), true);
      await p.page.focus('#key-openai');
      assert.equal(await isInvalid(p, 'gemini'), true, 'shown again when left still bad');
    }));

  test("the page's copy of the key rule", () =>
    withPage({}, async (p) => {
      await p.waitForSlots();
      const cases = [
        ['empty', '', true],
        ['blanks, tabs and line feeds', ' \t\n  ', true],
        ['ideographic space only', '\u3000\u3000', true],
        ['prefix and 4 (7 in all)', key('abcd'), false],
        ['prefix and 5 (8 in all)', key('abcde'), true],
        ['4096 in all', key('a'.repeat(4096 - KEY_PREFIX.length)), true],
        ['4097 in all', key('a'.repeat(4097 - KEY_PREFIX.length)), false],
        ['prefix alone', KEY_PREFIX, false],
        ['inner blank', key('abc def'), false],
        ['non-ASCII', key('abcdé'), false],
        ['upper-case prefix', key('abcdef').toUpperCase(), false],
        ['other prefix', `zz${key('abcdef').slice(2)}`, false],
        ['placeholder text', '填入你的_Gemini_Key', false],
        ['framed by tab, line feed, no-break space', `\t\u00a0${key()}\n`, true],
        ['framed by U+FEFF (not white space, as in the backend)', `\ufeff${key()}\ufeff`, false],
        ['framed by U+0085 (white space, as in the backend)', `${key()}\u0085`, true],
        ['U+0085 alone', '\u0085', true],
        ['U+200B inside', key('abc\u200bdef'), false],
      ];
      for (const [name, text, acceptable] of cases) {
        await p.page.fill('#key-gemini', text);
        await p.page.$eval('#key-gemini', (el) => el.blur());
        assert.equal(!(await isInvalid(p, 'gemini')), acceptable, name);
      }
    }));

  // The same reasons as the backend's key rule, word for word, in the
  // hint under the field and in the error on submitting.
  test('the field says what is wrong: invisible, full-width, a reference, too long', () =>
    withPage({}, async (p) => {
      await p.waitForSlots();
      const invisible = (n, cp) => `的第 ${n} 个字符是看不见的字符（${cp}）：请删掉它，或从中转站重新复制 Key`;
      const reference =
        '里有 {env: 或 {file:：OpenCode 会把它换成本机的环境变量或文件内容，当作 Key 发给中转站；请粘贴中转站给的 Key 本身';
      const tooLong = '太长：最多 4096 个字符，请只粘贴 Key 本身';
      const cases = [
        ['zero-width space', key('abc\u200bdef'), invisible(7, 'U+200B')],
        ['byte-order mark before', `\ufeff${key()}`, invisible(1, 'U+FEFF')],
        ['tag character (outside the BMP)', key('ab\u{e0041}cd'), invisible(6, 'U+E0041')],
        ['full-width prefix', '\uff53\uff4b\uff0dabcdef', '的第 1 个字符“ｓ”是全角字符：请把输入法切换到半角后重新输入'],
        ['env reference', key('{env:AWS_SECRET_ACCESS_KEY}'), reference],
        ['file reference', key('{file:~/.ssh/id_rsa}'), reference],
        ['4097 in all', key('a'.repeat(4097 - KEY_PREFIX.length)), tooLong],
        ['a key in 8193 bytes of blanks', ' '.repeat(8193 - key().length) + key(), tooLong],
      ];
      for (const [name, text, reason] of cases) {
        await fillAll(p, { gemini: text });
        await p.page.$eval('#key-gemini', (el) => el.blur());
        // The hint waits for a press of the previous round to end.
        await p.waitUntil(
          (text) => {
            const hint = document.querySelector('#key-gemini').closest('.key').querySelector('.key-hint');
            return !hint.hidden && hint.textContent === text;
          },
          reason,
          `the hint of ${name}`,
        );
        await p.page.click('#apply');
        await p.waitForText('#result', `Gemini Key ${reason}`);
      }
      assert.equal((await p.calls('apply_config')).length, 0);
      // A key in 8192 bytes of blanks is still a key.
      await fillAll(p, { gemini: ' '.repeat(8192 - key().length) + key() });
      await p.page.click('#apply');
      await p.waitForCalls('apply_config');
    }));
});

describe('submitting', () => {
  test('a mouse click on the button straight from a malformed field submits and marks it', () =>
    withPage({}, async (p) => {
      await p.waitForSlots();
      await p.page.click('#key-gemini');
      await p.page.keyboard.type(key('a b'));
      // A real press: the field loses its focus on mousedown, the click lands on mouseup.
      await p.page.click('#apply');
      await p.waitForText('#result', formatError('Gemini'));
      assert.equal(await isInvalid(p, 'gemini'), true);
      assert.equal(await hintHidden(p, 'gemini'), false);
      assert.equal(await focusedId(p), 'key-gemini');
      assert.equal((await p.calls('apply_config')).length, 0);
    }));


  test('a click aimed at the next field from a malformed one lands; the hint shows after it', () =>
    withPage({}, async (p) => {
      await p.waitForSlots();
      await p.page.click('#key-gemini');
      await p.page.keyboard.type('not a key');
      const before = await p.page.$eval('#key-openai + .eye', (el) => el.getBoundingClientRect().top);
      // Pressed where the eye is now; the hint above it must not move it before the release.
      await p.page.click('#key-openai + .eye');
      assert.equal(await p.page.$eval('#key-openai', (el) => el.type), 'text', 'the eye got the click');
      assert.equal(await isInvalid(p, 'gemini'), true);
      assert.equal(await hintHidden(p, 'gemini'), false);
      const after = await p.page.$eval('#key-openai + .eye', (el) => el.getBoundingClientRect().top);
      assert.ok(after > before, 'the hint takes its room once the click is over');
    }));

  test('leaving a malformed field by a click on the button still shows its hint', () =>
    withPage({}, async (p) => {
      await p.waitForSlots();
      await fillAll(p, { gemini: 'bad' });
      await p.page.click('#key-claude');
      await p.page.keyboard.type('also bad');
      await p.page.click('#apply');
      await p.waitForText('#result', formatError('Gemini'));
      assert.equal(await focusedId(p), 'key-gemini');
      await p.waitUntil(() => !document.querySelector('#key-claude').closest('.key').querySelector('.key-hint').hidden, undefined, "claude's hint");
      assert.deepEqual([await isInvalid(p, 'gemini'), await isInvalid(p, 'claude')], [true, true]);
    }));

  const focusCases = [
    ['a key field, by Enter', 'key-claude', (p) => p.page.press('#key-claude', 'Enter')],
    ['the button, by a click', 'apply', (p) => p.page.click('#apply')],
  ];
  for (const [name, focusId, submit] of focusCases) {
    test(`after a write the focus is back on ${name}, and Enter submits again`, () =>
      withPage({ responses: { apply_config: [{ defer: true }, { err: '写入失败' }] } }, async (p) => {
        await p.waitForSlots();
        await fillAll(p, { claude: key() });
        await p.page.focus(`#${focusId}`);
        await submit(p);
        await p.settle('apply_config', { ok: DEFAULT_RESULT });
        await p.waitForText('#result .result-title', '配置完成');
        assert.equal(await focusedId(p), focusId);
        await p.page.keyboard.press('Enter');
        await p.waitForText('#result', '写入失败');
        assert.equal((await p.calls('apply_config')).length, 2);
        assert.equal(await focusedId(p), focusId, 'also after a failed write');
      }));
  }

  test('a field the user moved to while busy keeps the focus', () =>
    withPage({ responses: { apply_config: { defer: true } } }, async (p) => {
      await p.waitForSlots();
      await p.page.fill('#key-claude', key());
      await p.page.press('#key-claude', 'Enter');
      await p.waitForCalls('apply_config');
      await p.page.focus('#key-gemini + .eye');
      await p.settle('apply_config', { ok: DEFAULT_RESULT });
      await p.waitForText('#apply', '一键配置');
      assert.equal(await p.page.evaluate(() => document.activeElement.className), 'eye');
    }));

  const fullResult = {
    ...DEFAULT_RESULT,
    backup: '/home/ada/.config/opencode/opencode.json.lumox-20250101-000000.bak',
    overrides: [{ notice: '项目里的 opencode.json 改了默认模型，OpenCode 会用它的。' }],
    notCarried: ['mcp', 'agent'],
    keptCopy: '/home/ada/.config/opencode/opencode.json.lumox-kept',
  };
  for (const [name, responses, typed, expectOk] of [
    ['the success panel', {}, key(), true],
    ['a success panel with every line', { apply_config: { ok: fullResult } }, key(), true],
    ['an error', {}, 'bad', false],
  ]) {
    test(`${name} below the fold of a small window is scrolled into view`, () =>
      withPage(
        {
          viewport: { width: 460, height: 540 },
          responses: { 'updater.check': { ok: { rid: 1, version: '0.2.0', body: '第一行\n第二行\n第三行' } }, ...responses },
        },
        async (p) => {
          await p.waitForSlots();
          await p.waitForText('#update-version', 'v0.2.0');
          await fillAll(p, { gemini: typed });
          await p.page.press('#key-claude', 'Enter');
          await p.waitUntil((ok) => document.querySelector(ok ? '#result.ok' : '#result.err') !== null, expectOk, name);
          const box = await p.page.$eval('#result', (el) => ({
            top: el.getBoundingClientRect().top,
            bottom: el.getBoundingClientRect().bottom,
            height: window.innerHeight,
            scrolled: document.scrollingElement.scrollTop,
          }));
          assert.ok(box.scrolled > 0, 'the page had to scroll');
          assert.ok(box.top >= 0 && box.bottom <= box.height + 1, JSON.stringify(box));
          // The footer's links stay within reach under the panel.
          const foot = await p.page.$eval('.foot', (el) => el.getBoundingClientRect().bottom);
          assert.ok(foot <= box.height + 1, `the footer ends at ${foot} of ${box.height}`);
        },
      ));
  }

  test('keys carries every slot, in slot order, exactly as typed', () =>
    withPage({}, async (p) => {
      await p.waitForSlots();
      await fillAll(p, { gemini: ` ${key()}\t`, openai: '', claude: '   ' });
      await p.page.click('#apply');
      const [call] = await p.waitForCalls('apply_config');
      assert.equal(JSON.stringify(call.args), JSON.stringify({ keys: { gemini: ` ${key()}\t`, openai: '', claude: '   ' } }));
      await p.waitForText('#result .result-title', '配置完成');
    }));

  test('Enter in a key field submits too', () =>
    withPage({}, async (p) => {
      await p.waitForSlots();
      await p.page.fill('#key-claude', key());
      await p.page.press('#key-claude', 'Enter');
      await p.waitForCalls('apply_config');
      assert.equal(new URL(p.page.url()).pathname, '/index.html', 'the page does not navigate');
    }));

  test('all fields empty or blank: message, focus to the first field, no call', () =>
    withPage({}, async (p) => {
      await p.waitForSlots();
      await fillAll(p, { gemini: '  ', openai: '\t', claude: '' });
      await p.page.focus('#key-claude');
      await p.page.click('#apply');
      await p.waitForText('#result', '请至少填写一个 API Key');
      assert.equal(await focusedId(p), 'key-gemini');
      assert.equal((await p.calls('apply_config')).length, 0);
    }));

  test('only the first unacceptable field is marked and focused', () =>
    withPage({}, async (p) => {
      await p.waitForSlots();
      await fillAll(p, { gemini: key(), openai: 'bad', claude: 'also bad' });
      await p.page.click('#apply');
      await p.waitForText('#result', formatError('ChatGPT'));
      assert.equal(await focusedId(p), 'key-openai');
      assert.equal(await isInvalid(p, 'openai'), true);
      assert.equal(await hintHidden(p, 'openai'), false);
      assert.equal(await isInvalid(p, 'claude'), false);
      assert.equal(await hintHidden(p, 'claude'), true);
      assert.equal((await p.calls('apply_config')).length, 0);
    }));

  test('the page trims as the backend does: U+0085 at an end goes, U+FEFF is refused here', () =>
    withPage({}, async (p) => {
      await p.waitForSlots();
      await fillAll(p, { gemini: `\ufeff${key()}` });
      await p.page.click('#apply');
      await p.waitForText(
        '#result',
        'Gemini Key 的第 1 个字符是看不见的字符（U+FEFF）：请删掉它，或从中转站重新复制 Key',
      );
      assert.equal(await isInvalid(p, 'gemini'), true);
      assert.equal((await p.calls('apply_config')).length, 0);

      await fillAll(p, { gemini: `\u0085${key()}` });
      await p.page.click('#apply');
      const [call] = await p.waitForCalls('apply_config');
      assert.equal(call.args.keys.gemini, `\u0085${key()}`);
    }));

  test('busy while apply_config runs: no second submit, eyes stay usable', () =>
    withPage({ responses: { apply_config: { defer: true } } }, async (p) => {
      await p.waitForSlots();
      await p.page.fill('#key-gemini', key());
      await p.page.click('#apply');
      await p.waitForCalls('apply_config');
      const busy = () =>
        p.page.evaluate(() => ({
          button: [document.getElementById('apply').disabled, document.getElementById('apply').textContent],
          inputs: [...document.querySelectorAll('#slots input')].map((i) => i.disabled),
          eyes: [...document.querySelectorAll('#slots .eye')].map((b) => b.disabled),
        }));
      assert.deepEqual(await busy(), {
        button: [true, '正在写入…'],
        inputs: [true, true, true],
        eyes: [false, false, false],
      });
      await p.page.click('#apply', { force: true });
      await p.page.press('#key-gemini', 'Enter');
      await p.page.click('#key-gemini + .eye');
      assert.equal((await p.calls('apply_config')).length, 1);

      await p.settle('apply_config', { ok: DEFAULT_RESULT });
      await p.waitForText('#apply', '一键配置');
      assert.deepEqual(await busy(), { button: [false, '一键配置'], inputs: [false, false, false], eyes: [false, false, false] });
    }));

  // The program blocks its window while the command runs, so the busy state
  // must have been through a frame before the call goes out.
  test('the busy state has been painted when apply_config is sent', () =>
    withPage({ responses: { apply_config: { defer: true } } }, async (p) => {
      await p.waitForSlots();
      await p.page.evaluate(() => {
        window.__frames = 0;
        const tick = () => {
          window.__frames += 1;
          requestAnimationFrame(tick);
        };
        requestAnimationFrame(tick);
        const apply = document.getElementById('apply');
        new MutationObserver(() => {
          if (apply.disabled && window.__busyAt === undefined) window.__busyAt = window.__frames;
        }).observe(apply, { attributes: true, childList: true });
        const calls = window.__fake.calls;
        calls.push = function push(call) {
          if (call.command === 'apply_config') {
            call.framesSinceBusy = window.__frames - window.__busyAt;
            call.button = apply.textContent;
          }
          return Array.prototype.push.call(this, call);
        };
      });
      await p.page.fill('#key-gemini', key());
      await p.page.press('#key-gemini', 'Enter');
      const [call] = await p.waitForCalls('apply_config');
      assert.equal(call.button, '正在写入…');
      assert.ok(call.framesSinceBusy >= 1, `frames between busy and the call: ${call.framesSinceBusy}`);
    }));

  test('a failed write shows the message alone and keeps the form as it was', () =>
    withPage({ responses: { apply_config: { err: '写入 /x/opencode.json 失败：No space left on device' } } }, async (p) => {
      await p.waitForSlots();
      await p.page.fill('#key-gemini', ` ${key()}`);
      await p.page.click('#apply');
      await p.waitForText('#result', '写入 /x/opencode.json 失败：No space left on device');
      assert.equal(await p.page.getAttribute('#result', 'role'), 'alert');
      assert.equal(await p.page.inputValue('#key-gemini'), ` ${key()}`);
      assert.equal(await savedShown(p, 'gemini'), false);
      assert.equal(await p.page.$eval('#apply', (b) => b.disabled), false);
      assert.match(await p.text('#note'), /^写入 ~\/\.config\/opencode\/opencode\.json。/);
    }));

  test('after a write: saved markers, note and faults follow the submitted keys', () =>
    withPage({ responses: { load_state: { ok: stateWith({}, { claude: { savedKey: key('oldoldold') } }) } } }, async (p) => {
      await p.waitForSlots();
      await fillAll(p, { gemini: `  ${key('oneoneone')} `, openai: key('twotwotwo'), claude: '' });
      assert.equal(await savedShown(p, 'claude'), false, 'emptied field hides the marker');
      await p.page.click('#apply');
      await p.waitForText('#result .result-title', '配置完成');
      assert.deepEqual(
        [await savedShown(p, 'gemini'), await savedShown(p, 'openai'), await savedShown(p, 'claude')],
        [true, true, false],
      );
      assert.match(await p.text('#note'), /，已有的会整体覆盖（覆盖前自动备份）。/);

      // The page keeps its own copy: a second submit is checked against it.
      await p.page.fill('#key-gemini', key('oneoneone'));
      assert.equal(await savedShown(p, 'gemini'), true);
      assert.equal((await p.calls('load_state')).length, 1);
    }));
});

describe('result panel', () => {
  const cases = [
    {
      name: 'written with backup and empty slots',
      result: { ...DEFAULT_RESULT, created: false, backup: 'opencode.json.lumox-20250102T030405Z.bak' },
      paragraphs: [
        '配置完成，默认模型 Gemini 4 Hydrogen。',
        '原文件已备份为 opencode.json.lumox-20250102T030405Z.bak',
        'ChatGPT、Claude 没填 Key，对应的模型暂时用不了。',
        'OpenCode 已经打开的话，重启后生效。打开所在文件夹',
      ],
    },
    {
      name: 'created, no backup, nothing empty',
      result: { ...DEFAULT_RESULT, model: 'GPT 6.3 Astra', empty: [] },
      paragraphs: ['配置完成，默认模型 GPT 6.3 Astra。', 'OpenCode 已经打开的话，重启后生效。打开所在文件夹'],
    },
    {
      name: 'unchanged',
      result: { ...DEFAULT_RESULT, created: false, unchanged: true, empty: ['Claude'] },
      paragraphs: ['配置没有变化，默认模型 Gemini 4 Hydrogen。', 'Claude 没填 Key，对应的模型暂时用不了。', '打开所在文件夹'],
    },
    {
      name: 'empty backup text counts as none',
      result: { ...DEFAULT_RESULT, backup: '', empty: [] },
      paragraphs: ['配置完成，默认模型 Gemini 4 Hydrogen。', 'OpenCode 已经打开的话，重启后生效。打开所在文件夹'],
    },
    {
      name: 'overriding layers, settings not carried over and the kept copy',
      result: {
        ...DEFAULT_RESULT,
        created: false,
        backup: 'opencode.json.lumox-20250102T030405Z.bak',
        empty: [],
        overrides: [
          { source: '~/.config/opencode/opencode.jsonc', member: 'model', value: 'lumox-openai/gpt-6-sol', notice: '注意：OpenCode 还会读取 ~/.config/opencode/opencode.jsonc，其中的 model 会覆盖这里的设置。' },
          { source: 'OPENCODE_CONFIG_CONTENT', member: 'provider.lumox-gemini.options.baseURL', value: 'https://old.example', notice: '注意：<b>第二条</b>' },
        ],
        notCarried: ['mcp', 'theme', 'provider.myrelay'],
        keptCopy: '~/.config/opencode/opencode.json.kept-20250102T030405Z',
      },
      paragraphs: [
        '配置完成，默认模型 Gemini 4 Hydrogen。',
        '注意：OpenCode 还会读取 ~/.config/opencode/opencode.jsonc，其中的 model 会覆盖这里的设置。',
        '注意：<b>第二条</b>',
        '原文件已备份为 opencode.json.lumox-20250102T030405Z.bak',
        '未保留：mcp、theme、provider.myrelay（原文件另存为 ~/.config/opencode/opencode.json.kept-20250102T030405Z）',
        'OpenCode 已经打开的话，重启后生效。打开所在文件夹',
      ],
      notes: 2,
    },
    {
      name: 'the model OpenCode will really use, after the notices',
      result: {
        ...DEFAULT_RESULT,
        empty: [],
        overrides: [{ source: 'OPENCODE_CONFIG_CONTENT', member: 'model', value: '"x/y"', notice: '注意：一条' }],
        effectiveModel: { id: 'lumox-openai/gpt-6-sol', name: 'GPT-6 Sol', source: 'OPENCODE_CONFIG_CONTENT', usable: false },
      },
      paragraphs: [
        '配置完成，默认模型 Gemini 4 Hydrogen。',
        '注意：一条',
        'OpenCode 实际会用的模型：GPT-6 Sol（设在 OPENCODE_CONFIG_CONTENT），但 OpenCode 用不了它（没有可用的 Key，或被隐藏）。',
        'OpenCode 已经打开的话，重启后生效。打开所在文件夹',
      ],
      notes: 2,
    },
    {
      name: 'settings not carried over, no copy named',
      result: { ...DEFAULT_RESULT, empty: [], overrides: [], notCarried: ['theme'], keptCopy: null },
      paragraphs: ['配置完成，默认模型 Gemini 4 Hydrogen。', '未保留：theme', 'OpenCode 已经打开的话，重启后生效。打开所在文件夹'],
    },
    {
      name: 'a kept copy alone',
      result: { ...DEFAULT_RESULT, empty: [], notCarried: [], keptCopy: '~/x/opencode.json.kept' },
      paragraphs: ['配置完成，默认模型 Gemini 4 Hydrogen。', '原文件另存为 ~/x/opencode.json.kept', 'OpenCode 已经打开的话，重启后生效。打开所在文件夹'],
    },
    {
      name: 'new members of the wrong kind count as none',
      result: { ...DEFAULT_RESULT, empty: [], overrides: [null, { notice: 3 }, { notice: '' }], notCarried: 'mcp', keptCopy: '', effectiveModel: { name: 7 } },
      paragraphs: ['配置完成，默认模型 Gemini 4 Hydrogen。', 'OpenCode 已经打开的话，重启后生效。打开所在文件夹'],
    },
  ];
  for (const { name, result, paragraphs, notes = 0 } of cases) {
    test(name, () =>
      withPage({ responses: { apply_config: { ok: result } } }, async (p) => {
        await p.waitForSlots();
        await p.page.fill('#key-gemini', key());
        await p.page.click('#apply');
        await p.waitForCalls('apply_config');
        await p.waitUntil(() => document.querySelector('#result.ok') !== null, undefined, 'the success panel');
        assert.deepEqual(await resultParagraphs(p), paragraphs);
        const panel = await p.page.$eval('#result', (el) => ({
          cls: el.className,
          role: el.getAttribute('role'),
          title: el.querySelector('p:first-child > strong.result-title')?.textContent,
          link: [...el.querySelectorAll('button')].map((b) => [b.className, b.type, b.closest('#result > *') === el.lastElementChild]),
        }));
        assert.deepEqual(panel, {
          cls: 'result ok',
          role: 'status',
          title: result.unchanged ? '配置没有变化' : '配置完成',
          // The folder link ends the sentences; the key check comes last.
          link: [
            ['link', 'button', false],
            ['btn small', 'button', true],
          ],
        });
        // The override notices are muted notes right under the success sentence, as text.
        const noteRows = await p.page.$$eval('#result > p.result-note', (ps) =>
          ps.map((el) => [[...el.parentElement.children].indexOf(el), el.children.length]),
        );
        assert.deepEqual(noteRows, Array.from({ length: notes }, (_, i) => [i + 1, 0]));
      }),
    );
  }

  test('the folder link reveals the written file; a failure replaces the panel', () =>
    withPage(
      {
        responses: {
          apply_config: { ok: { ...DEFAULT_RESULT, path: '/home/ada/.config/opencode/opencode.json' } },
          'opener.reveal_item': [{ ok: null }, { err: "path doesn't exist" }],
        },
      },
      async (p) => {
        await p.waitForSlots();
        await p.page.fill('#key-gemini', key());
        await p.page.click('#apply');
        await p.page.click('#result .link');
        const [call] = await p.waitForCalls('opener.reveal_item');
        assert.deepEqual(call.args, { paths: ['/home/ada/.config/opencode/opencode.json'] });
        await p.page.click('#result .link');
        await p.waitForText('#result', "打不开文件夹：path doesn't exist");
        assert.equal(await p.page.getAttribute('#result', 'class'), 'result err');
      },
    ));
});

describe('key page link', () => {
  test('opens the relay key page; a refusal is shown', () =>
    withPage(
      {
        responses: {
          'opener.open_url': [{ ok: null }, { err: `Not allowed to open url ${RELAY_ORIGIN}/keys` }],
        },
      },
      async (p) => {
        await p.waitForSlots();
        await p.page.click('#get-key');
        const [call] = await p.waitForCalls('opener.open_url');
        assert.deepEqual(call.args, { url: `${RELAY_ORIGIN}/keys` });
        assert.equal(await p.isHidden('#result'), true);
        await p.page.click('#get-key');
        await p.waitForText('#result', `打不开网页：Not allowed to open url ${RELAY_ORIGIN}/keys`);
      },
    ));
});

describe('start focus', () => {
  // Typing or pasting right after the start lands in the first empty field.
  for (const [name, saved, focused] of [
    ['no saved keys', {}, 'key-gemini'],
    ['Gemini saved', { gemini: { savedKey: key('saved1') } }, 'key-openai'],
    [
      'every slot saved',
      { gemini: { savedKey: key('s1') }, openai: { savedKey: key('s2') }, claude: { savedKey: key('s3') } },
      '',
    ],
  ]) {
    test(`${name}: focus on ${focused || 'no field'}`, () =>
      withPage({ responses: { load_state: { ok: stateWith({}, saved) } } }, async (p) => {
        await p.waitForSlots();
        assert.equal(await focusedId(p), focused);
      }));
  }

  test('a field the user chose before the state arrived keeps the focus', () =>
    withPage({ responses: { load_state: { defer: true } } }, async (p) => {
      await p.waitForCalls('load_state');
      await p.page.focus('#check-update');
      await p.settle('load_state', { ok: stateWith() });
      await p.waitForSlots();
      assert.equal(await focusedId(p), 'check-update');
    }));
});

describe('drops', () => {
  // A real drag from outside the page (Chromium's input domain), carrying a
  // file's address as dragged files do.
  const FILE = [
    { mimeType: 'text/uri-list', data: 'file:///home/ada/secret.txt' },
    { mimeType: 'text/plain', data: 'file:///home/ada/secret.txt' },
  ];
  async function dropOn(p, selector, items = FILE) {
    const cdp = await p.context.newCDPSession(p.page);
    const { x, y } = await p.page.$eval(selector, (el) => {
      const r = el.getBoundingClientRect();
      return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
    });
    const data = { items, dragOperationsMask: 1 | 2 | 16 };
    for (const type of ['dragEnter', 'dragOver', 'drop']) await cdp.send('Input.dispatchDragEvent', { type, x, y, data });
    await cdp.detach();
  }

  for (const target of ['#key-gemini', '.sub', '#note']) {
    test(`a drop on ${target} changes nothing`, () =>
      withPage({}, async (p) => {
        await p.waitForSlots();
        const url = p.page.url();
        const before = await p.page.evaluate(() => document.body.innerHTML);
        await dropOn(p, target);
        await p.page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 50)));
        assert.equal(p.page.url(), url);
        assert.equal(await p.page.$eval('#key-gemini', (el) => el.value), '');
        assert.equal(await p.page.evaluate(() => document.body.innerHTML), before);
      }));
  }

  // A key dragged from an editor or a browser page is text: it lands in the
  // field it is dropped on; a link (an address, not a key) is refused as a file is.
  for (const [name, items, expected] of [
    ['text', [{ mimeType: 'text/plain', data: `${KEY_PREFIX}dragged0123456789` }], `${KEY_PREFIX}dragged0123456789`],
    ['a link', [{ mimeType: 'text/uri-list', data: 'https://example.com/' }, { mimeType: 'text/plain', data: 'https://example.com/' }], ''],
  ]) {
    test(`${name} dropped on a key field ${expected ? 'is taken' : 'is refused'}`, () =>
      withPage({}, async (p) => {
        await p.waitForSlots();
        await dropOn(p, '#key-openai', items);
        await p.page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 50)));
        assert.equal(await p.page.$eval('#key-openai', (el) => el.value), expected);
      }));
  }
});

describe('accessibility', () => {
  // What the browser's accessibility tree says about an element.
  async function axOf(p, selector) {
    const cdp = await p.context.newCDPSession(p.page);
    try {
      const { root } = await cdp.send('DOM.getDocument', { depth: 0 });
      const { nodeId } = await cdp.send('DOM.querySelector', { nodeId: root.nodeId, selector });
      const { nodes } = await cdp.send('Accessibility.getPartialAXTree', { nodeId, fetchRelatives: false });
      const node = nodes[0];
      const props = Object.fromEntries((node.properties ?? []).map((prop) => [prop.name, prop.value.value]));
      return {
        role: node.role?.value,
        description: node.description?.value ?? '',
        invalid: props.invalid ?? 'false',
        live: props.live ?? null,
      };
    } finally {
      await cdp.detach();
    }
  }

  async function alertCount(p) {
    const cdp = await p.context.newCDPSession(p.page);
    try {
      const { root } = await cdp.send('DOM.getDocument', { depth: 0 });
      const { nodes } = await cdp.send('Accessibility.queryAXTree', { nodeId: root.nodeId, role: 'alert' });
      return nodes.length;
    } finally {
      await cdp.detach();
    }
  }

  test('each eye button is named for its slot, and its name follows the state', () =>
    withPage({}, async (p) => {
      await p.waitForSlots();
      const names = () =>
        Promise.all(
          ['gemini', 'openai', 'claude'].map(async (id) => {
            const cdp = await p.context.newCDPSession(p.page);
            try {
              const { root } = await cdp.send('DOM.getDocument', { depth: 0 });
              const { nodeId } = await cdp.send('DOM.querySelector', { nodeId: root.nodeId, selector: `#key-${id} + .eye` });
              const { nodes } = await cdp.send('Accessibility.getPartialAXTree', { nodeId, fetchRelatives: false });
              return `${nodes[0].role?.value}: ${nodes[0].name?.value}`;
            } finally {
              await cdp.detach();
            }
          }),
        );
      assert.deepEqual(await names(), ['button: 显示 Gemini Key', 'button: 显示 ChatGPT Key', 'button: 显示 Claude Key']);
      await p.page.click('#key-openai + .eye');
      assert.equal((await names())[1], 'button: 隐藏 ChatGPT Key');
    }));

  test('the two update statuses are live regions', () =>
    withPage({ responses: { 'updater.check': { ok: { rid: 1, version: '0.2.0', body: '' } } } }, async (p) => {
      await p.waitForSlots();
      await p.waitForText('#update-version', 'v0.2.0');
      for (const selector of ['#update-status', '#check-status']) {
        const node = await axOf(p, selector);
        assert.deepEqual([node.role, node.live], ['status', 'polite'], selector);
      }
    }));

  test('a fault: the field is invalid, described by its hint, and announced once', () =>
    withPage({}, async (p) => {
      await p.waitForSlots();
      assert.deepEqual(await axOf(p, '#key-gemini'), { role: 'textbox', description: '', invalid: 'false', live: null });
      await fillAll(p, { gemini: 'not-a-key' });
      await p.page.click('#apply');
      await p.waitForText('#result', formatError('Gemini'));
      const field = await axOf(p, '#key-gemini');
      assert.deepEqual([field.invalid, field.description], ['true', `请粘贴以 ${KEY_PREFIX} 开头的完整 Key`]);
      assert.equal(await alertCount(p), 1, 'the result panel alone is an alert');
      await p.page.fill('#key-gemini', key());
      assert.deepEqual(await axOf(p, '#key-gemini'), { role: 'textbox', description: '', invalid: 'false', live: null });
    }));

  test('the saved marker describes its own field only while shown', () =>
    withPage({ responses: { load_state: { ok: stateWith({}, { openai: { savedKey: key('saved1') } }) } } }, async (p) => {
      await p.waitForSlots();
      assert.equal((await axOf(p, '#key-openai')).description, '已在配置中');
      assert.equal((await axOf(p, '#key-gemini')).description, '');
      await p.page.fill('#key-openai', key('other'));
      assert.equal((await axOf(p, '#key-openai')).description, '');
    }));
});
