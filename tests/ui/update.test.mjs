// The update banner: checks at start and on request, the banner's states,
// the progress of a download, handles that are replaced, and the retry path.
import assert from 'node:assert/strict';
import test, { after, before, describe } from 'node:test';
import { KEY_PREFIX, useBrowser } from './support/harness.mjs';

const env = useBrowser({ before, after });

const handle = (rid, version = '0.2.0', body = '修复了一些问题') => ({
  rid,
  currentVersion: '0.1.5',
  version,
  date: '2025-06-01T00:00:00Z',
  body,
  rawJson: { version },
});

const withPage = env.withPage;

function banner(p) {
  return p.page.evaluate(() => {
    const $ = (id) => document.getElementById(id);
    return {
      shown: !$('update').hidden,
      title: document.querySelector('.update-title').textContent,
      notes: $('update-notes').hidden ? null : $('update-notes').textContent,
      progress: $('update-progress').hidden ? null : $('update-progress').firstElementChild.style.width,
      status: $('update-status').textContent,
      button: [$('update-install').textContent, $('update-install').disabled],
    };
  });
}

const checkStatus = (p) =>
  p.page.$eval('#check-status', (el) => ({ text: el.textContent, title: el.title }));
const closedRids = async (p) => (await p.calls('resources.close')).map((c) => c.args.rid);

const waitForBannerVersion = (p, version) => p.waitForText('#update-version', `v${version}`);

// A page whose start-up check offers the given handle, deferred so a test can
// start from the offer state.
async function offered(p, update = handle(1)) {
  await p.settle('updater.check', { ok: update });
  await waitForBannerVersion(p, update.version);
}

const deferredCheck = { 'updater.check': { defer: true } };

