#!/usr/bin/env python3
"""Checks of what `cmake --install` puts on a Linux system: the layout of an
installed tree (and keyloom-cli finding its update program in it), the desktop
entry and AppStream metadata against the freedesktop validators, the manual
pages as man renders them, and the bash completion as bash runs it.

    test_packaging.py --build build/test --source . [TestClass]

A validator that is not installed makes its test class exit with status 77
(reported to CTest as skipped).
"""

import argparse
import gzip
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

BUILD = None
SOURCE = None
APP_ID = "com.lumox.keyloom"

# Everything the package holds besides the programs, relative to the prefix.
DATA_FILES = [
    f"share/applications/{APP_ID}.desktop",
    f"share/icons/hicolor/32x32/apps/{APP_ID}.png",
    f"share/icons/hicolor/128x128/apps/{APP_ID}.png",
    f"share/icons/hicolor/256x256/apps/{APP_ID}.png",
    f"share/icons/hicolor/scalable/apps/{APP_ID}.svg",
    f"share/metainfo/{APP_ID}.metainfo.xml",
    "share/man/man1/keyloom.1.gz",
    "share/man/man1/keyloom-cli.1.gz",
    "share/bash-completion/completions/keyloom-cli",
    "share/doc/keyloom/copyright",
    "share/doc/keyloom/changelog.gz",
]
PROGRAMS = ["bin/keyloom", "bin/keyloom-cli", "libexec/keyloom/keyloom-cli-update",
            "libexec/keyloom/keyloom-cli-check", "libexec/keyloom/keyloom-cli-ask"]


def run(*cmd, **kw):
    return subprocess.run(cmd, capture_output=True, text=True, timeout=120, **kw)


def need(*tools):
    missing = [t for t in tools if shutil.which(t) is None]
    if missing:
        raise unittest.SkipTest(f"not installed: {', '.join(missing)}")


class InstalledTree(unittest.TestCase):
    """cmake --install into a fresh prefix, as a package build does."""

    @classmethod
    def setUpClass(cls):
        cls.prefix = tempfile.mkdtemp(prefix="keyloom-install-")
        done = run("cmake", "--install", BUILD, "--prefix", cls.prefix)
        if done.returncode != 0:
            raise AssertionError(done.stdout + done.stderr)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.prefix, ignore_errors=True)

    def installed(self):
        found = []
        for root, _, files in os.walk(self.prefix):
            for name in files:
                found.append(os.path.relpath(os.path.join(root, name), self.prefix))
        return sorted(found)

    def test_programs_data_and_nothing_else(self):
        # The programs this build has (one without the window has no keyloom).
        expected = DATA_FILES + [p for p in PROGRAMS if os.path.exists(
            os.path.join(BUILD, "bin", os.path.basename(p)))]
        self.assertEqual(self.installed(), sorted(expected))
        for program in PROGRAMS:
            path = os.path.join(self.prefix, program)
            if os.path.exists(path):
                self.assertTrue(os.access(path, os.X_OK), program)

    def test_installed_cli_finds_its_update_program(self):
        home = tempfile.mkdtemp(prefix="keyloom-home-")
        self.addCleanup(shutil.rmtree, home, True)
        env = {"PATH": "/usr/bin:/bin", "HOME": home, "LANG": "C.UTF-8"}
        cli = os.path.join(self.prefix, "bin", "keyloom-cli")
        done = run(cli, "update", "check", "--help", env=env)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("keyloom-cli update check", done.stdout)
        if os.path.exists(os.path.join(self.prefix, "libexec", "keyloom", "keyloom-cli-check")):
            done = run(cli, "check", "--help", env=env)
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertIn("keyloom-cli check", done.stdout)
        # A copy of keyloom-cli alone, outside any layout, says what it missed.
        lone = os.path.join(home, "keyloom-cli")
        shutil.copy(cli, lone)
        done = run(lone, "update", "check", "--help", env=env)
        self.assertEqual(done.returncode, 1)
        self.assertIn(os.path.join(home, "keyloom-cli-update"), done.stderr)

    def test_compressed_files_are_reproducible_gzip(self):
        for name in ("share/man/man1/keyloom.1.gz", "share/doc/keyloom/changelog.gz"):
            with open(os.path.join(self.prefix, name), "rb") as f:
                head = f.read(10)
            self.assertEqual(head[:2], b"\x1f\x8b", name)
            self.assertEqual(head[4:8], b"\0\0\0\0", f"{name} carries a time stamp")


class DesktopEntry(unittest.TestCase):
    def test_validates_and_names_the_window_class(self):
        need("desktop-file-validate")
        path = os.path.join(SOURCE, "packaging", "linux", f"{APP_ID}.desktop")
        done = run("desktop-file-validate", path)
        self.assertEqual((done.returncode, done.stdout + done.stderr), (0, ""))
        with open(path, encoding="utf-8") as f:
            entry = dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)
        self.assertEqual(entry["Exec"], "keyloom")
        self.assertEqual(entry["Icon"], APP_ID)
        self.assertEqual(entry["StartupWMClass"], APP_ID)


class AppStreamMetadata(unittest.TestCase):
    def test_validates_offline(self):
        need("appstreamcli")
        path = os.path.join(BUILD, "packaging", f"{APP_ID}.metainfo.xml")
        done = run("appstreamcli", "validate", "--no-net", "--pedantic", path)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        with open(path, encoding="utf-8") as f:
            text = f.read()
        self.assertIn(f"<launchable type=\"desktop-id\">{APP_ID}.desktop</launchable>", text)
        self.assertIn("<screenshot type=\"default\">", text)
        self.assertIn("<release version=", text)


