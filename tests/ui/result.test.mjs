// What the page says after a write: the engine's notices, a file changed
// since it was shown, a file it cannot read, and the key check the success
// panel offers.
import assert from 'node:assert/strict';
import test, { after, before, describe } from 'node:test';
import { DEFAULT_RESULT, KEY_PREFIX, stateWith, useBrowser } from './support/harness.mjs';

const env = useBrowser({ before, after });
const withPage = env.withPage;
const key = (tail) => `${KEY_PREFIX}${tail}`;
const FILE_CHANGED = '配置文件在 Keyloom 打开后被改过，已重新读取，请检查后再点一次';
// Where the closing note's screenshots go (outside the repository), when asked.
const SHOTS_DIR = process.env.KEYLOOM_UI_SHOTS_DIR;

async function typeKey(p, id, value) {
  await p.page.fill(`#key-${id}`, value);
}

async function submitAndWait(p, kind) {
  await p.page.click('#apply');
  await p.page.waitForSelector(`#result.${kind}:not([hidden])`);
}

const notes = (p) => p.page.$$eval('#result > p.result-note', (ps) => ps.map((el) => el.textContent));
const fieldValue = (p, id) => p.page.$eval(`#key-${id}`, (el) => el.value);

describe('notices', () => {
  test('each notice of the write is its own note, as text, before the layer hints', () => {
    const notices = [
      'opencode.json 是指向 /home/ada/dotfiles/opencode.json 的链接：已写入它指向的文件，链接保留',
      'opencode.json 还有 1 个别的名字（硬链接）：只替换了这一个，别的名字仍是旧内容',
      '写入的同时 opencode.json 被别的程序改过：被替换的那一版另存为 <b>x</b>.kept（不会被轮换删除）',
    ];
    const overrides = [{ source: 'OPENCODE_CONFIG', member: 'model', value: '"x"', notice: '环境变量改了模型', effect: 'overrides' }];
    return withPage({ responses: { apply_config: { ok: { ...DEFAULT_RESULT, notices, overrides } } } }, async (p) => {
      await p.waitForSlots();
      await typeKey(p, 'gemini', key('abcdef'));
      await submitAndWait(p, 'ok');
      assert.deepEqual(await notes(p), [...notices, '环境变量改了模型']);
      assert.equal(await p.page.$$eval('#result b', (els) => els.length), 0, 'a notice is never markup');
    });
  });

  test('a record without notices (an older build) shows none', () =>
    withPage({}, async (p) => {
      await p.waitForSlots();
      await typeKey(p, 'gemini', key('abcdef'));
      await submitAndWait(p, 'ok');
      assert.deepEqual(await notes(p), []);
    }));
});

describe('a file changed since it was shown', () => {
  test('nothing is written, the state is read again and typed fields are kept', () => {
    const shown = stateWith({ exists: true, fingerprint: '10-aa' }, { gemini: { savedKey: key('gemini-old') } });
    const now = stateWith(
      { exists: true, fingerprint: '99-bb' },
      { gemini: { savedKey: key('gemini-old') }, claude: { savedKey: key('claude-new') } },
    );
    const responses = {
      load_state: [{ ok: shown }, { ok: now }],
      apply_config: [{ err: FILE_CHANGED }, { ok: { ...DEFAULT_RESULT, fingerprint: '120-cc' } }, { ok: DEFAULT_RESULT }],
    };
    return withPage({ responses }, async (p) => {
      await p.waitForSlots();
      await typeKey(p, 'openai', key('openai-typed'));
      await submitAndWait(p, 'err');
      assert.equal(await p.text('#result'), FILE_CHANGED);
      await p.waitForCalls('load_state', 2);
      await p.page.waitForFunction((k) => document.getElementById('key-claude').value === k, key('claude-new'));
      assert.equal(await fieldValue(p, 'gemini'), key('gemini-old'));
      assert.equal(await fieldValue(p, 'openai'), key('openai-typed'));
      assert.equal(await p.page.$eval('#key-claude', (el) => !el.closest('.key').querySelector('.key-saved').hidden), true);

      await submitAndWait(p, 'ok');
      // The next write hands back what this one left in the file.
      await p.page.fill('#key-openai', key('openai-second'));
      await p.page.click('#apply');
      await p.waitForCalls('apply_config', 3);
      const sent = (await p.calls('apply_config')).map((c) => c.args);
      const keys = { gemini: key('gemini-old'), openai: key('openai-typed'), claude: key('claude-new') };
      assert.deepEqual(sent, [
        { keys: { ...keys, claude: '' }, shown: '10-aa' },
        { keys, shown: '99-bb' },
        { keys: { ...keys, openai: key('openai-second') }, shown: '120-cc' },
      ]);
    });
  });

  test('another failure reads nothing again', () =>
    withPage({ responses: { apply_config: { err: '写入失败' } } }, async (p) => {
      await p.waitForSlots();
      await typeKey(p, 'gemini', key('abcdef'));
      await submitAndWait(p, 'err');
      assert.equal((await p.calls('load_state')).length, 1);
      assert.deepEqual((await p.calls('apply_config'))[0].args, { keys: { gemini: key('abcdef'), openai: '', claude: '' } });
    }));
});