describe('checking', () => {
  test('no newer version at start: banner hidden, footer status empty', () =>
    withPage({ responses: deferredCheck }, async (p) => {
      await p.settle('updater.check', { ok: null });
      await p.waitForSlots();
      assert.equal((await banner(p)).shown, false);
      assert.deepEqual(await checkStatus(p), { text: '', title: '' });
    }));

  test('an offer fills and shows the banner; silent checks leave the footer alone', () =>
    withPage({ responses: deferredCheck }, async (p) => {
      await offered(p, handle(1, '0.2.0', '\n  第一行\n第二行  \n'));
      assert.deepEqual(await banner(p), {
        shown: true,
        title: '发现新版本 v0.2.0',
        notes: '第一行\n第二行',
        progress: null,
        status: '',
        button: ['立即更新', false],
      });
      assert.deepEqual(await checkStatus(p), { text: '', title: '' });
    }));

  const emptyNotes = [
    ['absent', null],
    ['empty', ''],
    ['white space only', ' \n\t\u3000'],
  ];
  for (const [name, body] of emptyNotes) {
    test(`release notes ${name}: the notes element is hidden`, () =>
      withPage({ responses: deferredCheck }, async (p) => {
        await offered(p, handle(1, '0.2.0', body));
        assert.equal((await banner(p)).notes, null);
      }));
  }

  test('a failed silent check shows nothing and warns on the console', () =>
    withPage({ responses: deferredCheck }, async (p) => {
      await p.settle('updater.check', { err: 'error sending request' });
      await waitForConsole(p, 'update check failed error sending request');
      assert.equal((await banner(p)).shown, false);
      assert.deepEqual(await checkStatus(p), { text: '', title: '' });
    }));

  test('manual checks: checking, up to date (hiding a shown banner), found, failed', () =>
    withPage({ responses: deferredCheck }, async (p) => {
      await offered(p, handle(1));

      await p.page.click('#check-update');
      assert.deepEqual(await checkStatus(p), { text: '正在检查…', title: '' });
      await p.settle('updater.check', { ok: null });
      await p.waitForText('#check-status', '已是最新版');
      assert.equal((await banner(p)).shown, false);
      assert.deepEqual(await closedRids(p), [1]);

      await p.page.click('#check-update');
      await p.settle('updater.check', { ok: handle(2, '0.3.0') });
      await waitForBannerVersion(p, '0.3.0');
      assert.deepEqual(await checkStatus(p), { text: '', title: '' });

      await p.page.click('#check-update');
      await p.settle('updater.check', { err: 'timed out' });
      await p.waitForText('#check-status', '暂时无法检查更新，请稍后再试');
      assert.deepEqual(await checkStatus(p), { text: '暂时无法检查更新，请稍后再试', title: 'timed out' });
      const after = await banner(p);
      assert.equal(after.shown, true, 'a banner shown before stays');
      assert.equal(after.title, '发现新版本 v0.3.0');
      assert.deepEqual(await closedRids(p), [1], 'the offered handle stays open');
    }));

  test('checks that overlap adopt their answers as they end, closing what they replace', () =>
    withPage({ responses: deferredCheck }, async (p) => {
      await p.page.click('#check-update');
      await p.page.click('#check-update');
      await p.waitForCalls('updater.check', 3);
      await p.settle('updater.check', { ok: handle(1, '0.2.0') });
      await p.settle('updater.check', { ok: handle(2, '0.2.1') });
      await waitForBannerVersion(p, '0.2.1');
      await p.settle('updater.check', { ok: handle(3, '0.2.2') });
      await waitForBannerVersion(p, '0.2.2');
      await p.waitUntil(() => window.__fake.calls.filter((c) => c.command === 'resources.close').length >= 2, undefined, 'two closes');
      assert.deepEqual(await closedRids(p), [1, 2]);
    }));

  test('a check that ends while an earlier one is still closing its replaced handle has the last word', () =>
    withPage({ responses: { ...deferredCheck, 'resources.close': { defer: true } } }, async (p) => {
      await offered(p, handle(1, '0.2.0'));
      await p.page.click('#check-update');
      await p.page.click('#check-update');
      await p.waitForCalls('updater.check', 3);
      // The first manual check finds none and starts closing the offered handle...
      await p.settle('updater.check', { ok: null });
      await p.waitForCalls('resources.close');
      assert.equal((await banner(p)).shown, false, 'the banner goes as soon as the check has ended');
      // ...and the second one ends with an update before that close has answered.
      await p.settle('updater.check', { ok: handle(2, '0.2.1') });
      await waitForBannerVersion(p, '0.2.1');
      await p.settle('resources.close', { ok: null });
      await p.page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));

      const now = await banner(p);
      assert.deepEqual([now.shown, now.title, now.button], [true, '发现新版本 v0.2.1', ['立即更新', false]]);
      assert.deepEqual(await checkStatus(p), { text: '', title: '' });
      await p.page.click('#update-install');
      const [call] = await p.waitForCalls('updater.download_and_install');
      assert.equal(call.args.rid, 2, 'the offered update is the one installed');
      assert.deepEqual(await closedRids(p), [1]);
    }));

  test('a failure to close a replaced handle is ignored', () =>
    withPage({ responses: { ...deferredCheck, 'resources.close': { err: 'unknown resource' } } }, async (p) => {
      await offered(p, handle(1, '0.2.0'));
      await p.page.click('#check-update');
      await p.settle('updater.check', { ok: handle(2, '0.2.1') });
      await waitForBannerVersion(p, '0.2.1');
      assert.deepEqual(await checkStatus(p), { text: '', title: '' });
    }));
});

