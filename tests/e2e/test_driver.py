#!/usr/bin/env python3
"""The WebDriver set-up on its own, against the bare web-view program: when the
window tests fail, this tells a broken driver or display apart from a broken
program.

    test_driver.py --program build/test/bin/bare-webview-automation
"""

import os
import sys
import tempfile
import shutil
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import desktop  # noqa: E402
import webdriver  # noqa: E402

PROGRAM = None


class DriverReachesABareView(unittest.TestCase):
    def setUp(self):
        self.desktop = desktop.Desktop()
        self.home = tempfile.mkdtemp(prefix="keyloom-driver-")
        env = webdriver.environment_for(self.home, self.desktop.environment())
        self.driver = webdriver.Driver(env=env)

    def tearDown(self):
        self.driver.close()
        self.desktop.close()
        shutil.rmtree(self.home, ignore_errors=True)

    def test_session_reads_the_page_and_the_window(self):
        session = self.driver.new_session(PROGRAM)
        try:
            self.assertEqual(session.capabilities.get("browserName"), "bare-webview")
            self.assertEqual(session.title, "Bare")
            self.assertEqual(session.find("#text").text, "bare web view")
            self.assertEqual(session.execute("return arguments[0] + 1", 41), 42)
            self.assertEqual(session.await_promise("Promise.reject('no')"), {"err": "no"})
            window = self.desktop.window_id("Bare")
            self.assertIsNotNone(window)
            self.assertEqual(self.desktop.geometry(window)[2:], (540, 640))
        finally:
            session.close()


def main():
    def configure(args):
        global PROGRAM
        PROGRAM = args.program

    desktop.run_tests(configure)

if __name__ == "__main__":
    main()
