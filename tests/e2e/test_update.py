#!/usr/bin/env python3
"""End-to-end tests of Keyloom's self-update in the real window: the test build of
the program under a private Xvfb display, driven through WebKitGTK's WebDriver,
asks an update service on 127.0.0.1 (HTTPS with a CA made now) for the Linux
platform keys, shows the banner, downloads a Debian package of a newer version
(made by the project's own packaging) signed now with real minisign, verifies
it and hands it to the privilege prompt (a stand-in that records what it got),
then starts the new program and ends.

    test_update.py --program build/test/bin/keyloom-e2e --package keyloom_0.1.6_amd64.deb

Exits with status 77 (reported to CTest as skipped) only when WebKitWebDriver,
Xvfb, the X11 utilities, minisign, openssl or dpkg-deb are not installed.
"""

import hashlib
import os
import re
import shutil
import socket
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import desktop  # noqa: E402
import update_release  # noqa: E402
import webdriver  # noqa: E402


# Arguments the driver gives the program; the new program must get them back
# unchanged, one argument each.
PROGRAM_ARGS = ["--profile=work", "/home/test user/notes.txt"]

# Filled from the command line in main().
PROGRAM = None
PACKAGE = None

DESKTOP = None
WORK = None
RELEASE = None
SERVICE = None


def setUpModule():
    global DESKTOP, WORK, RELEASE, SERVICE
    WORK = tempfile.mkdtemp(prefix="keyloom-update-e2e-")
    DESKTOP = desktop.Desktop()
    RELEASE = update_release.Release(WORK, PACKAGE)
    SERVICE = update_release.UpdateService(WORK)


def tearDownModule():
    if SERVICE is not None:
        SERVICE.close()
    if DESKTOP is not None:
        DESKTOP.close()
    shutil.rmtree(WORK, ignore_errors=True)


def closed_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for_file(path, timeout=60.0):
    deadline = time.monotonic() + timeout
    while not os.path.exists(path):
        if time.monotonic() > deadline:
            raise AssertionError(f"{path} never appeared")
        time.sleep(0.05)
    with open(path, encoding="utf-8") as f:
        return f.read()


