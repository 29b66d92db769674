// Keyloom's page: the key form, its result panel and the update banner.
// Plain DOM code with no dependencies; everything that comes from the backend
// or the update service is put into the document as text, never as markup.

// Deployment values, filled in when the build is configured.
const KEY_PREFIX = '@KEYLOOM_KEY_PREFIX@';
const RELAY_ORIGIN = '@KEYLOOM_RELAY_ORIGIN@';
const KEY_PAGE_URL = `${RELAY_ORIGIN}/keys`;

const SVG_NS = 'http://www.w3.org/2000/svg';

const $ = (id) => document.getElementById(id);

// The shell's bridge rejects with plain strings; anything else (a TypeError
// from a missing bridge, say) is shown by its message.
function errorText(error) {
  if (typeof error === 'string') return error;
  if (error && typeof error.message === 'string') return error.message;
  return String(error);
}

// Async so that a missing bridge becomes a rejection like any other failure.
async function invoke(command, args = {}) {
  return window.__keyloom.invoke(command, args);
}

// ---------------------------------------------------------------------------
// Key form

let pageState = null;
const keyInputs = new Map();
// Per slot id: the block, its saved marker and its hint, for the field check.
const slotParts = new Map();

// The backend's key rule, the same steps and reasons: trimmed of exactly the
// backend's white space (String.prototype.trim would also strip U+FEFF, a
// character the user cannot see, and keep U+0085).
const MAX_KEY_BYTES = 4096;
const MAX_KEY_TEXT_BYTES = 2 * MAX_KEY_BYTES;
const WHITE_SPACE = '\\t-\\r \\u0085\\u00a0\\u1680\\u2000-\\u200a\\u2028\\u2029\\u202f\\u205f\\u3000';
const EDGE_WHITE_SPACE = new RegExp(`^[${WHITE_SPACE}]+|[${WHITE_SPACE}]+$`, 'gu');
// Control and format characters, fillers and variation selectors.
const INVISIBLE =
  /[\u0000-\u0008\u000e-\u001f\u007f-\u0084\u0086-\u009f\u00ad\u034f\u061c\u115f\u1160\u17b4\u17b5\u180b-\u180f\u200b-\u200f\u202a-\u202e\u2060-\u206f\u3164\ufe00-\ufe0f\ufeff\uffa0\ufff0-\ufffb\u{e0000}-\u{e0fff}]/u;
const FULL_WIDTH = /[\uff01-\uff5e]/u;
const utf8Bytes = (text) => new TextEncoder().encode(text).length;

function trimKey(text) {
  return text.replace(EDGE_WHITE_SPACE, '');
}

// What is wrong with a field's text: `reason` as the backend says it after
// "{label} Key ", `hint` (when shorter) under the field; null when the text is
// empty or a key.
function keyProblem(text) {
  const tooLong = { reason: `太长：最多 ${MAX_KEY_BYTES} 个字符，请只粘贴 Key 本身` };
  // UTF-16 code units never outnumber UTF-8 bytes: no huge paste is encoded.
  if (text.length > MAX_KEY_TEXT_BYTES || utf8Bytes(text) > MAX_KEY_TEXT_BYTES) return tooLong;
  const key = trimKey(text);
  if (key === '') return null;
  if (utf8Bytes(key) > MAX_KEY_BYTES) return tooLong;
  let position = 0;
  for (const character of key) {
    position += 1;
    if (INVISIBLE.test(character)) {
      const codePoint = `U+${character.codePointAt(0).toString(16).toUpperCase().padStart(4, '0')}`;
      return { reason: `的第 ${position} 个字符是看不见的字符（${codePoint}）：请删掉它，或从中转站重新复制 Key` };
    }
    if (FULL_WIDTH.test(character)) {
      return { reason: `的第 ${position} 个字符“${character}”是全角字符：请把输入法切换到半角后重新输入` };
    }
  }
  if (key.includes('{env:') || key.includes('{file:')) {
    return {
      reason:
        '里有 {env: 或 {file:：OpenCode 会把它换成本机的环境变量或文件内容，当作 Key 发给中转站；请粘贴中转站给的 Key 本身',
    };
  }
  if (key.length >= 8 && key.startsWith(KEY_PREFIX) && /^[\x21-\x7e]+$/.test(key)) return null;
  return { reason: `格式不对：请粘贴以 ${KEY_PREFIX} 开头的完整 Key`, hint: `请粘贴以 ${KEY_PREFIX} 开头的完整 Key` };
}