test('an unreadable file shows its reason at start, and the form still shows', () =>
  withPage({ responses: { load_state: { ok: stateWith({ exists: true, unreadable: 'Permission denied' }) } } }, async (p) => {
    await p.waitForSlots();
    await p.waitForText(
      '#result',
      '读不了 ~/.config/opencode/opencode.json（Permission denied），在它能读之前写不进去：请检查这个文件的权限，或它是不是一个文件夹',
    );
    assert.equal(await p.page.getAttribute('#result', 'role'), 'alert');
  }));

describe('key check', () => {
  const checked = {
    slots: [
      { id: 'gemini', label: 'Gemini', state: 'works', status: 200, missingModels: [] },
      { id: 'openai', label: 'ChatGPT', state: 'works', status: 200, missingModels: ['gpt-6-sol'] },
      { id: 'claude', label: 'Claude', state: 'refused', status: 401, missingModels: [] },
    ],
  };

  test('runs only on the press, shows a line per slot, and can run again', () =>
    withPage({ responses: { 'keys.check': { defer: true } } }, async (p) => {
      await p.waitForSlots();
      await typeKey(p, 'gemini', key('abcdef'));
      await submitAndWait(p, 'ok');
      assert.equal(await p.text('#result .key-check button'), '检查 Key');
      assert.equal((await p.calls('keys.check')).length, 0, 'the window asks the relay by itself');

      await p.page.click('#result .key-check button');
      await p.waitForText('#result .key-check button', '正在检查…');
      assert.equal(await p.page.$eval('#result .key-check button', (b) => b.disabled), true);
      await p.settle('keys.check', { ok: checked });
      await p.waitForText('#result .key-check button', '再检查一次');
      const lines = await p.page.$$eval('.key-check-list li', (lis) => lis.map((li) => [li.className, li.textContent]));
      assert.deepEqual(lines, [
        ['is-ok', 'Gemini Key：可用'],
        ['is-ok', 'ChatGPT Key：可用，但中转站没有列出配置里的 1 个模型：gpt-6-sol'],
        ['is-bad', 'Claude Key：被中转站拒绝（HTTP 401）：这个 Key 不对或已失效，请到中转站的 Key 管理页重新复制，填入后再点「一键配置」'],
      ]);
      assert.deepEqual((await p.calls('keys.check')).map((c) => c.args), [{}]);
      if (SHOTS_DIR) await p.page.screenshot({ path: `${SHOTS_DIR}/ui-key-check.png`, fullPage: true });

      await p.page.click('#result .key-check button');
      await p.settle('keys.check', { err: 'too many operations at once' });
      await p.waitForText('.key-check-list', '没能检查：too many operations at once');
    }));

  test('each state says what it is and what to do next', async () => {
    const cases = [
      [{ state: 'relayError', status: 502 }, '中转站出错（HTTP 502）：这不是 Key 的问题，请稍后再试'],
      [{ state: 'network' }, '网络不通：连不上中转站，请检查网络连接后再试'],
      [{ state: 'timeout' }, '网络不通：中转站 20 秒内没有回答，请检查网络后再试'],
      [{ state: 'certificate' }, '网络不通：和中转站的加密连接没有建立（证书出错），请检查系统时间和代理设置'],
      [{ state: 'proxy', status: 407 }, '代理出了问题（HTTP 407）：请检查系统或环境变量（HTTPS_PROXY）里的代理设置'],
      [{ state: 'proxy' }, '代理出了问题：请检查系统或环境变量（HTTPS_PROXY）里的代理设置'],
    ];
    const slots = cases.map(([c], i) => ({ id: `s${i}`, label: `S${i}`, missingModels: [], status: null, ...c }));
    await withPage({ responses: { 'keys.check': { ok: { slots } } } }, async (p) => {
      await p.waitForSlots();
      await typeKey(p, 'gemini', key('abcdef'));
      await submitAndWait(p, 'ok');
      await p.page.click('#result .key-check button');
      await p.page.waitForSelector('.key-check-list:not([hidden])');
      const lines = await p.page.$$eval('.key-check-list li', (lis) => lis.map((li) => li.textContent));
      assert.deepEqual(lines, cases.map(([, text], i) => `S${i} Key：${text}`));
    });
  });
});