describe('the banner and the pointer', () => {
  const applyTop = (p) => p.page.$eval('#apply', (el) => el.getBoundingClientRect().top);

  const floating = (p) => p.page.$eval('#update', (el) => [!el.hidden, el.classList.contains('is-floating')]);

  // Shown at once, over the header: the button stays under the pointer. Once
  // the pointer has left the form the banner takes its own place.
  test('an offer while the pointer rests on 一键配置 shows at once and moves nothing', () =>
    withPage({ responses: deferredCheck }, async (p) => {
      await p.waitForSlots();
      await p.page.hover('#apply');
      const top = await applyTop(p);
      await p.settle('updater.check', { ok: handle(1) });
      await waitForBannerVersion(p, '0.2.0');
      assert.deepEqual(await floating(p), [true, true]);
      assert.equal(await applyTop(p), top, 'the button stays under the pointer');
      const title = await p.page.$eval('.update-title', (el) => {
        const box = el.getBoundingClientRect();
        return document.elementFromPoint(box.left + 5, box.top + box.height / 2)?.closest('#update') !== null;
      });
      assert.equal(title, true, 'the floating banner is on top and readable');
      await p.page.mouse.move(5, 5);
      await p.waitUntil(() => !document.getElementById('update').classList.contains('is-floating'), undefined, 'the banner to dock');
      assert.deepEqual(await floating(p), [true, false]);
      assert.ok((await applyTop(p)) > top);
    }));

  // Floating, the banner keeps to the header's room: with long notes, in the
  // narrowest window, and with the download's status shown.
  for (const [width, notes] of [
    [540, '修复了一些问题'],
    [460, '第一行\n第二行\n第三行\n第四行'],
  ]) {
    test(`the floating banner covers no field or label (${width} px)`, () =>
      withPage({ viewport: { width, height: 640 }, responses: deferredCheck }, async (p) => {
        await p.waitForSlots();
        await p.page.hover('#key-gemini');
        await p.settle('updater.check', { ok: handle(1, '0.2.0', notes) });
        await waitForBannerVersion(p, '0.2.0');
        assert.deepEqual(await floating(p), [true, true]);
        const covered = () =>
          p.page.evaluate(() => {
            const b = document.getElementById('update').getBoundingClientRect();
            return [...document.querySelectorAll('#form .key-top, #form .key-field, #note, #apply')]
              .filter((el) => {
                const r = el.getBoundingClientRect();
                return r.bottom > b.top && r.top < b.bottom && r.right > b.left && r.left < b.right;
              })
              .map((el) => el.id || el.className);
          });
        assert.deepEqual(await covered(), []);
        await p.page.evaluate(() => {
          document.getElementById('update-status').textContent = '正在下载 42%';
          document.getElementById('update-progress').hidden = false;
        });
        assert.deepEqual(await covered(), [], 'with the status line');
        assert.equal(await p.page.$eval('#update-status', (el) => el.getBoundingClientRect().height > 0), true);
      }));
  }

  test('an offer with the pointer away from the form takes its place at once', () =>
    withPage({ responses: deferredCheck }, async (p) => {
      await p.waitForSlots();
      await p.page.mouse.move(5, 5);
      await p.settle('updater.check', { ok: handle(1) });
      await waitForBannerVersion(p, '0.2.0');
      assert.deepEqual(await floating(p), [true, false]);
    }));

  test('an offer during a press on 一键配置 does not move it: the click lands', () =>
    withPage({ responses: { ...deferredCheck, apply_config: { defer: true } } }, async (p) => {
      await p.waitForSlots();
      await p.page.fill('#key-gemini', `${KEY_PREFIX}abcdef`);
      await p.page.hover('#apply');
      const top = await applyTop(p);
      await p.page.mouse.down();
      await offeredHidden(p);
      assert.equal(await applyTop(p), top);
      await p.page.mouse.up();
      await p.waitForCalls('apply_config');
      await p.waitUntil(() => !document.getElementById('update').hidden, undefined, 'the banner');
      assert.equal(await applyTop(p), top);
    }));

  // Settles the start-up check with an offer and waits until the banner is
  // filled, which happens at once even while it is kept from showing.
  async function offeredHidden(p) {
    await p.settle('updater.check', { ok: handle(1) });
    await waitForBannerVersion(p, '0.2.0');
    assert.equal((await banner(p)).shown, false);
  }
});

async function waitForConsole(p, text) {
  const deadline = Date.now() + 15000;
  for (;;) {
    if (p.console.some((m) => m.type === 'warning' && m.text === text)) return;
    if (Date.now() > deadline) assert.fail(`no console warning '${text}' in ${JSON.stringify(p.console)}`);
    await p.page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));
  }
}