function findSlot(id) {
  return pageState?.slots?.find((slot) => slot.id === id) ?? null;
}

// ---------------------------------------------------------------------------
// Layout guard
//
// A click lands where the press began only if nothing moves between pointer
// down and up; a change that would push content down (a field's hint, the
// update banner) waits until the press is over.

let pressing = false;
const afterPress = [];

// Runs `change` now, or once the pointer is released. A change queued under a
// key replaces an earlier one with the same key.
function whenLayoutMayMove(key, change) {
  if (!pressing) {
    change();
    return;
  }
  const index = afterPress.findIndex((entry) => entry.key === key);
  if (index >= 0) afterPress.splice(index, 1);
  afterPress.push({ key, change });
}

function flushLayoutChanges() {
  for (const { change } of afterPress.splice(0)) change();
}

function bindLayoutGuard() {
  document.addEventListener(
    'pointerdown',
    () => {
      pressing = true;
    },
    true,
  );
  const pressEnded = () => {
    // After the click that this press produces has been dispatched.
    setTimeout(() => {
      pressing = false;
      flushLayoutChanges();
    }, 0);
  };
  document.addEventListener('pointerup', pressEnded, true);
  document.addEventListener('pointercancel', pressEnded, true);
  // A press whose release the page never sees (a drag, the window losing the
  // pointer) must not hold the changes back for good.
  document.addEventListener('dragend', pressEnded, true);
  window.addEventListener('blur', pressEnded);
  for (const id of ['form', 'update']) $(id).addEventListener('pointerleave', () => setTimeout(dockBanner, 0));
  document.documentElement.addEventListener('pointerleave', () => setTimeout(dockBanner, 0));
}

// Only dragged text, dropped into a key field, changes the page: a file (or a
// link) dropped on a field would type its address into it, and one dropped
// elsewhere would try to open it in the window.
function isTextForKeyField(event) {
  const types = [...(event.dataTransfer?.types ?? [])];
  return (
    event.target instanceof HTMLInputElement &&
    event.target.classList.contains('input') &&
    !event.target.disabled &&
    types.includes('text/plain') &&
    !types.includes('Files') &&
    !types.includes('text/uri-list')
  );
}

function refuseDrops() {
  const refuse = (event) => {
    if (isTextForKeyField(event)) return;
    event.preventDefault();
    if (event.dataTransfer) event.dataTransfer.dropEffect = 'none';
  };
  for (const type of ['dragenter', 'dragover', 'drop']) document.addEventListener(type, refuse, true);
}

function checkField(id, show) {
  const input = keyInputs.get(id);
  const parts = slotParts.get(id);
  if (!input || !parts) return;
  const problem = show ? keyProblem(input.value) : null;
  const invalid = problem !== null;
  parts.block.classList.toggle('is-invalid', invalid);
  parts.hint.hidden = !invalid;
  if (invalid) parts.hint.textContent = problem.hint ?? problem.reason;
  const savedKey = findSlot(id)?.savedKey;
  parts.saved.hidden = !(typeof savedKey === 'string' && savedKey !== '' && savedKey === trimKey(input.value));
  // Assistive technology reads the field's state and, as its description,
  // the marker and the hint while they are shown.
  if (invalid) input.setAttribute('aria-invalid', 'true');
  else input.removeAttribute('aria-invalid');
  const described = [parts.saved, parts.hint].filter((part) => !part.hidden).map((part) => part.id);
  if (described.length > 0) input.setAttribute('aria-describedby', described.join(' '));
  else input.removeAttribute('aria-describedby');
}

function svgElement(name, attributes) {
  const element = document.createElementNS(SVG_NS, name);
  for (const [key, value] of Object.entries(attributes)) element.setAttribute(key, value);
  return element;
}