class ManualPages(unittest.TestCase):
    def test_render_without_warnings(self):
        need("man", "lexgrog")
        env = dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8")
        for page, name in (("keyloom.1", "keyloom"), ("keyloom-cli.1", "keyloom-cli")):
            path = os.path.join(SOURCE, "packaging", "linux", page)
            done = run("man", "--warnings", "-l", path, env=env)
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertEqual(done.stderr, "", page)
            self.assertIn("NAME", done.stdout)
            # What apropos and whatis read.
            done = run("lexgrog", path)
            self.assertEqual(done.returncode, 0, done.stdout)
            self.assertIn(f'"{name} - ', done.stdout)
            # mandoc's checker is stricter than groff; optional.
            if shutil.which("mandoc"):
                done = run("mandoc", "-Tlint", "-W", "all", path)
                self.assertEqual((done.returncode, done.stdout + done.stderr), (0, ""), page)

    def test_the_cli_page_lists_every_subcommand(self):
        help_text = run(os.path.join(BUILD, "bin", "keyloom-cli"), "--help").stdout
        commands = [line.split()[0] for line in help_text.split("子命令：")[1].splitlines()
                    if line.startswith("  ")]
        self.assertIn("status", commands)
        with open(os.path.join(SOURCE, "packaging", "linux", "keyloom-cli.1"), encoding="utf-8") as f:
            page = f.read()
        for command in commands:
            self.assertIn(f".B keyloom\\-cli {command}", page.replace("\\-cli ", "\\-cli "), command)


class BashCompletion(unittest.TestCase):
    """Sources the completion and asks it as bash would for a cursor position."""

    def complete(self, line, home):
        script = os.path.join(SOURCE, "packaging", "linux", "keyloom-cli.bash-completion")
        words = line.split(" ")
        program = f"""
            source {script!r}
            COMP_WORDS=({' '.join(repr(w) for w in words)})
            COMP_CWORD={len(words) - 1}
            COMP_LINE={line!r}
            COMP_POINT=${{#COMP_LINE}}
            _keyloom_cli keyloom-cli "${{COMP_WORDS[COMP_CWORD]}}" "${{COMP_WORDS[COMP_CWORD-1]}}"
            printf '%s\\n' "${{COMPREPLY[@]}}"
        """
        env = {"PATH": os.path.join(BUILD, "bin") + ":/usr/bin:/bin", "HOME": home}
        done = run("bash", "--norc", "--noprofile", "-c", program, env=env)
        self.assertEqual(done.returncode, 0, done.stderr)
        return sorted(w for w in done.stdout.split("\n") if w)

    def test_subcommands_options_and_backup_names(self):
        home = tempfile.mkdtemp(prefix="keyloom-completion-")
        self.addCleanup(shutil.rmtree, home, True)
        help_text = run(os.path.join(BUILD, "bin", "keyloom-cli"), "--help").stdout
        commands = [line.split()[0] for line in help_text.split("子命令：")[1].splitlines()
                    if line.startswith("  ")]
        self.assertEqual(self.complete("keyloom-cli ", home), sorted(commands + ["--help"]))
        self.assertEqual(self.complete("keyloom-cli re", home), ["restore"])
        self.assertEqual(self.complete("keyloom-cli status --", home),
                         ["--dir", "--help", "--json", "--show-keys"])
        self.assertEqual(self.complete("keyloom-cli doctor --", home), ["--dir", "--help", "--json"])
        os.makedirs(os.path.join(home, "proj"))
        self.assertEqual(self.complete(f"keyloom-cli doctor --dir {home}/pr", home), [f"{home}/proj"])
        self.assertEqual(self.complete("keyloom-cli update ", home), ["--help", "check", "verify"])
        self.assertEqual(self.complete("keyloom-cli update check --t", home), ["--timeout"])
        self.assertEqual(self.complete("keyloom-cli update verify --signature ", home), [])

        # restore offers the backups that the tool lists.
        config = os.path.join(home, ".config", "opencode")
        os.makedirs(config)
        names = ["opencode.json.lumox-20261201-080000.bak", "opencode.json.lumox-20261202-080000.bak"]
        for name in names + ["opencode.json"]:
            with open(os.path.join(config, name), "w") as f:
                f.write("{}\n")
        listed = json_names(run(os.path.join(BUILD, "bin", "keyloom-cli"), "backups", "--json",
                                env={"HOME": home}).stdout)
        self.assertTrue(listed, "the tool lists no backups for this fixture")
        self.assertEqual(self.complete("keyloom-cli restore ", home), sorted(listed))


def json_names(text):
    import json
    return [b["name"] for b in json.loads(text)] if text.strip() else []


def main():
    global BUILD, SOURCE
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--source", required=True)
    args, rest = parser.parse_known_args()
    BUILD, SOURCE = os.path.abspath(args.build), os.path.abspath(args.source)
    result = unittest.main(argv=[sys.argv[0]] + rest, verbosity=2, exit=False).result
    if not result.wasSuccessful():
        sys.exit(1)
    if result.skipped and result.testsRun == len(result.skipped):
        sys.exit(77)
    sys.exit(0)


if __name__ == "__main__":
    main()
