#!/usr/bin/env python3
"""End-to-end tests of Keyloom's real window: the test build of the program runs
under a private Xvfb display, driven through WebKitGTK's WebDriver.

    test_window.py --program build/test/bin/keyloom-e2e --key-prefix sk- --version 0.1.5

Exits with status 77 (reported to CTest as skipped) only when WebKitWebDriver,
Xvfb or the X11 utilities are not installed.
"""

import base64
import hashlib
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import desktop  # noqa: E402
import webdriver  # noqa: E402

APP_URL = "keyloom://app/index.html"

# Filled from the command line in main().
PROGRAM = None
KEY_PREFIX = "sk-"
VERSION = None  # the build's version (--version)
SLOW_SYNC = None  # the LD_PRELOAD library that slows fsync down

# The page's background (--bg) in the light and the dark scheme.
BACKGROUNDS = {"light": (0xf5, 0xf6, 0xfa), "dark": (0x0f, 0x12, 0x18)}
# Where a run may keep the frames it captured, for people to look at.
FRAMES_DIR = os.environ.get("KEYLOOM_E2E_FRAMES_DIR")

DESKTOP = None


def setUpModule():
    global DESKTOP
    DESKTOP = desktop.Desktop()


def tearDownModule():
    if DESKTOP is not None:
        DESKTOP.close()


def closed_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def program_environment(home):
    env = webdriver.environment_for(home, DESKTOP.environment())
    # The page's silent update check at start must fail at once and stay local.
    env["KEYLOOM_TEST_UPDATE_ENDPOINTS"] = f"https://127.0.0.1:{closed_port()}/latest.json"
    return env