function eyeIcon(slashed) {
  const svg = svgElement('svg', {
    viewBox: '0 0 24 24',
    width: '16',
    height: '16',
    'aria-hidden': 'true',
    fill: 'none',
    stroke: 'currentColor',
  });
  svg.append(
    svgElement('path', {
      d: 'M2.5 12s3.5-6.5 9.5-6.5S21.5 12 21.5 12 18 18.5 12 18.5 2.5 12 2.5 12Z',
      fill: 'none',
      'stroke-width': '1.8',
      'stroke-linejoin': 'round',
    }),
    svgElement('circle', { cx: '12', cy: '12', r: '2.8', fill: 'none', 'stroke-width': '1.8' }),
  );
  if (slashed) {
    svg.append(svgElement('path', { d: 'M4 20 20 4', 'stroke-width': '1.8', 'stroke-linecap': 'round' }));
  }
  return svg;
}

// Named with the slot: three buttons of one name cannot be told apart by ear.
function setEye(button, input, shown, label) {
  input.type = shown ? 'text' : 'password';
  const name = `${shown ? '隐藏' : '显示'} ${label} Key`;
  button.title = name;
  button.setAttribute('aria-label', name);
  button.replaceChildren(eyeIcon(!shown));
}

function element(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

function renderSlots(slots) {
  const container = $('slots');
  container.replaceChildren();
  keyInputs.clear();
  slotParts.clear();

  for (const slot of slots) {
    const inputId = `key-${slot.id}`;
    const models = Array.isArray(slot.models) ? slot.models : [];

    const block = element('div', 'key');
    const top = element('div', 'key-top');
    const label = element('label', 'key-label', `${slot.label} Key`);
    label.htmlFor = inputId;
    const saved = element('span', 'key-saved', '已在配置中');
    saved.id = `${inputId}-saved`;
    const count = element('span', 'key-models', `${models.length} 个模型`);
    count.title = models.join('\n');
    top.append(label, saved, element('span', 'spacer'), count);

    const field = element('div', 'key-field');
    const input = element('input', 'input');
    input.id = inputId;
    input.type = 'password';
    input.placeholder = `粘贴 ${slot.label} 的 Key（${KEY_PREFIX} 开头），不用可留空`;
    input.spellcheck = false;
    input.autocomplete = 'off';
    input.value = slot.savedKey ?? '';
    const eye = element('button', 'eye');
    eye.type = 'button';
    eye.addEventListener('click', () => setEye(eye, input, input.type === 'password', slot.label));
    field.append(input, eye);

    // Not an alert of its own: a submit announces the same fault in the
    // result panel, and the field's description carries it.
    const hint = element('div', 'key-hint', `请粘贴以 ${KEY_PREFIX} 开头的完整 Key`);
    hint.id = `${inputId}-hint`;

    block.append(top, field, hint);
    container.append(block);

    keyInputs.set(slot.id, input);
    slotParts.set(slot.id, { block, saved, hint });
    input.addEventListener('input', () => checkField(slot.id, false));
    // Leaving a field by a click: its hint appears once the click has landed.
    input.addEventListener('blur', () => whenLayoutMayMove(`hint-${slot.id}`, () => checkField(slot.id, true)));

    setEye(eye, input, false, slot.label);
    checkField(slot.id, false);
  }
}

function renderNote() {
  const code = element('code', null, pageState?.displayPath ?? '~/.config/opencode/opencode.json');
  code.title = pageState?.path ?? '';
  $('note').replaceChildren(
    '写入 ',
    code,
    pageState?.exists ? '，已有的会整体覆盖（覆盖前自动备份）。' : '。',
    '没填的 Key 保留占位文字。',
    element('br'),
    element('b', null, '更新软件后需重新点「一键配置」，新模型才会写进 OpenCode。'),
  );
}

function showResult(kind, fill) {
  const result = $('result');
  result.className = `result ${kind}`;
  result.setAttribute('role', kind === 'err' ? 'alert' : 'status');
  result.replaceChildren();
  fill(result);
  result.hidden = false;
  // In a small window (or with the banner shown) the panel may lie below the
  // fold: the page scrolls as far as the footer's links, as long as the
  // panel's top stays in view.
  document.querySelector('.foot').scrollIntoView({ block: 'nearest' });
  result.scrollIntoView({ block: 'nearest' });
}

// Records of older builds lack these members: missing counts as none.
function texts(list) {
  return Array.isArray(list) ? list.filter((text) => typeof text === 'string' && text !== '') : [];
}

function overrideNotices(overrides) {
  if (!Array.isArray(overrides)) return [];
  return overrides
    .map((finding) => finding?.notice)
    .filter((notice) => typeof notice === 'string' && notice !== '');
}

// The model OpenCode will really use, when the other layers make it another
// one than the file names (or leave it unusable); '' otherwise.
function effectiveModelLine(model) {
  if (model === null || typeof model !== 'object' || typeof model.name !== 'string' || model.name === '') return '';
  const where = typeof model.source === 'string' && model.source !== '' ? `（设在 ${model.source}）` : '';
  const usable = model.usable === false ? '，但 OpenCode 用不了它（没有可用的 Key，或被隐藏）' : '';
  return `OpenCode 实际会用的模型：${model.name}${where}${usable}。`;
}

function notCarriedLine(notCarried, keptCopy) {
  const names = Array.isArray(notCarried) ? notCarried.filter((n) => typeof n === 'string' && n !== '') : [];
  const copy = typeof keptCopy === 'string' && keptCopy !== '' ? keptCopy : null;
  if (names.length === 0) return copy === null ? '' : `原文件另存为 ${copy}`;
  return `未保留：${names.join('、')}${copy === null ? '' : `（原文件另存为 ${copy}）`}`;
}

function showError(text) {
  showResult('err', (result) => result.append(element('p', null, text)));
}

function showApplyResult(result) {
  showResult('ok', (panel) => {
    const title = element('p');
    title.append(
      element('strong', 'result-title', result.unchanged ? '配置没有变化' : '配置完成'),
      `，默认模型 ${result.model}。`,
    );
    panel.append(title);

    // How the file was written (through a link, under one of several names,
    // beside another program's save), then the other configuration layers
    // that OpenCode reads over it.
    for (const notice of texts(result.notices)) panel.append(element('p', 'result-note', notice));
    for (const notice of overrideNotices(result.overrides)) panel.append(element('p', 'result-note', notice));
    const inEffect = effectiveModelLine(result.effectiveModel);
    if (inEffect !== '') panel.append(element('p', 'result-note', inEffect));

    if (typeof result.backup === 'string' && result.backup !== '') {
      panel.append(element('p', null, `原文件已备份为 ${result.backup}`));
    }
    const notCarried = notCarriedLine(result.notCarried, result.keptCopy);
    if (notCarried !== '') panel.append(element('p', null, notCarried));
    if (Array.isArray(result.empty) && result.empty.length > 0) {
      panel.append(element('p', null, `${result.empty.join('、')} 没填 Key，对应的模型暂时用不了。`));
    }

    const last = element('p');
    // The full stop's own blank separates the sentence from the link, which as
    // the paragraph's first element child has no margin of its own.
    if (!result.unchanged) last.append('OpenCode 已经打开的话，重启后生效。');
    const reveal = element('button', 'link', '打开所在文件夹');
    reveal.type = 'button';
    reveal.addEventListener('click', () => {
      invoke('opener.reveal_item', { paths: [result.path] }).catch((error) => {
        showError(`打不开文件夹：${errorText(error)}`);
      });
    });
    last.append(reveal);
    panel.append(last);
    panel.append(keyCheckPart());
  });
}

// ---------------------------------------------------------------------------
// Key check
//
// Asks the relay about each saved key, and only on the user's press: the
// window sends nothing to the relay by itself. The answer names a state per
// slot, never a key.

const CHECK_TIMEOUT_SECONDS = 20;

function keyCheckText(slot) {
  const status = typeof slot.status === 'number' ? `（HTTP ${slot.status}）` : '';
  switch (slot.state) {
    case 'works': {
      const missing = texts(slot.missingModels);
      if (missing.length === 0) return '可用';
      return `可用，但中转站没有列出配置里的 ${missing.length} 个模型：${missing.join('、')}`;
    }
    case 'refused':
      return `被中转站拒绝${status}：这个 Key 不对或已失效，请到中转站的 Key 管理页重新复制，填入后再点「一键配置」`;
    case 'relayError':
      return `中转站出错${status}：这不是 Key 的问题，请稍后再试`;
    case 'timeout':
      return `网络不通：中转站 ${CHECK_TIMEOUT_SECONDS} 秒内没有回答，请检查网络后再试`;
    case 'certificate':
      return '网络不通：和中转站的加密连接没有建立（证书出错），请检查系统时间和代理设置';
    case 'proxy':
      return `代理出了问题${status}：请检查系统或环境变量（HTTPS_PROXY）里的代理设置`;
    default:
      return '网络不通：连不上中转站，请检查网络连接后再试';
  }
}

function keyCheckPart() {
  const part = element('div', 'key-check');
  const button = element('button', 'btn small', '检查 Key');
  button.type = 'button';
  const list = element('ul', 'key-check-list');
  list.hidden = true;
  button.addEventListener('click', async () => {
    button.disabled = true;
    button.textContent = '正在检查…';
    list.replaceChildren();
    list.hidden = true;
    let lines;
    try {
      const answer = await invoke('keys.check');
      const slots = Array.isArray(answer?.slots) ? answer.slots : [];
      lines = slots.map((slot) => ({ ok: slot?.state === 'works', text: `${slot?.label} Key：${keyCheckText(slot ?? {})}` }));
      if (lines.length === 0) lines = [{ ok: false, text: '配置里没有保存的 Key，没有可检查的' }];
    } catch (error) {
      lines = [{ ok: false, text: `没能检查：${errorText(error)}` }];
    }
    for (const line of lines) list.append(element('li', line.ok ? 'is-ok' : 'is-bad', line.text));
    list.hidden = false;
    button.disabled = false;
    button.textContent = '再检查一次';
  });
  part.append(button, list);
  return part;
}

// The program runs the command on its window's own thread, which also puts
// the page's frames on screen: the busy state is sent off in a frame first
// (two frames, so the first has been presented), with a bound for a window
// that draws no frames at all (minimised).
function busyStateShown() {
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, 250);
    requestAnimationFrame(() =>
      requestAnimationFrame(() => {
        clearTimeout(timer);
        setTimeout(resolve, 0);
      }),
    );
  });
}

