#!/usr/bin/env python3
"""The Windows update hand-over under Wine, end to end.

Installs the current release with its real installer, then hands a ZIP
holding the next release's installer, signed with the real minisign, to the
updater's Windows code (update_handover.exe). That checks the signature,
unpacks the archive and starts the installer through ShellExecuteW with the
update arguments; the installer runs passively, replaces the programs and
starts the program again with its arguments. Afterwards the installed
programs must answer the new version, and the restarted program must have
run with its arguments intact. Runs in a Wine prefix of its own, under a
virtual display (the passive installer shows its progress window).

With the window (STANDIN_RUNTIME given, the stand-in WebView2 runtime's
folder), the program started again is keyloom.exe: the stand-in, reached
through WEBVIEW2_BROWSER_EXECUTABLE_FOLDER, records the command line it was
started with and closes the window.

usage: update_handover.py WORK_DIR HANDOVER_EXE CURRENT_INSTALLER CURRENT_VERSION
                          NEXT_INSTALLER NEXT_VERSION [STANDIN_RUNTIME]
"""
import base64
import os
import re
import shutil
import subprocess
import sys
import time
import unittest
import zipfile

WORK, HANDOVER, CURRENT, CURRENT_VERSION, NEXT, NEXT_VERSION = sys.argv[1:7]
STANDIN = sys.argv[7] if len(sys.argv) > 7 else None
PREFIX = os.path.join(WORK, "wineprefix")
BACKUP = "opencode.json.lumox-\u5b89\u88c5 1.bak"  # non-ASCII and a blank