describe('installing', () => {
  test('download with a known size, then install and restart', () =>
    withPage({ responses: deferredCheck }, async (p) => {
      await offered(p, handle(7));
      await p.page.click('#update-install');
      const [call] = await p.waitForCalls('updater.download_and_install');
      assert.deepEqual(Object.keys(call.args), ['rid', 'onEvent']);
      assert.equal(call.args.rid, 7);
      assert.equal(typeof call.args.onEvent.__channel__, 'number');
      assert.deepEqual(await banner(p), {
        shown: true,
        title: '发现新版本 v0.2.0',
        notes: '修复了一些问题',
        progress: null,
        status: '正在下载…',
        button: ['更新中…', true],
      });

      const steps = [
        [{ event: 'Started', data: { contentLength: 200 } }, '0%', '正在下载…'],
        [{ event: 'Progress', data: { chunkLength: 1 } }, '1%', '正在下载 1%'],
        [{ event: 'Progress', data: { chunkLength: 98 } }, '50%', '正在下载 50%'],
        [{ event: 'Progress', data: { chunkLength: 100 } }, '100%', '正在下载 100%'],
        [{ event: 'Progress', data: { chunkLength: 500 } }, '100%', '正在下载 100%'],
        [{ event: 'Finished' }, '100%', '正在安装…'],
      ];
      for (const [payload, width, status] of steps) {
        await p.emit(payload);
        const now = await banner(p);
        assert.deepEqual([now.progress, now.status], [width, status], JSON.stringify(payload));
      }

      await p.settle('updater.download_and_install', { ok: null });
      await p.waitForCalls('process.restart');
      assert.deepEqual(await banner(p), {
        shown: true,
        title: '发现新版本 v0.2.0',
        notes: '修复了一些问题',
        progress: '100%',
        status: '安装完成，正在重启…',
        button: ['更新中…', true],
      });
      await p.page.click('#update-install', { force: true });
      assert.equal((await p.calls('updater.download_and_install')).length, 1);
    }));

  const downloads = [
    {
      name: 'size not announced: bar stays at 0 and the text unchanged',
      events: [
        { event: 'Started', data: { contentLength: null } },
        { event: 'Progress', data: { chunkLength: 4096 } },
      ],
      progress: '0%',
      status: '正在下载…',
    },
    {
      name: 'size absent altogether',
      events: [{ event: 'Started', data: {} }, { event: 'Progress', data: { chunkLength: 10 } }],
      progress: '0%',
      status: '正在下载…',
    },
    {
      name: 'zero bytes: only Finished, the track stays hidden',
      events: [{ event: 'Finished' }],
      progress: null,
      status: '正在安装…',
    },
    {
      name: 'half a percent rounds up',
      events: [{ event: 'Started', data: { contentLength: 1000 } }, { event: 'Progress', data: { chunkLength: 5 } }],
      progress: '1%',
      status: '正在下载 1%',
    },
    {
      name: 'just under half a percent rounds down',
      events: [{ event: 'Started', data: { contentLength: 1001 } }, { event: 'Progress', data: { chunkLength: 5 } }],
      progress: '0%',
      status: '正在下载 0%',
    },
  ];
  for (const { name, events, progress, status } of downloads) {
    test(name, () =>
      withPage({ responses: deferredCheck }, async (p) => {
        await offered(p);
        await p.page.click('#update-install');
        for (const payload of events) await p.emit(payload);
        const now = await banner(p);
        assert.deepEqual([now.progress, now.status, now.button], [progress, status, ['更新中…', true]]);
      }));
  }

  test('a check during the installation does nothing; one that ends then is discarded', () =>
    withPage({ responses: deferredCheck }, async (p) => {
      await offered(p, handle(1, '0.2.0'));
      await p.page.click('#check-update');
      await p.waitForCalls('updater.check', 2);
      await p.page.click('#update-install');
      await p.waitForCalls('updater.download_and_install');

      await p.page.click('#check-update');
      assert.equal((await p.calls('updater.check')).length, 2, 'no new check');
      assert.deepEqual(await checkStatus(p), { text: '正在检查…', title: '' });

      await p.settle('updater.check', { ok: handle(2, '0.3.0') });
      await p.waitUntil(() => window.__fake.calls.some((c) => c.command === 'resources.close'), undefined, 'a close');
      assert.deepEqual(await closedRids(p), [2], 'the late answer is closed, the installed one is not');
      const now = await banner(p);
      assert.deepEqual([now.title, now.status, now.button], ['发现新版本 v0.2.0', '正在下载…', ['更新中…', true]]);
      assert.deepEqual(await checkStatus(p), { text: '正在检查…', title: '' });
    }));

  test('an installation started while a replaced handle is being closed keeps its banner', () =>
    withPage({ responses: { ...deferredCheck, 'resources.close': { defer: true } } }, async (p) => {
      await offered(p, handle(1, '0.2.0'));
      await p.page.click('#check-update');
      await p.settle('updater.check', { ok: handle(2, '0.2.1') });
      await p.waitForCalls('resources.close');
      await p.page.click('#update-install');
      const [call] = await p.waitForCalls('updater.download_and_install');
      assert.equal(call.args.rid, 2, 'the adopted handle is installed');
      await p.settle('resources.close', { ok: null });
      await p.page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));
      assert.deepEqual((await banner(p)).button, ['更新中…', true]);
      assert.equal((await banner(p)).status, '正在下载…');
    }));

  const failures = [
    ['download fails', [{ event: 'Started', data: { contentLength: 10 } }], 'download_and_install', 'signature mismatch'],
    ['restart fails', [{ event: 'Finished' }], 'restart', 'restart refused'],
  ];
  for (const [name, events, where, error] of failures) {
    test(`${name}: failure state with a retry button, form unaffected`, () =>
      withPage({ responses: deferredCheck }, async (p) => {
        await offered(p, handle(1));
        await p.page.click('#update-install');
        for (const payload of events) await p.emit(payload);
        if (where === 'restart') {
          await p.settle('updater.download_and_install', { ok: null });
          await p.settle('process.restart', { err: error });
        } else {
          await p.settle('updater.download_and_install', { err: error });
        }
        await p.waitForText('#update-status', `更新失败：${error}`);
        const now = await banner(p);
        assert.deepEqual([now.shown, now.progress, now.button], [true, null, ['重试', false]]);
        assert.deepEqual(await closedRids(p), [], 'the handle is kept');
        assert.equal(await p.page.$eval('#apply', (b) => b.disabled), false);
      }));
  }
});