function setBusy(busy) {
  const apply = $('apply');
  apply.disabled = busy;
  apply.textContent = busy ? '正在写入…' : '一键配置';
  for (const input of keyInputs.values()) input.disabled = busy;
}

async function loadInitialState() {
  try {
    const state = await invoke('load_state');
    pageState = state;
    renderSlots(state.slots);
    renderNote();
    $('slots').removeAttribute('aria-busy');
    focusFirstEmptyField();
    // A file that is there but cannot be read would fail the write: say so now.
    if (typeof state.unreadable === 'string' && state.unreadable !== '') {
      showError(
        `读不了 ${state.displayPath}（${state.unreadable}），在它能读之前写不进去：请检查这个文件的权限，或它是不是一个文件夹`,
      );
    }
  } catch (error) {
    pageState = null;
    $('slots').removeAttribute('aria-busy');
    showError(`读取配置失败：${errorText(error)}`);
  }
}

// Typing or pasting right after the start goes into a field; the user's own
// choice wins when the focus is already elsewhere.
function focusFirstEmptyField() {
  const active = document.activeElement;
  if (active !== null && active !== document.body) return;
  for (const input of keyInputs.values()) {
    if (input.value === '') {
      input.focus({ preventScroll: true });
      return;
    }
  }
}

async function submitKeys(event) {
  event.preventDefault();
  if (!pageState) return;

  // Sent exactly as typed: the backend trims and checks again on its own.
  const keys = {};
  for (const [id, input] of keyInputs) keys[id] = input.value;

  const ids = [...keyInputs.keys()];
  if (ids.every((id) => trimKey(keys[id]) === '')) {
    showError('请至少填写一个 API Key');
    keyInputs.get(ids[0])?.focus();
    return;
  }

  const invalidId = ids.find((id) => keyProblem(keys[id]) !== null);
  if (invalidId !== undefined) {
    checkField(invalidId, true);
    keyInputs.get(invalidId).focus();
    const label = findSlot(invalidId)?.label ?? '';
    showError(`${label} Key ${keyProblem(keys[invalidId]).reason}`);
    return;
  }

  // Disabling the inputs takes the focus away; it goes back afterwards, so a
  // second Enter works as the first did.
  const focused = document.activeElement;
  setBusy(true);
  try {
    await busyStateShown();
    // What load_state read comes back: the backend writes only over that file.
    const args = typeof pageState.fingerprint === 'string' ? { keys, shown: pageState.fingerprint } : { keys };
    const result = await invoke('apply_config', args);
    pageState.exists = true;
    pageState.fingerprint = typeof result?.fingerprint === 'string' ? result.fingerprint : undefined;
    for (const slot of pageState.slots) {
      const text = typeof keys[slot.id] === 'string' ? trimKey(keys[slot.id]) : '';
      slot.savedKey = text === '' ? null : text;
    }
    for (const id of keyInputs.keys()) checkField(id, false);
    renderNote();
    showApplyResult(result);
  } catch (error) {
    const text = errorText(error);
    showError(text);
    if (text === FILE_CHANGED) await reloadChangedState(keys);
  } finally {
    setBusy(false);
    restoreFocus(focused);
  }
}

