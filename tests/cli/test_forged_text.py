#!/usr/bin/env python3
"""Text from someone else's configuration file, rendered by a terminal emulator.

A cloned repository's opencode.json can hold control characters that move the
cursor and erase lines. The warning that a relay provider's baseURL points at
another host must still be on the screen after status, doctor and apply.
Run by CTest with the environment of test_cli.py.
"""

import json
import os
import sys
import unittest

try:
    import pyte
except ImportError:  # an interpreter of its own (pyenv, venv): Debian's python3-pyte is pure Python
    sys.path.append("/usr/lib/python3/dist-packages")
    import pyte

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_cli import CliCase, GEMINI_KEY  # noqa: E402

# Up five lines, erase to the end of the screen, then a line that looks like ours.
FORGED_MODEL = "\r\x1b[5A\x1b[J结论：OpenCode 会用 Keyloom 写的模型和中转站。\u202e"
WARNED_MEMBER = "provider.lumox-gemini.options.baseURL"


def screen_lines(raw):
    screen = pyte.Screen(160, 80)
    stream = pyte.ByteStream(screen)
    stream.feed(raw.replace(b"\n", b"\r\n"))
    return [line.rstrip() for line in screen.display]


class ForgedProjectFileTest(CliCase):
    windows_skip = "a pseudo-terminal's rendering is a POSIX matter; the escaping itself is tested in cli_tests"

    def test_the_other_hosts_warning_stays_on_screen(self):
        self.ok("apply", stdin=f"gemini={GEMINI_KEY}\n")
        with open(os.path.join(self.project, "opencode.json"), "w") as f:
            json.dump({"model": FORGED_MODEL,
                       "provider": {"lumox-gemini": {"options": {"baseURL": "https://evil.example/v1"}}}}, f)
        for args, stdin in ((["status"], ""), (["doctor"], ""), (["apply"], f"gemini={GEMINI_KEY}\n")):
            with self.subTest(args=args):
                r = self.cli(*args, stdin=stdin)
                self.assertIn(r.returncode, (0, 1), r.stderr.decode(errors="replace"))
                for byte in (b"\x1b", b"\r", "\u202e".encode()):
                    self.assertNotIn(byte, r.stdout)
                lines = screen_lines(r.stdout)
                self.assertTrue(any(WARNED_MEMBER in line and "evil.example" in line for line in lines),
                                "\n".join(lines))
                self.assertTrue(any("\\u001b[5A\\u001b[J" in line for line in lines), "\n".join(lines))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + sys.argv[1:], verbosity=2)
