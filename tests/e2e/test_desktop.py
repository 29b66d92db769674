#!/usr/bin/env python3
"""The real window with the Linux desktop around it, under a private Xvfb
display and D-Bus session: one window per session, the close keys, the
primary selection, text drops, and a Chinese locale's fonts and input method.

    test_desktop.py --program build/test/bin/keyloom-e2e --key-prefix sk-

Exits with status 77 (reported to CTest as skipped) only when WebKitWebDriver,
Xvfb or the X11 utilities are not installed; the Chinese-locale cases skip
when the locale zh_CN.UTF-8 is not generated (scripts/install-deps.sh does it).
"""

import locale
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import desktop  # noqa: E402
import test_window  # noqa: E402
from test_window import Keyloom, wait_until  # noqa: E402

CHINESE = "zh_CN.UTF-8"

# A system whose fontconfig answers "monospace" under a Chinese locale with a
# proportional Chinese font (as the CJK font packages of some systems do). The
# user's own configuration, which WebKit's sandbox lets the web process read.
PROPORTIONAL_MONOSPACE = """<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <match target="pattern">
    <test name="lang" compare="contains"><string>zh</string></test>
    <test name="family"><string>monospace</string></test>
    <edit name="family" mode="prepend" binding="strong"><string>WenQuanYi Micro Hei</string></edit>
  </match>
</fontconfig>
"""


def setUpModule():
    test_window.DESKTOP = desktop.Desktop()


def tearDownModule():
    if test_window.DESKTOP is not None:
        test_window.DESKTOP.close()


def chinese_locale_missing():
    try:
        locale.setlocale(locale.LC_CTYPE, CHINESE)
    except locale.Error:
        return True
    finally:
        locale.setlocale(locale.LC_CTYPE, "")
    return False


class Started:
    """The program started as a user starts it, without a driver; `ready`
    once it has answered the page's load_state."""

    def __init__(self, home, env_extra=None):
        env = test_window.program_environment(home)
        env.update(env_extra or {})
        self.ready = threading.Event()
        self.lines = []
        self.process = subprocess.Popen([test_window.PROGRAM], env=env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE, text=True)
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        for line in self.process.stderr:
            self.lines.append(line)
            if line.startswith("keyloom-e2e: load_state answered"):
                self.ready.set()

    def wait(self, timeout):
        """The exit status, or None while it still runs after `timeout` seconds."""
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self._reader.join(timeout=60)
        self.process.stderr.close()


def centre_of(session, selector, window):
    """Screen coordinates of the middle of a page element."""
    wx, wy, _, _ = test_window.DESKTOP.geometry(window)
    left, top, width, height = session.execute(
        "const r = document.querySelector(arguments[0]).getBoundingClientRect();"
        "return [r.left, r.top, r.width, r.height]", selector)
    return wx + left + width / 2, wy + top + height / 2


class OneWindow(unittest.TestCase):
    """A second start brings the first window to the front and ends."""

    def setUp(self):
        self.app = Keyloom()
        self.screen = desktop.Screen(test_window.DESKTOP.display)
        self.home = tempfile.mkdtemp(prefix="keyloom-e2e-")

    def tearDown(self):
        self.screen.close()
        self.app.close()
        shutil.rmtree(self.home, ignore_errors=True)

    def test_a_second_start_raises_the_first_window_and_ends_with_status_0(self):
        first = int(self.app.x_window(), 16)
        x, y, width, height = test_window.DESKTOP.geometry(self.app.x_window())
        # Another program's window over it, with the keyboard focus.
        cover = self.screen.cover(x - 10, y - 10, width + 20, height + 20)
        stack = self.screen.stacking()
        self.assertLess(stack.index(first), stack.index(cover))

        second = Started(self.home)
        try:
            status = second.wait(timeout=60)
        finally:
            second.close()
        self.assertEqual(status, 0, "the second start did not end (status None) or failed:\n"
                         + "".join(second.lines[-20:]))
        self.assertEqual(test_window.DESKTOP.window_ids("Keyloom"), [self.app.x_window()])
        wait_until(lambda: (lambda s: s.index(first) > s.index(cover))(self.screen.stacking()),
                   20, "the first window to be raised over the other one")
        wait_until(lambda: self.screen.focus() == first, 20, "the first window to take the focus")
        # It is the same program, still answering its page.
        self.assertIn("ok", self.app.invoke("load_state"))

    def test_without_a_session_bus_a_start_opens_its_own_window(self):
        # Nothing to ask the first start with: the program runs as it would alone.
        second = Started(self.home, {"DBUS_SESSION_BUS_ADDRESS": "unix:path=/nonexistent/bus"})
        try:
            self.assertTrue(second.ready.wait(120), "".join(second.lines[-20:]))
            wait_until(lambda: len(test_window.DESKTOP.window_ids("Keyloom")) == 2, 30,
                       "a window of its own")
        finally:
            second.close()