// The backend's answer when the file changed after the page was shown it
// (the command line, an editor, another window): nothing was written.
const FILE_CHANGED = '配置文件在 Keyloom 打开后被改过，已重新读取，请检查后再点一次';

// Reads the state again: a field the user left as it was shown takes the
// file's key now; one the user changed keeps what was typed.
async function reloadChangedState(typed) {
  let state;
  try {
    state = await invoke('load_state');
  } catch (error) {
    showError(`读取配置失败：${errorText(error)}`);
    return;
  }
  for (const slot of state.slots ?? []) {
    const input = keyInputs.get(slot.id);
    const shown = findSlot(slot.id)?.savedKey ?? '';
    if (input && (typed[slot.id] ?? '').trim() === shown) input.value = slot.savedKey ?? '';
  }
  pageState = state;
  for (const id of keyInputs.keys()) checkField(id, false);
  renderNote();
}

// Only when the focus was lost meanwhile: a field the user moved to stays focused.
function restoreFocus(element) {
  if (!element || element === document.body || !element.isConnected) return;
  const active = document.activeElement;
  if (active !== null && active !== document.body) return;
  element.focus({ preventScroll: true });
}

function openKeyPage() {
  invoke('opener.open_url', { url: KEY_PAGE_URL }).catch((error) => {
    showError(`打不开网页：${errorText(error)}`);
  });
}

