#!/usr/bin/env python3
"""End-to-end tests of Keyloom's real window: the test build of the program runs
under a private Xvfb display, driven through WebKitGTK's WebDriver.

    test_window.py --program build/test/bin/keyloom-e2e --key-prefix sk-

Exits with status 77 (reported to CTest as skipped) only when WebKitWebDriver,
Xvfb or the X11 utilities are not installed.
"""

import base64
import hashlib
import json
import os
import shutil
import socket
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import desktop  # noqa: E402
import webdriver  # noqa: E402

APP_URL = "keyloom://app/index.html"

# Filled from the command line in main().
PROGRAM = None
KEY_PREFIX = "sk-"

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


class Keyloom:
    """One run of the program with a home folder of its own, driven by one session."""

    def __init__(self, files=None):
        self.home = tempfile.mkdtemp(prefix="keyloom-e2e-")
        env = webdriver.environment_for(self.home, DESKTOP.environment())
        # The page's silent update check at start must fail at once and stay local.
        env["KEYLOOM_TEST_UPDATE_ENDPOINTS"] = f"https://127.0.0.1:{closed_port()}/latest.json"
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
        if getattr(self, "session", None) is not None:
            self.session.close()
        self.driver.close()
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
        self.assertEqual(self.app.invoke("app.version"), {"ok": "0.1.5"})
        self.s.wait_for("return document.getElementById('version').textContent === 'v0.1.5'")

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

    def test_navigation_to_another_origin_is_refused(self):
        self.s.execute("window.__stillHere = 'yes'")
        # A refused navigation never completes, so the driver gives up on it
        # after the page-load limit; then the old document must still be there.
        self.s._call("POST", "/timeouts", {"pageLoad": 2000})
        for target in ("keyloom://elsewhere/index.html", f"https://127.0.0.1:{closed_port()}/",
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
        # Enter in the field submits the form. (A click on the button would
        # first blur the field, whose hint then moves the button down.)
        self.s.find("#key-claude").send_keys("not-a-key" + webdriver.ENTER)
        self.s.wait_for("const r = document.getElementById('result');"
                        "return !r.hidden && r.classList.contains('err')")
        text = self.s.execute("return document.getElementById('result').textContent")
        self.assertEqual(text, f"Claude Key 格式不对：请粘贴以 {KEY_PREFIX} 开头的完整 Key")
        self.assertFalse(os.path.exists(self.app.config_path))


def main():
    def configure(args):
        global PROGRAM, KEY_PREFIX
        PROGRAM, KEY_PREFIX = args.program, args.key_prefix

    desktop.run_tests(configure, options=[("--key-prefix", "sk-")])

if __name__ == "__main__":
    main()
