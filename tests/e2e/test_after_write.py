#!/usr/bin/env python3
"""What the real window says after a write, with the real engine: the write's
notices, a file changed since the window showed it, and the key check against
a loopback relay.

    test_after_write.py --program build/test/bin/keyloom-e2e --key-prefix sk-

Exits with status 77 (skipped) only when WebKitWebDriver, Xvfb or the X11
utilities are not installed. KEYLOOM_E2E_FRAMES_DIR keeps the success panel's
frames as PNGs.
"""
import json
import os
import sys
import unittest

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
sys.path.insert(0, os.path.join(here, "..", "http"))

import desktop  # noqa: E402
import test_window as window  # noqa: E402
from loopback_relay import Relay  # noqa: E402

setUpModule = window.setUpModule
tearDownModule = window.tearDownModule

FILE_CHANGED = "配置文件在 Keyloom 打开后被改过，已重新读取，请检查后再点一次"
RESULT_SHOWN = ("const r = document.getElementById('result');"
                "return !r.hidden && r.classList.contains('{}')")


def key(tail):
    return window.KEY_PREFIX + tail


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def config_with(**keys):
    return json.dumps({"provider": {f"lumox-{slot}": {"options": {"apiKey": k}}
                                    for slot, k in keys.items()}}) + "\n"


def save_panel(app, name):
    """The window as it is on screen, for people to look at."""
    if not window.FRAMES_DIR:
        return
    app.session.execute("document.getElementById('result').scrollIntoView({block: 'end'})")
    screen = desktop.Screen(window.DESKTOP.display)
    try:
        x, y, width, height = window.DESKTOP.geometry(app.x_window())
        window.save_frame(screen.grab(x, y, width, height), name)
    finally:
        screen.close()