// ---------------------------------------------------------------------------
// Update banner

let currentUpdate = null;
let installing = false;
let recheckBeforeInstall = false;

async function closeHandle(handle) {
  try {
    await invoke('resources.close', { rid: handle.rid });
  } catch {
    // Nothing the user could do about a handle the shell failed to release.
  }
}

function sameHandle(a, b) {
  return a === b || (a != null && b != null && a.rid === b.rid);
}

function setCheckStatus(text, tooltip = '') {
  const status = $('check-status');
  status.textContent = text;
  status.title = tooltip;
}

async function adoptUpdate(update) {
  const previous = currentUpdate;
  currentUpdate = update ?? null;
  if (previous && !sameHandle(previous, currentUpdate)) await closeHandle(previous);
}

function showUpdateBanner(update) {
  $('update-version').textContent = `v${update.version}`;
  const notes = typeof update.body === 'string' ? update.body.trim() : '';
  const notesBox = $('update-notes');
  notesBox.textContent = notes;
  notesBox.hidden = notes === '';
  $('update-status').textContent = '';
  $('update-progress').hidden = true;
  const install = $('update-install');
  install.disabled = false;
  install.textContent = '立即更新';
  setBannerShown(true);
}

// Showing the banner pushes the form down, hiding it pulls the form up, so
// neither happens during a press. An offer that arrives while the pointer
// rests on the form is shown at once, lying over the header (class
// is-floating), and takes its own place once the pointer has left the form
// and the banner: the form never moves under the pointer.
function setBannerShown(shown) {
  whenLayoutMayMove('banner', () => {
    const banner = $('update');
    if (shown && banner.hidden && $('form').matches(':hover')) banner.classList.add('is-floating');
    if (!shown) banner.classList.remove('is-floating');
    banner.hidden = !shown;
  });
}