describe('retrying', () => {
  async function failedOnce(p, update = handle(1)) {
    await offered(p, update);
    await p.page.click('#update-install');
    await p.settle('updater.download_and_install', { err: 'connection reset' });
    await p.waitForText('#update-install', '重试');
  }

  test('re-check finds none: banner hidden and nothing installed', () =>
    withPage({ responses: deferredCheck }, async (p) => {
      await failedOnce(p);
      await p.page.click('#update-install');
      await p.waitForCalls('updater.check', 2);
      assert.deepEqual(await checkStatus(p), { text: '', title: '' }, 'the re-check is silent');
      await p.settle('updater.check', { ok: null });
      await p.waitUntil(() => document.getElementById('update').hidden, undefined, 'the banner to hide');
      assert.deepEqual(await closedRids(p), [1]);
      assert.equal((await p.calls('updater.download_and_install')).length, 1);
      await p.page.$eval('#update-install', (button) => button.click());
      assert.equal((await p.calls('updater.check')).length, 2, 'no handle, no further check');
    }));

  test('re-check finds an update: the banner is filled anew and the fresh handle installed', () =>
    withPage({ responses: deferredCheck }, async (p) => {
      await failedOnce(p, handle(1, '0.2.0'));
      await p.page.click('#update-install');
      await p.settle('updater.check', { ok: handle(2, '0.2.1', '新说明') });
      const calls = await p.waitForCalls('updater.download_and_install', 2);
      assert.equal(calls[1].args.rid, 2);
      assert.deepEqual(await closedRids(p), [1]);
      const now = await banner(p);
      assert.deepEqual([now.title, now.notes, now.status, now.button], ['发现新版本 v0.2.1', '新说明', '正在下载…', ['更新中…', true]]);
    }));

  test('re-check fails: the old handle is installed again', () =>
    withPage({ responses: deferredCheck }, async (p) => {
      await failedOnce(p, handle(1));
      await p.page.click('#update-install');
      await p.settle('updater.check', { err: 'offline' });
      const calls = await p.waitForCalls('updater.download_and_install', 2);
      assert.equal(calls[1].args.rid, 1);
      assert.deepEqual(await closedRids(p), []);
      assert.equal((await banner(p)).status, '正在下载…');
    }));

  test('an offer after a failure keeps the re-check for the next installation', () =>
    withPage({ responses: deferredCheck }, async (p) => {
      await failedOnce(p, handle(1));
      await p.page.click('#check-update');
      await p.settle('updater.check', { ok: handle(2, '0.2.1') });
      await waitForBannerVersion(p, '0.2.1');
      assert.deepEqual((await banner(p)).button, ['立即更新', false]);

      await p.page.click('#update-install');
      await p.waitForCalls('updater.check', 3);
      assert.equal((await p.calls('updater.download_and_install')).length, 1, 'checks before installing');
      await p.settle('updater.check', { ok: handle(3, '0.2.1') });
      const calls = await p.waitForCalls('updater.download_and_install', 2);
      assert.equal(calls[1].args.rid, 3);
    }));

  test('a second click while the re-check runs starts one installation only', () =>
    withPage({ responses: deferredCheck }, async (p) => {
      await failedOnce(p, handle(1));
      await p.page.click('#update-install');
      await p.waitForCalls('updater.check', 2);
      await p.page.click('#update-install');
      await p.waitForCalls('updater.download_and_install', 2);
      await p.settle('updater.check', { ok: handle(2, '0.2.1') });
      await p.waitUntil(() => window.__fake.calls.some((c) => c.command === 'resources.close'), undefined, 'a close');
      assert.deepEqual(await closedRids(p), [2], 'the handle under installation stays open');
      assert.equal((await p.calls('updater.download_and_install')).length, 2);
      assert.deepEqual((await banner(p)).button, ['更新中…', true]);
    }));
});