class UpdatingKeyloom:
    """One run of the program, with a home folder of its own, pointed at the
    loopback update service and trusting the release's signing key."""

    def __init__(self, prompt_status=0):
        self.home = tempfile.mkdtemp(prefix="home-", dir=WORK)
        self.state = os.path.join(self.home, "e2e-state")
        self.tmp = os.path.join(self.home, "tmp")
        os.makedirs(self.state)
        os.makedirs(self.tmp)
        self.prompt_log = os.path.join(self.state, "prompt")
        self.restart_log = os.path.join(self.state, "restarted-with")

        env = webdriver.environment_for(self.home, DESKTOP.environment())
        env["TMPDIR"] = self.tmp  # where the update facility writes the package
        env["KEYLOOM_TEST_CA_FILE"] = SERVICE.ca_file
        # The first endpoint is closed: the check must fall through to the second.
        env["KEYLOOM_TEST_UPDATE_ENDPOINTS"] = ",".join((
            f"https://127.0.0.1:{closed_port()}{update_release.MANIFEST_PATH}",
            SERVICE.url(update_release.MANIFEST_PATH)))
        env["KEYLOOM_TEST_UPDATE_PUBKEY"] = RELEASE.pubkey
        env["KEYLOOM_E2E_PROGRAM"] = PROGRAM
        env["KEYLOOM_E2E_STATE"] = self.state
        prompt, restarted = update_release.write_stand_ins(self.state)
        env["KEYLOOM_TEST_PRIVILEGE_TOOL"] = prompt
        env["KEYLOOM_TEST_RESTART_PROGRAM"] = restarted
        env["KEYLOOM_E2E_PROMPT_LOG"] = self.prompt_log
        env["KEYLOOM_E2E_PROMPT_STATUS"] = str(prompt_status)
        env["KEYLOOM_E2E_RESTART_LOG"] = self.restart_log
        recorder = update_release.write_exit_recorder(self.state)

        self.driver = webdriver.Driver(env=env, log_path=os.path.join(self.home, "driver.log"))
        self.session = None
        try:
            self.session = self.driver.new_session(recorder, PROGRAM_ARGS)
            self.session.set_script_timeout(30)
        except BaseException:
            self.close()
            raise

    def exit_status(self, timeout=60.0):
        """The program's exit status once it has ended; fails at once with the
        page's text if the page reports the update as failed instead."""
        path = os.path.join(self.state, "status")
        deadline = time.monotonic() + timeout
        while not os.path.exists(path):
            try:
                status = self.session.execute(
                    "return document.getElementById('update-status').textContent")
            except (OSError, webdriver.WebDriverError):
                status = None  # the program is ending: its page no longer answers
            if status and status.startswith("更新失败："):
                raise AssertionError(f"the update failed in the page: {status}")
            if time.monotonic() > deadline:
                raise AssertionError(f"the program did not end; the page says {status!r}")
            time.sleep(0.05)
        return int(wait_for_file(path).strip())

    def updater_dirs(self):
        return [n for n in os.listdir(self.tmp) if "-updater-" in n]

    def banner(self):
        return self.session.execute(
            "const $ = id => document.getElementById(id);"
            "const bar = $('update-progress').firstElementChild;"
            "return {shown: !$('update').hidden, version: $('update-version').textContent,"
            " notes: $('update-notes').textContent, notesHidden: $('update-notes').hidden,"
            " status: $('update-status').textContent,"
            " progressHidden: $('update-progress').hidden,"
            " barWidth: bar.getBoundingClientRect().width,"
            " button: $('update-install').textContent,"
            " buttonDisabled: $('update-install').disabled};")

    def install_until_failure(self):
        """Presses 立即更新 on the offered v0.1.6 and waits for the failure
        banner's 重试; answers the banner, which the test checks further."""
        assert self.wait_for_offer()["version"] == "v0.1.6"
        self.session.find("#update-install").click()
        self.session.wait_for(
            "return document.getElementById('update-install').textContent === '重试'", timeout=60)
        banner = self.banner()
        assert (banner["button"], banner["buttonDisabled"]) == ("重试", False), banner
        assert banner["progressHidden"], banner
        return banner

    def wait_for_offer(self):
        self.session.wait_for("return !document.getElementById('update').hidden", timeout=60)
        return self.banner()

    def close(self):
        if self.session is not None:
            self.session.close()
        self.driver.close()
        # The driver ends the program with the session; if it did not, end it here.
        pid_file = os.path.join(self.state, "program.pid")
        if not os.path.exists(os.path.join(self.state, "status")) and os.path.exists(pid_file):
            with open(pid_file) as f:
                pid = int(f.read().strip())
            try:
                os.kill(pid, 15)
            except ProcessLookupError:
                pass