function dockBanner() {
  const banner = $('update');
  if (!banner.classList.contains('is-floating')) return;
  if ($('form').matches(':hover') || banner.matches(':hover')) return;
  whenLayoutMayMove('dock', () => {
    if (!$('form').matches(':hover') && !banner.matches(':hover')) banner.classList.remove('is-floating');
  });
}

async function checkForUpdate(manual) {
  if (installing) return;
  if (manual) setCheckStatus('正在检查…');

  let update;
  try {
    update = (await invoke('updater.check', { timeout: 20000 })) ?? null;
  } catch (error) {
    console.warn('update check failed', error);
    if (manual) setCheckStatus('暂时无法检查更新，请稍后再试', errorText(error));
    return;
  }

  // The handle under installation is never replaced by a check.
  if (installing) {
    if (update) await closeHandle(update);
    return;
  }
  // adoptUpdate takes the handle before its first wait; the banner follows it
  // in the same turn, so a check that ends while this one is still closing the
  // replaced handle cannot be overwritten by this one's older answer.
  const closingReplaced = adoptUpdate(update);

  if (update) {
    showUpdateBanner(update);
    if (manual) setCheckStatus('');
  } else {
    setBannerShown(false);
    if (manual) setCheckStatus('已是最新版');
  }
  await closingReplaced;
}

// Whole percent, halves upward, in integers so that 1 of 200 bytes is exactly 1.
function percentOf(received, total) {
  return Math.min(100, Math.floor((received * 200 + total) / (total * 2)));
}

async function installUpdate() {
  if (!currentUpdate || installing) return;
  if (recheckBeforeInstall) {
    recheckBeforeInstall = false;
    await checkForUpdate(false);
    if (!currentUpdate) return;
    // A second click during that check may have started the installation already.
    if (installing) return;
  }

  installing = true;
  const install = $('update-install');
  const status = $('update-status');
  const progress = $('update-progress');
  const bar = progress.firstElementChild;
  install.disabled = true;
  install.textContent = '更新中…';
  status.textContent = '正在下载…';

  let total = 0;
  let received = 0;
  const onProgress = (message) => {
    const data = message?.data ?? {};
    switch (message?.event) {
      case 'Started':
        total = typeof data.contentLength === 'number' && data.contentLength > 0 ? data.contentLength : 0;
        progress.hidden = false;
        bar.style.width = '0%';
        break;
      case 'Progress':
        received += typeof data.chunkLength === 'number' ? data.chunkLength : 0;
        if (total > 0) {
          const percent = percentOf(received, total);
          bar.style.width = `${percent}%`;
          status.textContent = `正在下载 ${percent}%`;
        }
        break;
      case 'Finished':
        bar.style.width = '100%';
        status.textContent = '正在安装…';
        break;
      default:
        break;
    }
  };

  try {
    const onEvent = window.__keyloom.channel(onProgress);
    await invoke('updater.download_and_install', { rid: currentUpdate.rid, onEvent });
    status.textContent = '安装完成，正在重启…';
    await invoke('process.restart');
  } catch (error) {
    installing = false;
    recheckBeforeInstall = true;
    progress.hidden = true;
    status.textContent = `更新失败：${errorText(error)}`;
    install.disabled = false;
    install.textContent = '重试';
  }
}

// ---------------------------------------------------------------------------
// Start-up

function start() {
  $('form').addEventListener('submit', submitKeys);
  bindLayoutGuard();
  refuseDrops();
  $('update-install').addEventListener('click', () => installUpdate());
  $('check-update').addEventListener('click', () => checkForUpdate(true));
  $('get-key').addEventListener('click', openKeyPage);

  invoke('app.version').then(
    (version) => {
      $('version').textContent = `v${version}`;
    },
    () => {},
  );
  loadInitialState();
  checkForUpdate(false);
}

if (document.readyState === 'loading') {
  document.addEventListener('DOMContentLoaded', start);
} else {
  start();
}