class AfterAWrite(unittest.TestCase):
    def start(self, before_start=None, env=None):
        def extra(home):
            if before_start:
                before_start(home)
            return env or {}
        self.app = window.Keyloom(env_extra=extra)
        self.addCleanup(self.app.close)
        self.s = self.app.session

    def submit(self, kind):
        self.s.find("#apply").click()
        self.s.wait_for(RESULT_SHOWN.format(kind), timeout=30)

    def test_a_hard_linked_file_gets_its_notice_in_the_panel(self):
        def linked(home):
            folder = os.path.join(home, ".config", "opencode")
            os.makedirs(folder)
            with open(os.path.join(folder, "opencode.json"), "w") as f:
                f.write("{}\n")
            os.link(os.path.join(folder, "opencode.json"), os.path.join(home, "dotfiles-opencode.json"))
        self.start(linked)
        self.s.find("#key-gemini").send_keys(key("e2eLinkedKey0123456789"))
        self.submit("ok")
        notes = self.s.execute("return [...document.querySelectorAll('#result > p.result-note')]"
                               ".map((p) => p.textContent)")
        self.assertEqual(notes, ["opencode.json 还有 1 个别的名字（硬链接）：只替换了这一个，别的名字仍是旧内容"])
        self.assertEqual(read(os.path.join(self.app.home, "dotfiles-opencode.json")), "{}\n")
        save_panel(self.app, "after-write-notice.png")

    def test_a_file_changed_after_start_is_not_written_over(self):
        self.start()
        # The command line saves a Claude key while the window is open.
        claude = key("e2eClaudeFromCli0123456")
        os.makedirs(os.path.dirname(self.app.config_path), exist_ok=True)
        with open(self.app.config_path, "w") as f:
            f.write(config_with(claude=claude))
        before = read(self.app.config_path)
        gemini = key("e2eGeminiTyped01234567")
        self.s.find("#key-gemini").send_keys(gemini)
        self.submit("err")
        self.assertEqual(self.s.execute("return document.getElementById('result').textContent"),
                         FILE_CHANGED)
        self.assertEqual(read(self.app.config_path), before)
        self.assertEqual(sorted(os.listdir(os.path.dirname(self.app.config_path))), ["opencode.json"])
        # Read again: the Claude key is shown, the typed Gemini key kept.
        self.s.wait_for(f"return document.getElementById('key-claude').value === {json.dumps(claude)}")
        self.assertEqual(self.s.execute("return document.getElementById('key-gemini').value"), gemini)

        self.submit("ok")
        doc = json.loads(read(self.app.config_path))
        self.assertEqual(doc["provider"]["lumox-claude"]["options"]["apiKey"], claude)
        self.assertEqual(doc["provider"]["lumox-gemini"]["options"]["apiKey"], gemini)

        # The window's own write is no change behind its back: the next one goes through.
        self.s.execute("document.getElementById('result').hidden = true")
        openai = key("e2eOpenAiTyped01234567")
        self.s.find("#key-openai").send_keys(openai)
        self.submit("ok")
        doc = json.loads(read(self.app.config_path))
        self.assertEqual(doc["provider"]["lumox-openai"]["options"]["apiKey"], openai)

    def test_the_key_check_asks_the_relay_only_on_the_press(self):
        relay = Relay(self)
        keys = {"gemini": key("e2eGeminiRelay0123456"), "openai": key("e2eOpenAiRelay0123456"),
                "claude": key("e2eClaudeRelay0123456")}
        self.start(env={"KEYLOOM_TEST_RELAY_ORIGIN": relay.origin, "KEYLOOM_TEST_CA_FILE": relay.ca,
                        "NO_PROXY": "127.0.0.1,localhost", "no_proxy": "127.0.0.1,localhost"})
        for slot in ("gemini", "claude"):
            self.s.find(f"#key-{slot}").send_keys(keys[slot])
        self.submit("ok")
        self.assertEqual(relay.requests(), [], "the window asked the relay by itself")
        # A relay that lists every Gemini model the file names, to the right key only.
        written = json.loads(read(self.app.config_path))["provider"]["lumox-gemini"]["models"]
        relay.routes({
            "/v1beta/models": {"body": json.dumps({"models": [{"name": "models/" + m} for m in written]}),
                               "require": {"x-goog-api-key": keys["gemini"]}},
            "/v1/models": {"status": 502, "body": "upstream down"},
        })
        self.s.find("#result .key-check button").click()
        self.s.wait_for("return document.querySelector('#result .key-check button').textContent"
                        " === '再检查一次'", timeout=60)
        lines = self.s.execute("return [...document.querySelectorAll('.key-check-list li')]"
                               ".map((li) => li.textContent)")
        self.assertEqual(lines, ["Gemini Key：可用",
                                 "Claude Key：中转站出错（HTTP 502）：这不是 Key 的问题，请稍后再试"])
        for line in lines:
            self.assertNotIn(window.KEY_PREFIX + "e2e", line)
        self.assertEqual(sorted(q["path"] for q in relay.requests()), ["/v1/models", "/v1beta/models"])
        save_panel(self.app, "after-write-key-check.png")

        # A key the relay refuses, then a relay that is gone.
        relay.routes({"/v1beta/models": {"require": {"x-goog-api-key": key("someone-else")}},
                      "/v1/models": {"status": 502, "body": "upstream down"}})
        self.s.find("#result .key-check button").click()
        self.s.wait_for("return document.querySelector('.key-check-list li')?.textContent"
                        ".includes('被中转站拒绝')", timeout=60)
        save_panel(self.app, "after-write-key-refused.png")
        relay.proc.stdin.close()
        relay.proc.wait()
        self.s.find("#result .key-check button").click()
        self.s.wait_for("return document.querySelector('.key-check-list li')?.textContent"
                        " === 'Gemini Key：网络不通：连不上中转站，请检查网络连接后再试'", timeout=60)
        save_panel(self.app, "after-write-key-unreachable.png")


def main():
    def configure(args):
        window.PROGRAM, window.KEY_PREFIX = args.program, args.key_prefix

    desktop.run_tests(configure, options=[("--key-prefix", "sk-")])


if __name__ == "__main__":
    main()