class CloseKeys(unittest.TestCase):
    """Ctrl+W and Ctrl+Q close the window, as in other GTK programs, also
    while a key field has the focus; the program ends in order."""

    def test_ctrl_w_and_ctrl_q_close_the_window(self):
        for chord in ("Control_L+w", "Control_L+q"):
            with self.subTest(chord=chord):
                home = tempfile.mkdtemp(prefix="keyloom-e2e-")
                program = Started(home)
                try:
                    self.assertTrue(program.ready.wait(120), "the page never had its state answered")
                    window = wait_until(lambda: test_window.DESKTOP.window_id("Keyloom"), 30,
                                        "the window")
                    wx, wy, width, _ = test_window.DESKTOP.geometry(window)
                    # Into the first key field (the page focuses it too).
                    test_window.DESKTOP.click(wx + width // 2, wy + 110)
                    time.sleep(0.5)
                    test_window.DESKTOP.press_keys(chord)
                    status = program.wait(timeout=60)
                    self.assertEqual(status, 0, f"{chord}: the program did not end (None) or failed:"
                                     + "".join(program.lines[-20:]))
                finally:
                    program.close()
                    shutil.rmtree(home, ignore_errors=True)


def primary_selection():
    """The text of the display's primary selection ('' when nobody holds it)."""
    out = subprocess.run(["xclip", "-o", "-selection", "primary"],
                         env=test_window.DESKTOP.environment(), capture_output=True, timeout=10)
    return out.stdout.decode("utf-8", "replace") if out.returncode == 0 else ""


@unittest.skipIf(shutil.which("xclip") is None, "xclip is not installed")
class PrimarySelection(unittest.TestCase):
    """What selecting a key gives the middle click in other programs."""

    def setUp(self):
        self.app = Keyloom()
        self.s = self.app.session

    def tearDown(self):
        self.app.close()

    def select_typed_key(self, selector, shown):
        x, y = centre_of(self.s, selector, self.app.x_window())
        test_window.DESKTOP.click(x, y)
        self.s.wait_for("return document.activeElement.id === arguments[0]", selector[1:])
        if shown:
            self.s.execute("document.querySelector(arguments[0]).type = 'text'", selector)
        test_window.DESKTOP.press_keys("s", "k", "minus", "a", "b", "c", "Control_L+a")
        self.s.wait_for("const f = document.querySelector(arguments[0]);"
                        "return f.value === 'sk-abc' && f.selectionStart === 0 && f.selectionEnd === 6",
                        selector)

    def test_a_masked_key_puts_no_bullets_into_it(self):
        self.select_typed_key("#key-gemini", shown=False)
        wait_until(lambda: "\u2022" not in primary_selection(), 10,
                   lambda: f"the masked key to leave the primary selection: {primary_selection()!r}")
        time.sleep(0.5)
        self.assertNotIn("\u2022", primary_selection())

    def test_a_shown_key_is_selected_as_text(self):
        # The same selection, unmasked: the primary selection itself works.
        self.select_typed_key("#key-openai", shown=True)
        wait_until(lambda: primary_selection() == "sk-abc", 10, "the shown key as the selection")


class TextDrops(unittest.TestCase):
    """A key dragged as text lands in the key field it is dropped on, through
    the window's own drag and drop (the page's test covers files)."""

    def setUp(self):
        self.app = Keyloom()
        self.s = self.app.session

    def tearDown(self):
        self.app.close()

    def test_selected_text_dragged_onto_a_key_field_lands_there(self):
        key = test_window.KEY_PREFIX + "dragged0123456789"
        self.s.execute("const f = document.getElementById('key-gemini'); f.type = 'text';"
                       "f.value = arguments[0]; f.focus(); f.select();", key)
        window = self.app.x_window()
        (x, y), target = centre_of(self.s, "#key-gemini", window), centre_of(self.s, "#key-claude", window)
        # From the selected text (left of the field's middle) to the other field.
        test_window.DESKTOP.drag((x - 40, y), target)
        self.s.wait_for("return document.getElementById('key-claude').value === arguments[0]", key)


@unittest.skipIf(chinese_locale_missing(), f"the locale {CHINESE} is not generated")
class ChineseLocale(unittest.TestCase):
    """Under zh_CN.UTF-8, with no input-method framework running."""

    @classmethod
    def setUpClass(cls):
        def chinese(home):
            # Empty counts as unset for GTK: no module named, no XIM server.
            return {"LC_ALL": CHINESE, "LANG": CHINESE, "GTK_IM_MODULE": "", "XMODIFIERS": ""}

        cls.app = Keyloom(files={".config/fontconfig/fonts.conf": PROPORTIONAL_MONOSPACE},
                          env_extra=chinese)
        cls.s = cls.app.session

    @classmethod
    def tearDownClass(cls):
        cls.app.close()

    def test_keys_and_the_path_are_in_a_monospace_font(self):
        for selector in ("#key-gemini", "#note code"):
            with self.subTest(selector=selector):
                widths = self.s.execute(
                    "const span = document.createElement('span');"
                    "span.style.font = getComputedStyle(document.querySelector(arguments[0])).font;"
                    "span.style.whiteSpace = 'pre'; document.body.append(span);"
                    "const width = (text) => { span.textContent = text;"
                    " return span.getBoundingClientRect().width; };"
                    "const out = [width('iiiiiiiiii'), width('MMMMMMMMMM')]; span.remove(); return out;",
                    selector)
                self.assertGreater(widths[0], 0)
                self.assertAlmostEqual(widths[0], widths[1], delta=0.5, msg=str(widths))

    def test_typing_into_a_focused_key_field_repaints_it(self):
        window = self.app.x_window()
        x, y = centre_of(self.s, "#key-openai", window)
        test_window.DESKTOP.click(x, y)
        self.s.wait_for("return document.activeElement.id === 'key-openai'")
        screen = desktop.Screen(test_window.DESKTOP.display)
        try:
            wx, wy, ww, wh = test_window.DESKTOP.geometry(window)
            before = screen.grab(wx, wy, ww, wh)
            test_window.DESKTOP.press_keys("s", "k", "minus", "a", "b", "c")
            self.s.wait_for("return document.getElementById('key-openai').value === 'sk-abc'")
            # The page has the text; the window must show it too.
            wait_until(lambda: screen.grab(wx, wy, ww, wh).rgb != before.rgb, 10,
                       "the window to repaint the typed text")
        finally:
            screen.close()


def main():
    def configure(args):
        test_window.PROGRAM, test_window.KEY_PREFIX = args.program, args.key_prefix

    desktop.run_tests(configure, options=[("--key-prefix", "sk-")])


if __name__ == "__main__":
    main()