def win(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class WineUpdate(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        shutil.rmtree(WORK, ignore_errors=True)
        os.makedirs(WORK)
        cls.env = dict(os.environ, WINEPREFIX=PREFIX, WINEDEBUG="-all")
        cls.xdg = os.path.join(WORK, "xdg")
        cls.env["XDG_CONFIG_HOME"] = win(cls.xdg)
        cls.report = os.path.join(WORK, "standin-report.txt")
        if STANDIN:
            cls.env["WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"] = win(STANDIN)
            cls.env["KEYLOOM_STANDIN_REPORT"] = win(cls.report)
            cls.env["KEYLOOM_STANDIN_BRIEF"] = "1"
        cls.wine(["wineboot", "-i"], timeout=300)
        cls.programs = os.path.join(PREFIX, "drive_c", "users", os.environ.get("USER", "root"),
                                    "AppData", "Local", "Programs", "Keyloom")

    @classmethod
    def tearDownClass(cls):
        subprocess.run(["wineserver", "-k"], env=cls.env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    @classmethod
    def wine(cls, argv, timeout=120, **kw):
        return subprocess.run(["wine", *argv] if argv[0] != "wineboot" else argv, env=cls.env,
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=timeout, **kw)

    def installed_version(self, program="keyloom-cli"):
        exe = os.path.join(self.programs, f"{program}.exe")
        if not os.path.exists(exe):
            return None
        return self.wine([exe, "--version"]).stdout.decode().strip()

    def standin_report(self):
        if not os.path.exists(self.report):
            return []
        with open(self.report, encoding="utf-8") as f:
            return f.read().splitlines()

    def registry(self, name):
        r = self.wine(["reg", "query",
                       "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Keyloom",
                       "/v", name])
        for line in r.stdout.decode(errors="replace").splitlines():
            parts = line.split(None, 2)
            if len(parts) == 3 and parts[0] == name:
                return parts[2].strip()
        return None

    def wait_for(self, what, condition, seconds=180):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if condition():
                return
            time.sleep(1)
        self.fail(f"timed out waiting for {what}")

    def sign(self, path, version):
        key, pub = os.path.join(WORK, "test.key"), os.path.join(WORK, "test.pub")
        if not os.path.exists(key):
            subprocess.run(["minisign", "-G", "-W", "-f", "-p", pub, "-s", key], check=True,
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        subprocess.run(["minisign", "-S", "-s", key, "-m", path, "-t", f"version:{version}"],
                       check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        with open(path + ".minisig", "rb") as f:
            signature = base64.b64encode(f.read()).decode()
        with open(pub, "rb") as f:
            return signature, base64.b64encode(f.read()).decode()

    def registry_export(self, key):
        out = os.path.join(WORK, "export.reg")
        if os.path.exists(out):
            os.remove(out)
        self.wine(["reg", "export", key, win(out)])
        if not os.path.exists(out):
            return {}
        with open(out, "rb") as f:
            text = f.read().decode("utf-16").replace("\r\n", "\n")
        return {m[1]: m[2] for m in re.finditer(r'^"([^"]+)"="((?:[^"\\]|\\.)*)"$', text, re.M)}

    def test_msi_package_through_msiexec(self):
        wixl = shutil.which("wixl")
        if not wixl:
            self.skipTest("wixl (Debian package wixl) is not installed")
        # wixl takes sources relative to where it runs.
        staging = os.path.join(WORK, "msi")
        os.makedirs(staging, exist_ok=True)
        shutil.copy(os.path.join(os.path.dirname(NEXT), "bin", "keyloom-cli.exe"), staging)
        package = os.path.join(WORK, "Keyloom.msi")
        subprocess.run([wixl, "-a", "x64", "-D", "CliExe=keyloom-cli.exe", "-D", f"Version={NEXT_VERSION}",
                        "-o", package, os.path.abspath(os.path.join(os.path.dirname(__file__), "msi_proof.wxs"))],
                       check=True, stdin=subprocess.DEVNULL, cwd=staging)
        signature, pubkey = self.sign(package, NEXT_VERSION)
        r = self.wine([HANDOVER, win(package), signature, pubkey, NEXT_VERSION, "restore", BACKUP])
        self.assertEqual(r.returncode, 0, r.stderr.decode(errors="replace"))
        installed = os.path.join(os.path.dirname(self.programs), "KeyloomMsi", "keyloom-cli.exe")
        self.wait_for("the MSI installation", lambda: os.path.exists(installed))
        self.wait_for("the MSI properties",
                      lambda: self.registry_export("HKCU\\Software\\KeyloomMsiProof").get("AutoLaunch") == "True",
                      seconds=60)
        self.assertEqual(self.wine([installed, "--version"]).stdout.decode().strip(),
                         f"keyloom-cli {NEXT_VERSION}")
        # Wine's msiexec drops the doubled quotes that Windows keeps; the words arrive.
        args = self.registry_export("HKCU\\Software\\KeyloomMsiProof")["LaunchArgs"]
        self.assertIn("restore", args)
        self.assertIn(BACKUP.replace('"', ""), args.replace('"', ""))

    def test_update_replaces_the_installed_release_and_restarts_the_program(self):
        # The current release, installed as a user would (silently here).
        r = self.wine([CURRENT, "/S"], timeout=180)
        self.assertEqual(r.returncode, 0, r.stderr.decode(errors="replace"))
        self.wait_for("the first installation", lambda: self.registry("DisplayVersion") == CURRENT_VERSION)
        self.assertEqual(self.installed_version(), f"keyloom-cli {CURRENT_VERSION}")
        programs = ["keyloom-cli-ask.exe", "keyloom-cli-check.exe", "keyloom-cli-update.exe", "keyloom-cli.exe"]
        if STANDIN:
            programs.append("keyloom.exe")
            self.assertEqual(self.installed_version("keyloom"), f"Keyloom {CURRENT_VERSION}")
        self.assertEqual(sorted(os.listdir(self.programs)), sorted(programs + ["uninstall.exe"]))
        start_menu = os.path.join(PREFIX, "drive_c", "users", os.environ.get("USER", "root"), "AppData",
                                  "Roaming", "Microsoft", "Windows", "Start Menu", "Programs",
                                  "Keyloom.lnk")
        self.assertTrue(os.path.exists(start_menu))
        self.assertEqual(self.registry("UninstallString"),
                         '"C:\\users\\%s\\AppData\\Local\\Programs\\Keyloom\\uninstall.exe"'
                         % os.environ.get("USER", "root"))

        # A configuration with a backup, which the restarted program restores:
        # proof that /R ran it with its arguments unchanged.
        config = os.path.join(self.xdg, "opencode")
        os.makedirs(config)
        with open(os.path.join(config, "opencode.json"), "w") as f:
            f.write('{"current": true}\n')
        with open(os.path.join(config, BACKUP), "w") as f:
            f.write('{"restored": true}\n')

        archive = os.path.join(WORK, f"Keyloom_{NEXT_VERSION}_x64-setup.zip")
        with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
            z.write(NEXT, os.path.basename(NEXT))
        signature, pubkey = self.sign(archive, NEXT_VERSION)

        # A wrong signature installs nothing.
        r = self.wine([HANDOVER, win(archive), signature, pubkey, CURRENT_VERSION])
        self.assertEqual(r.returncode, 1)
        self.assertIn(b"was signed for version", r.stderr)

        r = self.wine([HANDOVER, win(archive), signature, pubkey, NEXT_VERSION, "restore", BACKUP])
        self.assertEqual(r.returncode, 0, r.stderr.decode(errors="replace"))
        self.wait_for("the update", lambda: self.registry("DisplayVersion") == NEXT_VERSION)
        self.assertEqual(self.installed_version(), f"keyloom-cli {NEXT_VERSION}")
        if STANDIN:
            self.assertEqual(self.installed_version("keyloom"), f"Keyloom {NEXT_VERSION}")
            # The window started again, with the arguments the update was given.
            self.wait_for("the restarted window", lambda: "done" in self.standin_report(), seconds=90)
            lines = [line for line in self.standin_report() if line.startswith("command_line ")]
            self.assertEqual(len(lines), 1, self.standin_report())
            self.assertIn("keyloom.exe", lines[0])
            self.assertIn(f'restore "{BACKUP}"', lines[0])
        else:
            self.check_restored(config)

        data = os.path.join(PREFIX, "drive_c", "users", os.environ.get("USER", "root"), "AppData",
                            "Local", "com.lumox.keyloom")
        if STANDIN:
            # The window's start made its data folder (its log at least).
            self.assertTrue(os.path.isdir(data))
            self.check_refused_while_the_window_runs()

        # The uninstaller takes the programs, the entries and the program's own
        # data folder, never the configuration.
        r = self.wine([os.path.join(self.programs, "uninstall.exe"), "/S"], timeout=120)
        self.wait_for("the uninstallation", lambda: not os.path.exists(self.programs), seconds=60)
        self.assertIsNone(self.registry("DisplayVersion"))
        self.assertFalse(os.path.exists(start_menu))
        self.assertTrue(os.path.exists(os.path.join(config, "opencode.json")))
        self.assertTrue(os.path.exists(os.path.join(config, BACKUP)))
        self.assertFalse(os.path.exists(data))

    def check_refused_while_the_window_runs(self):
        """Installing and uninstalling while keyloom.exe runs ask to close it
        first; run silently they end without changing anything."""
        started = len([line for line in self.standin_report() if line.startswith("command_line ")])
        window = subprocess.Popen(["wine", os.path.join(self.programs, "keyloom.exe")],
                                  env=dict(self.env, KEYLOOM_STANDIN_HOLD="1"),
                                  stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        try:
            self.wait_for("the window", lambda: len([
                line for line in self.standin_report() if line.startswith("command_line ")]) > started,
                seconds=90)
            # The uninstaller hands over to a copy of itself and does not wait for it.
            self.wine([os.path.join(self.programs, "uninstall.exe"), "/S"], timeout=120)
            time.sleep(10)
            self.assertTrue(os.path.exists(os.path.join(self.programs, "uninstall.exe")))
            self.assertEqual(self.registry("DisplayVersion"), NEXT_VERSION)
            r = self.wine([NEXT, "/S"], timeout=120)
            self.assertNotEqual(r.returncode, 0)
        finally:
            self.wine(["taskkill", "/im", "keyloom.exe"])
            try:
                window.wait(timeout=60)
            except subprocess.TimeoutExpired:
                self.wine(["taskkill", "/f", "/im", "keyloom.exe"])
                window.wait(timeout=60)

    def check_restored(self, config):
        def restored():
            with open(os.path.join(config, "opencode.json")) as f:
                return f.read() == '{"restored": true}\n'
        self.wait_for("the restarted program", restored, seconds=60)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