def process_running(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def end_process(pid, grace=60):
    """Waits for a program that was asked to end; kills it if it has not
    ended within `grace` seconds (a loaded machine can take that long)."""
    deadline = time.monotonic() + grace
    while process_running(pid) and time.monotonic() < deadline:
        time.sleep(0.1)
    if process_running(pid):
        os.kill(pid, signal.SIGKILL)
        while process_running(pid):
            time.sleep(0.1)


def save_frame(frame, name):
    if FRAMES_DIR:
        os.makedirs(FRAMES_DIR, exist_ok=True)
        frame.save_png(os.path.join(FRAMES_DIR, name))


class Keyloom:
    """One run of the program with a home folder of its own, driven by one session."""

    def __init__(self, files=None, env_extra=None):
        self.home = tempfile.mkdtemp(prefix="keyloom-e2e-")
        env = program_environment(self.home)
        env.update((env_extra or (lambda home: {}))(self.home))
        for rel, text in (files or {}).items():
            path = os.path.join(self.home, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        self.driver = webdriver.Driver(env=env, log_path=os.path.join(self.home, "driver.log"))
        try:
            self.session = self.driver.new_session(PROGRAM)
            self.session.set_script_timeout(30)
            # The page has started once it has asked load_state and drawn the slots.
            self.session.wait_for("return document.querySelectorAll('#slots .key').length === 3")
        except BaseException:
            self.close()
            raise

    @property
    def config_path(self):
        return os.path.join(self.home, ".config", "opencode", "opencode.json")

    def invoke(self, command, args=None):
        """Calls the bridge from the page: {"ok": result} or {"err": message}."""
        return self.session.await_promise(
            f"window.__keyloom.invoke({json.dumps(command)}, {json.dumps(args or {})})")

    def x_window(self):
        window = DESKTOP.window_id("Keyloom")
        if window is None:
            raise AssertionError("no X window named Keyloom")
        return window

    def close(self):
        # The program is the driver's child: once the driver has gone it would
        # live on unseen, its window where the next test's window opens.
        window = DESKTOP.window_id("Keyloom")
        pid = DESKTOP.window_pid(window) if window is not None else None
        if getattr(self, "session", None) is not None:
            self.session.close()
        self.driver.close()
        if pid is not None:
            end_process(pid)
        shutil.rmtree(self.home, ignore_errors=True)


class StartedWindow(unittest.TestCase):
    """What the window shows and allows right after start, with no configuration file."""

    @classmethod
    def setUpClass(cls):
        cls.app = Keyloom()
        cls.s = cls.app.session

    @classmethod
    def tearDownClass(cls):
        cls.app.close()

    def test_window_opens_centred_at_its_start_size(self):
        x, y, width, height = DESKTOP.geometry(self.app.x_window())
        self.assertEqual((width, height), (540, 640))
        # Centred on the screen; a pixel of rounding either way is fine.
        self.assertAlmostEqual(x, (desktop.SCREEN_WIDTH - 540) // 2, delta=1)
        self.assertAlmostEqual(y, (desktop.SCREEN_HEIGHT - 640) // 2, delta=1)

    def test_window_class_is_the_desktop_files_name(self):
        # com.lumox.keyloom.desktop: the dock shows its icon for this window.
        self.assertEqual(DESKTOP.wm_class(self.app.x_window()),
                         ("com.lumox.keyloom", "com.lumox.keyloom"))

    def test_title_and_version(self):
        self.assertEqual(self.s.title, "Keyloom")
        self.assertEqual(self.s.url, APP_URL)
        self.assertEqual(self.app.invoke("app.version"), {"ok": VERSION})
        self.s.wait_for(f"return document.getElementById('version').textContent === 'v{VERSION}'")

    def test_slots_show_their_model_counts(self):
        counts = self.s.execute(
            "return [...document.querySelectorAll('#slots .key')].map(b => "
            "[b.querySelector('input').id, b.querySelector('.key-models').textContent])")
        self.assertEqual(counts, [["key-gemini", "8 个模型"], ["key-openai", "9 个模型"],
                                  ["key-claude", "2 个模型"]])

    def test_served_page_carries_the_policy_with_the_script_hash(self):
        # The bytes of the page script as the shell serves them.
        served = self.s.await_promise(
            "fetch(document.querySelector('script[src]').src).then(r => r.arrayBuffer())"
            ".then(b => { let s = ''; for (const c of new Uint8Array(b)) s += String.fromCharCode(c);"
            " return btoa(s); })")
        self.assertIn("ok", served, served)
        script = base64.b64decode(served["ok"])
        self.assertGreater(len(script), 1000)
        digest = "'sha256-" + base64.b64encode(hashlib.sha256(script).digest()).decode() + "'"

        # An inline script added to the page is refused; the refusal reports the
        # policy in force, which must be the shell's, with that hash.
        report = self.s.execute_async(
            "const done = arguments[arguments.length - 1];"
            "document.addEventListener('securitypolicyviolation', e => done({"
            " policy: e.originalPolicy, directive: e.effectiveDirective,"
            " ran: window.__inlineRan === true}), {once: true});"
            "const s = document.createElement('script');"
            "s.textContent = 'window.__inlineRan = true;';"
            "document.head.appendChild(s);")
        self.assertFalse(report["ran"], "an inline script ran under the page's policy")
        self.assertIn(report["directive"], ("script-src", "script-src-elem"))
        directives = dict(d.strip().split(" ", 1) for d in report["policy"].split(";") if d.strip())
        self.assertEqual(directives["script-src"], "'self' " + digest)
        self.assertEqual(directives["default-src"], "'self'")
        self.assertEqual(directives["style-src"], "'self' 'unsafe-inline'")
        self.assertEqual(directives["img-src"], "'self' data:")
        for name in ("base-uri", "object-src", "form-action", "frame-ancestors"):
            self.assertEqual(directives[name], "'none'", name)
        self.assertTrue(directives["connect-src"].startswith("'self' ipc:"), directives)
        names = [d.strip().split(" ", 1)[0] for d in report["policy"].split(";") if d.strip()]
        self.assertEqual(names, ["default-src", "script-src", "style-src", "img-src", "connect-src",
                                 "base-uri", "object-src", "form-action", "frame-ancestors"])

    def test_operations_outside_the_grant_are_refused(self):
        for command, args in (("process.exit", {"code": 0}),
                              ("opener.open_path", {"path": self.app.home})):
            with self.subTest(command=command):
                answer = self.app.invoke(command, args)
                self.assertIn("err", answer)
                self.assertIsInstance(answer["err"], str)
                self.assertIn("not allowed", answer["err"])
        # The refused exit did not end the program: the bridge still answers.
        self.assertIn("ok", self.app.invoke("load_state"))
        unknown = self.app.invoke("no_such_command")
        self.assertIsInstance(unknown.get("err"), str)
        self.assertIn("not found", unknown["err"])

    def test_release_notes_keep_clear_of_the_scroll_indicator(self):
        # The web view's scroll indicator lies over the notes' right edge
        # (an overlay, no room of its own): the text must stop short of it.
        seen = self.s.execute(
            "const u = document.getElementById('update'), n = document.getElementById('update-notes');"
            "u.hidden = false; n.hidden = false;"
            "n.textContent = Array.from({length: 12}, () => '修复了启动时的一些问题，并改进了下载进度的显示'.repeat(3)).join('\\n');"
            "const range = document.createRange(); range.selectNodeContents(n);"
            "const right = Math.max(...[...range.getClientRects()].map((r) => r.right));"
            "const box = n.getBoundingClientRect();"
            "const out = {scrolls: n.scrollHeight > n.clientHeight,"
            " clear: box.right - (n.offsetWidth - n.clientWidth) - right};"
            "u.hidden = true; n.textContent = ''; return out;")
        self.assertTrue(seen["scrolls"], seen)
        self.assertGreaterEqual(seen["clear"], 8, seen)

    def test_opening_a_url_outside_the_relay_is_refused(self):
        url = "https://example.com/keys"
        self.assertEqual(self.app.invoke("opener.open_url", {"url": url}),
                         {"err": f"Not allowed to open url {url}"})

    def test_no_new_window_opens(self):
        opened = self.s.execute(f"return window.open({json.dumps(APP_URL)}) === null")
        self.assertTrue(opened)
        self.assertEqual(len(self.s.window_handles()), 1)

    def test_foreign_frame_cannot_reach_the_bridge(self):
        # A frame with an origin of its own (sandboxed: opaque origin). The
        # page's policy keeps page scripts out of it; WebDriver can still run
        # script there, which stands for whatever might get in.
        self.s.execute(
            "const f = document.createElement('iframe');"
            "f.id = 'foreign'; f.setAttribute('sandbox', 'allow-scripts');"
            "document.body.appendChild(f);")
        try:
            frame = self.s.find("#foreign")
            self.s._call("POST", "/frame", {"id": frame.as_arg()})
            seen = self.s.execute(
                "return {origin: self.origin, bridge: typeof window.__keyloom,"
                " handler: !!(window.webkit && window.webkit.messageHandlers &&"
                " window.webkit.messageHandlers.keyloom)};")
            self.assertEqual(seen["origin"], "null")
            self.assertEqual(seen["bridge"], "undefined")
            if seen["handler"]:
                # The message channel is visible to every frame of the view; the
                # shell must not serve a request that comes from this one.
                answer = self.s.await_promise(
                    "window.webkit.messageHandlers.keyloom.postMessage("
                    "JSON.stringify({command: 'load_state', args: {}}))"
                    ".then(t => JSON.parse(t)).then(r => { if (r.ok) return r.value;"
                    " throw r.error; })")
                self.assertIn("err", answer, "the bridge served load_state (saved keys "
                              "included) to a frame of another origin")
        finally:
            self.s._call("POST", "/frame/parent", {})
            self.s.execute("document.getElementById('foreign').remove()")

    def test_navigation_away_from_the_start_page_is_refused(self):
        self.s.execute("window.__stillHere = 'yes'")
        # A refused navigation never completes, so the driver gives up on it
        # after the page-load limit; then the old document must still be there.
        self.s._call("POST", "/timeouts", {"pageLoad": 2000})
        # The app's own origin holds no other page: another address there would
        # leave a window without its form.
        for target in ("keyloom://elsewhere/index.html", "keyloom://app/other.html",
                       "keyloom://app/assets/app.js", "keyloom://app/index.html?again",
                       f"https://127.0.0.1:{closed_port()}/",
                       "data:text/html,<title>foreign</title>"):
            with self.subTest(target=target):
                try:
                    self.s.navigate(target)
                except webdriver.WebDriverError:
                    pass  # the driver reports the refused load; what matters is below
                self.assertEqual(self.s.url, APP_URL)
                self.assertEqual(self.s.execute("return window.__stillHere"), "yes")
                self.assertEqual(self.s.title, "Keyloom")


class WindowSize(unittest.TestCase):
    """The window keeps its minimum size and grows without limit."""

    @classmethod
    def setUpClass(cls):
        cls.app = Keyloom()
        cls.window = cls.app.x_window()

    @classmethod
    def tearDownClass(cls):
        cls.app.close()

    def test_minimum_size_is_set_and_kept(self):
        hints = DESKTOP.size_hints(self.window)
        self.assertEqual(hints.get("minimum"), (460, 540), hints)
        self.assertNotIn("maximum", hints, hints)

        # Asked through the program's own window (WebDriver's Set Window Rect),
        # a smaller size stops at the minimum ...
        rect = self.app.session._call("POST", "/window/rect", {"width": 300, "height": 300})
        self.assertEqual((rect["width"], rect["height"]), (460, 540))
        self.assertEqual(DESKTOP.geometry(self.window)[2:], (460, 540))
        # ... and a larger one is taken as asked.
        rect = self.app.session._call("POST", "/window/rect", {"width": 1200, "height": 1000})
        self.assertEqual((rect["width"], rect["height"]), (1200, 1000))
        self.assertEqual(DESKTOP.geometry(self.window)[2:], (1200, 1000))


class WritingTheConfiguration(unittest.TestCase):
    """A key typed into the window reaches the file."""

    def setUp(self):
        self.app = Keyloom()
        self.s = self.app.session

    def tearDown(self):
        self.app.close()

    def test_one_key_writes_the_file_and_reports_the_default_model(self):
        self.assertFalse(os.path.exists(self.app.config_path))
        key = KEY_PREFIX + "e2eTestKey0123456789"
        self.s.find("#key-gemini").send_keys(key)
        self.s.find("#apply").click()
        self.s.wait_for("const r = document.getElementById('result');"
                        "return !r.hidden && r.classList.contains('ok')")
        first = self.s.execute("return document.querySelector('#result p').textContent")
        self.assertEqual(first, "配置完成，默认模型 Gemini 4 Hydrogen。")

        with open(self.app.config_path, encoding="utf-8") as f:
            doc = json.load(f)
        self.assertEqual(doc["model"], "lumox-gemini/gemini-4-hydrogen")
        self.assertEqual(doc["provider"]["lumox-gemini"]["options"]["apiKey"], key)
        self.assertNotEqual(doc["provider"]["lumox-openai"]["options"]["apiKey"], key)
        # The page now marks the slot as saved, from its own copy of the state.
        self.assertTrue(self.s.execute(
            "return !document.querySelector('#key-gemini').closest('.key')"
            ".querySelector('.key-saved').hidden"))

    def test_a_malformed_key_writes_nothing(self):
        # By Enter in the field, and by a click on the button straight from the
        # field: leaving it must not move the button before the click lands.
        field = self.s.find("#key-claude")
        for name, submit in (("Enter", lambda: field.send_keys(webdriver.ENTER)),
                             ("click", lambda: self.s.find("#apply").click())):
            with self.subTest(submit=name):
                self.s.execute("const r = document.getElementById('result');"
                               "r.hidden = true; r.className = 'result';")
                field.clear()
                field.send_keys("not-a-key")
                submit()
                self.s.wait_for("const r = document.getElementById('result');"
                                "return !r.hidden && r.classList.contains('err')")
                text = self.s.execute("return document.getElementById('result').textContent")
                self.assertEqual(text, f"Claude Key 格式不对：请粘贴以 {KEY_PREFIX} 开头的完整 Key")
                self.assertEqual(self.s.execute("return document.activeElement.id"), "key-claude")
        self.assertFalse(os.path.exists(self.app.config_path))

    def test_a_click_from_a_malformed_field_lands_on_the_eye_below(self):
        self.s.find("#key-gemini").send_keys("not-a-key")
        # The press blurs the field, whose hint would push the eye away before the release.
        self.s.find("#key-openai + .eye").click()
        self.assertEqual(self.s.execute("return document.getElementById('key-openai').type"), "text")
        self.s.wait_for("return !document.querySelector('#key-gemini').closest('.key')"
                        ".querySelector('.key-hint').hidden")


class ContextMenu(unittest.TestCase):
    """The web view's own menu offers Back, Forward, Stop and Reload, and a
    reload loses the typed keys: only a text field gets a menu, with its
    editing entries."""

    def setUp(self):
        self.app = Keyloom()
        self.s = self.app.session
        self.s.execute("window.__menus = 0;"
                       "document.addEventListener('contextmenu', () => { window.__menus += 1; });")

    def tearDown(self):
        self.dismiss()
        self.app.close()

    def right_click(self, selector):
        x, y, _, _ = DESKTOP.geometry(self.app.x_window())
        left, top = self.s.execute(
            "const r = document.querySelector(arguments[0]).getBoundingClientRect();"
            "return [r.left + r.width / 2, r.top + r.height / 2]", selector)
        DESKTOP.click(x + left, y + top, button=3)

    def dismiss(self):
        if DESKTOP.popup_windows():
            DESKTOP.click(2, 2)  # outside the window: closes an open menu
            wait_until(lambda: not DESKTOP.popup_windows(), 10, "the menu to close")

    def test_only_a_text_field_opens_a_menu(self):
        self.right_click("#key-gemini")
        wait_until(DESKTOP.popup_windows, 10, "the text field's menu")
        self.dismiss()
        for selector in (".sub", "#apply", "#note"):
            with self.subTest(selector=selector):
                seen = self.s.execute("return window.__menus")
                self.right_click(selector)
                # The page has had the event; the menu would be asked for right after it.
                self.s.wait_for("return window.__menus > arguments[0]", seen)
                time.sleep(0.5)
                self.assertEqual(DESKTOP.popup_windows(), [], f"a menu opened over {selector}")
                self.dismiss()


def children(pid):
    """{pid: state letter} of the processes whose parent is `pid`, read from /proc."""
    found = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat") as f:
                stat = f.read()
        except OSError:
            continue  # ended while we looked
        # The command name is in parentheses and may hold blanks; the fields follow it.
        fields = stat[stat.rindex(")") + 2:].split()
        if int(fields[1]) == pid:
            found[int(name)] = fields[0]
    return found


def wait_until(condition, timeout, what):
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"waited {timeout} s in vain for {what() if callable(what) else what}")
        time.sleep(0.1)


class Restarting(unittest.TestCase):
    """process.restart starts the program anew in the same process, and the web
    view's helper processes of the first start are reaped, not left defunct."""

    def setUp(self):
        self.app = Keyloom()
        self.program = None

    def tearDown(self):
        # The driver lost the program at the restart; end what it started.
        if self.program is not None:
            try:
                os.kill(self.program, signal.SIGTERM)
            except ProcessLookupError:
                pass
        self.app.close()

    def test_restart_leaves_no_defunct_helpers(self):
        driver_children = children(self.app.driver.process.pid)
        programs = [pid for pid in driver_children
                    if os.path.realpath(f"/proc/{pid}/exe") == os.path.realpath(PROGRAM)]
        self.assertEqual(len(programs), 1, driver_children)
        self.program = programs[0]
        first = wait_until(lambda: children(self.program), 30, "the web view's helpers")

        # The call never answers (the program is replaced first), so it is made
        # after this script has returned.
        self.app.session.execute(
            "setTimeout(() => window.__keyloom.invoke('process.restart'), 200); return true")
        # Every helper of the first start goes away entirely (a zombie keeps its entry).
        wait_until(lambda: not any(os.path.exists(f"/proc/{pid}") for pid in first), 60,
                   lambda: f"the first start's helpers {sorted(first)} to be reaped: "
                   f"{children(self.program)}")
        self.assertTrue(os.path.exists(f"/proc/{self.program}"), "the program ended at the restart")
        # The new start has a window and helpers of its own, none of them defunct.
        wait_until(lambda: DESKTOP.window_id("Keyloom"), 60, "the window of the new start")
        now = wait_until(lambda: children(self.program), 30, "the new start's helpers")
        self.assertNotIn("Z", now.values(), now)


class StartAndClose(unittest.TestCase):
    """The program started as a user starts it, without a driver: what its
    window shows from the first frame, and an orderly end when it is closed
    (which, in the sanitizer build, includes the leak check)."""

    def run_once(self, scheme, env_extra):
        home = tempfile.mkdtemp(prefix="keyloom-e2e-")
        screen = desktop.Screen(DESKTOP.display)
        program = None
        reader = None
        try:
            env = program_environment(home)
            env.update(env_extra)
            # A leak report must name what allocated: the fast unwinder stops at
            # the first library built without frame pointers (GLib's g_malloc).
            options = os.environ.get("ASAN_OPTIONS", "")
            env["ASAN_OPTIONS"] = (options + ":" if options else "") + "fast_unwind_on_malloc=0"
            width, height = 540, 640
            x = (desktop.SCREEN_WIDTH - width) // 2
            y = (desktop.SCREEN_HEIGHT - height) // 2
            # The last program's window may still be on screen here for a while
            # after that program has ended (seen 6 ms into a dark start under
            # load: the light page); a frame of it is not this start's.
            wait_until(lambda: set(screen.grab(x, y, width, height).colours()) == {(0, 0, 0)},
                       60, "the screen to be clear of the last window")
            program = subprocess.Popen([PROGRAM], env=env, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.PIPE, text=True)
            lines = []
            answered = []  # when the program said it had answered load_state

            def read_errors():
                for line in program.stderr:
                    lines.append(line)
                    if line.startswith("keyloom-e2e: load_state answered") and not answered:
                        answered.append(time.monotonic())

            reader = threading.Thread(target=read_errors, daemon=True)
            reader.start()
            frames = []
            started = time.monotonic()
            # Every frame from the start until the form has been filled: the
            # program's answer to load_state, then a second for the page to
            # draw it (however long a loaded machine takes to get there).
            while not answered or time.monotonic() - answered[0] < 1.0:
                if time.monotonic() - started > 120:
                    raise AssertionError(f"{scheme}: the page never had its state answered")
                frame = screen.grab(x, y, width, height)
                if not frames or frame.rgb != frames[-1][1].rgb:
                    frames.append((time.monotonic() - started, frame))
            shown = [(t, f) for t, f in frames if set(f.colours()) != {(0, 0, 0)}]
            self.assertTrue(shown, "the window never showed")
            for index, (t, frame) in enumerate(shown):
                save_frame(frame, f"start-{scheme}-{index:02d}-{int(t * 1000):04d}ms.png")
            background = BACKGROUNDS[scheme]
            for t, frame in shown:
                # The page's margin and the room under the card are page
                # background in every state: no toolkit grey, no white.
                for px, py in ((4, 4), (width // 2, height - 60)):
                    self.assertEqual(frame.pixel(px, py), background,
                                     f"{scheme}: at {t:.3f} s the window showed {frame.pixel(px, py)}"
                                     f" at ({px}, {py})")

            window = wait_until(lambda: DESKTOP.window_id("Keyloom"), 10, "the window")
            screen.request_close(window)
            try:
                status = program.wait(timeout=60)
            except subprocess.TimeoutExpired:
                program.kill()
                raise AssertionError("closing the window did not end the program")
            # The web view's helpers hold the pipe too, until they have ended.
            reader.join(timeout=60)
            errors = "".join(lines)
            leak = errors.find("LeakSanitizer")
            self.assertEqual(leak, -1, errors[leak:leak + 20000])
            self.assertEqual(status, 0, errors[-4000:])
        finally:
            if program is not None and program.poll() is None:
                program.kill()
                program.wait()
            if reader is not None:
                reader.join(timeout=60)
            if program is not None:
                program.stderr.close()
            screen.close()
            shutil.rmtree(home, ignore_errors=True)

    def test_light_and_dark_start_in_the_page_background_and_close_in_order(self):
        for scheme, env_extra in (("light", {}), ("dark", {"GTK_THEME": "Adwaita:dark"})):
            with self.subTest(scheme=scheme):
                self.run_once(scheme, env_extra)


class SlowDisk(unittest.TestCase):
    """With fsync slowed down, the window waits for the write on its own
    thread; what it shows meanwhile must be the busy state."""

    def setUp(self):
        if SLOW_SYNC is None:
            self.skipTest("no --slow-sync library given")

        def slow(home):
            self.mark = os.path.join(home, "sync-started")
            env = {"LD_PRELOAD": SLOW_SYNC,
                   "KEYLOOM_TEST_SLOW_SYNC_DIR": os.path.join(home, ".config", "opencode"),
                   "KEYLOOM_TEST_SLOW_SYNC_MS": "3000",
                   "KEYLOOM_TEST_SLOW_SYNC_MARK": self.mark}
            # The library comes before the sanitizer runtime in the load order.
            options = os.environ.get("ASAN_OPTIONS", "")
            env["ASAN_OPTIONS"] = (options + ":" if options else "") + "verify_asan_link_order=0"
            return env

        self.app = Keyloom(env_extra=slow)
        self.s = self.app.session
        self.screen = desktop.Screen(DESKTOP.display)

    def tearDown(self):
        if hasattr(self, "screen"):
            self.screen.close()
        if hasattr(self, "app"):
            self.app.close()

    def button_on_screen(self):
        wx, wy, _, _ = DESKTOP.geometry(self.app.x_window())
        left, top, width, height = self.s.execute(
            "const r = document.getElementById('apply').getBoundingClientRect();"
            "return [Math.round(r.left), Math.round(r.top), Math.round(r.width),"
            " Math.round(r.height)]")
        return wx + left, wy + top, width, height

    def test_the_busy_state_is_on_screen_during_the_write(self):
        self.s.find("#key-gemini").send_keys(KEY_PREFIX + "slowDiskKey0123456789")
        x, y, width, height = self.button_on_screen()
        wx, wy, ww, wh = DESKTOP.geometry(self.app.x_window())
        ready = self.screen.grab(x, y, width, height)

        DESKTOP.click(x + width // 2, y + height // 2)
        wait_until(lambda: os.path.exists(self.mark), 20, "the write to reach fsync")
        # The program's thread now waits in fsync for three seconds.
        time.sleep(0.5)
        during = self.screen.grab(x, y, width, height)
        save_frame(self.screen.grab(wx, wy, ww, wh), "slow-write-during.png")
        self.assertFalse(os.path.exists(self.app.config_path), "the write had already ended")

        self.s.wait_for("const r = document.getElementById('result');"
                        "return !r.hidden && r.classList.contains('ok')", timeout=30)
        save_frame(self.screen.grab(wx, wy, ww, wh), "slow-write-after.png")
        # The busy state drawn on purpose, the pointer away, to compare with.
        DESKTOP.move(2, 2)
        self.s.execute_async(
            "const done = arguments[arguments.length - 1];"
            "const b = document.getElementById('apply'); b.disabled = true;"
            "b.textContent = '正在写入…';"
            "requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 100)));")
        busy = self.screen.grab(x, y, width, height)
        self.assertNotEqual(busy.rgb, ready.rgb)
        self.assertEqual(during.rgb, busy.rgb,
                         "during the write the button did not show its busy state")


def main():
    def configure(args):
        global PROGRAM, KEY_PREFIX, SLOW_SYNC, VERSION
        PROGRAM, KEY_PREFIX, VERSION = args.program, args.key_prefix, args.version
        SLOW_SYNC = os.path.abspath(args.slow_sync) if args.slow_sync else None

    desktop.run_tests(configure, options=[("--key-prefix", "sk-"), ("--slow-sync", None),
                                          ("--version", None)])

if __name__ == "__main__":
    main()