class InstallingAnUpdate(unittest.TestCase):
    """The whole path: offer, download with progress, the package to the
    privilege prompt unchanged, the new program started, exit 0."""

    def setUp(self):
        self.gate = update_release.Gate(at=len(RELEASE.package) // 2)
        SERVICE.offer(RELEASE, gate=self.gate)
        self.app = UpdatingKeyloom()

    def tearDown(self):
        self.gate.release()
        self.app.close()

    def test_update_is_offered_downloaded_verified_and_installed(self):
        s = self.app.session
        banner = self.app.wait_for_offer()
        self.assertEqual(banner["version"], "v0.1.6")
        self.assertEqual(banner["notes"], RELEASE.notes.strip())
        self.assertFalse(banner["notesHidden"])
        self.assertEqual((banner["button"], banner["buttonDisabled"]), ("立即更新", False))
        self.assertEqual(banner["status"], "")
        self.assertTrue(s.find("#update").displayed())
        self.assertTrue(s.find("#update-install").displayed())

        s.find("#update-install").click()
        # The service holds the download half-way: the page shows the share
        # received so far and the bar has grown.
        seen = s.wait_for(
            "const status = document.getElementById('update-status').textContent;"
            "const bar = document.querySelector('#update-progress .progress-bar');"
            "const m = /^正在下载 (\\d+)%$/.exec(status);"
            "return m && Number(m[1]) > 0 && bar.getBoundingClientRect().width > 0"
            " ? {percent: Number(m[1]), width: bar.getBoundingClientRect().width} : null;",
            timeout=60)
        self.assertLess(seen["percent"], 100, seen)
        banner = self.app.banner()
        self.assertFalse(banner["progressHidden"])
        self.assertEqual((banner["button"], banner["buttonDisabled"]), ("更新中…", True))
        self.assertEqual(self.app.updater_dirs(), [],
                         "something was written before the download was complete")
        self.assertFalse(os.path.exists(self.app.prompt_log))

        self.gate.release()
        self.assertEqual(self.app.exit_status(), 0)
        lines = wait_for_file(self.app.prompt_log).splitlines()
        # pkexec /usr/bin/apt-get install -y <the package, by its absolute path>
        self.assertEqual(lines[:3], ["/usr/bin/apt-get", "install", "-y"])
        self.assertRegex(lines[3], "^" + re.escape(self.app.tmp) +
                         r"/Keyloom-0\.1\.6-updater-[^/]+/Keyloom-0\.1\.6-installer-[^/]+\.deb$")
        # The bytes that were signed and served reached the package step, and
        # they are the newer version's package.
        self.assertEqual(lines[4], "sha256=" + hashlib.sha256(RELEASE.package).hexdigest())
        self.assertIn("Package: keyloom", lines)
        self.assertIn("Version: 0.1.6", lines)
        # The new program started with the old one's arguments; the package is gone.
        self.assertEqual(wait_for_file(self.app.restart_log).splitlines(), PROGRAM_ARGS)
        with open(self.app.restart_log + ".bus") as f:
            self.assertIn("boolean false", f.read(), "the old program still held the one-window name")
        self.assertEqual(self.app.updater_dirs(), [])

        manifest_requests = SERVICE.requests_for(update_release.MANIFEST_PATH)
        self.assertGreaterEqual(len(manifest_requests), 1)
        self.assertEqual(manifest_requests[0]["headers"].get("Accept"), "application/json")
        downloads = SERVICE.requests_for(update_release.DOWNLOAD_PATH)
        self.assertEqual(len(downloads), 1)
        self.assertEqual(downloads[0]["headers"].get("Accept"), "application/octet-stream")
        self.assertRegex(downloads[0]["headers"].get("User-Agent", ""), r"^\S+/\S+")
        self.assertEqual(SERVICE.requests_for(update_release.WINDOWS_PATH), [])


class RefusedPrompt(unittest.TestCase):
    """The user cancels the administrator prompt: nothing is installed or started."""

    def setUp(self):
        SERVICE.offer(RELEASE)
        self.app = UpdatingKeyloom(prompt_status=126)

    def tearDown(self):
        self.app.close()

    def test_cancelled_prompt_ends_in_the_failure_banner(self):
        s = self.app.session
        banner = self.app.install_until_failure()
        self.assertEqual(banner["status"], "更新失败：the administrator password prompt was "
                                           "dismissed; the update was not installed")
        # The prompt was asked with the package; nothing was started, nothing
        # is left in the temporary folder, and the program still runs.
        self.assertIn("Version: 0.1.6", wait_for_file(self.app.prompt_log).splitlines())
        self.assertFalse(os.path.exists(self.app.restart_log))
        self.assertEqual(self.app.updater_dirs(), [])
        self.assertFalse(os.path.exists(os.path.join(self.app.state, "status")))
        self.assertEqual(s.title, "Keyloom")


class TamperedDownload(unittest.TestCase):
    """A download that differs from what was signed is refused and nothing runs."""

    def setUp(self):
        SERVICE.offer(RELEASE, package=RELEASE.tampered_package())
        self.app = UpdatingKeyloom()

    def tearDown(self):
        self.app.close()

    def test_changed_byte_fails_the_signature_and_starts_nothing(self):
        s = self.app.session
        banner = self.app.install_until_failure()
        self.assertEqual(banner["status"], "更新失败：更新包的签名校验没有通过，没有安装：它可能没下载完整"
                                           "或被改过，请稍后重试（The signature verification failed）")
        self.assertEqual(len(SERVICE.requests_for(update_release.DOWNLOAD_PATH)), 1)

        # Nothing was written, asked or started, and the program is still running.
        self.assertFalse(os.path.exists(self.app.prompt_log))
        self.assertFalse(os.path.exists(self.app.restart_log))
        self.assertEqual(self.app.updater_dirs(), [])
        self.assertFalse(os.path.exists(os.path.join(self.app.state, "status")))
        self.assertEqual(s.title, "Keyloom")


def main():
    def configure(args):
        global PROGRAM, PACKAGE
        PROGRAM = args.program
        PACKAGE = os.path.abspath(args.package)

    desktop.run_tests(configure, options=(("--package", None),),
                      tools=("minisign", "openssl", "dpkg-deb"))

if __name__ == "__main__":
    main()
