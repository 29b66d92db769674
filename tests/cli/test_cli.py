#!/usr/bin/env python3
"""keyloom-cli run as a real process, each test in a fresh temporary home.

The binary comes from the environment variable KEYLOOM_CLI (CTest sets it).
XDG_CONFIG_HOME is removed, so the file is HOME/.config/opencode/opencode.json.
"""

import base64
import fcntl
import json
import os
import re
import select
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import termios
import time
import unittest

CLI = os.environ.get("KEYLOOM_CLI", "")

GEMINI_KEY = "sk-gem1n1-test-key"
PLACEHOLDERS = {
    "lumox-gemini": "填入你的_Gemini_Key",
    "lumox-openai": "填入你的_ChatGPT_Key",
    "lumox-claude": "填入你的_Claude_Key",
}


class CliCase(unittest.TestCase):
    def setUp(self):
        self.assertTrue(CLI and os.access(CLI, os.X_OK), "KEYLOOM_CLI must name the built keyloom-cli")
        self.home = tempfile.mkdtemp(prefix="keyloom-cli-home-")
        self.addCleanup(shutil.rmtree, self.home, ignore_errors=True)
        self.env = {k: v for k, v in os.environ.items() if k != "XDG_CONFIG_HOME"}
        self.env["HOME"] = self.home
        self.dir = os.path.join(self.home, ".config", "opencode")
        self.file = os.path.join(self.dir, "opencode.json")

    def cli(self, *args, stdin=""):
        return subprocess.run([CLI, *args], input=stdin.encode(), env=self.env,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)

    def ok(self, *args, stdin=""):
        r = self.cli(*args, stdin=stdin)
        self.assertEqual(r.returncode, 0, r.stderr.decode(errors="replace"))
        return r.stdout.decode()

    def ok_json(self, *args, stdin=""):
        out = self.ok(*args, stdin=stdin)
        self.assertTrue(out.endswith("\n"))
        return json.loads(out, object_pairs_hook=lambda pairs: pairs)

    def apply_json(self, stdin):
        return dict(self.ok_json("apply", "--json", stdin=stdin))

    def read_file(self):
        with open(self.file, "rb") as f:
            return f.read()

    def backups(self):
        return [dict(b) for b in self.ok_json("backups", "--json")]


class ApplyTest(CliCase):
    def test_gemini_only_on_empty_home_writes_template_with_key(self):
        result = self.ok_json("apply", "--json", stdin=f"gemini={GEMINI_KEY}\n")
        self.assertEqual([k for k, _ in result],
                         ["path", "displayPath", "dir", "backup", "created", "unchanged", "model", "empty"])
        result = dict(result)
        self.assertEqual(result["path"], self.file)
        self.assertEqual(result["displayPath"], "~/.config/opencode/opencode.json")
        self.assertEqual(result["dir"], self.dir)
        self.assertIsNone(result["backup"])
        self.assertTrue(result["created"])
        self.assertFalse(result["unchanged"])
        self.assertEqual(result["model"], "Gemini 4 Hydrogen")
        self.assertEqual(result["empty"], ["ChatGPT", "Claude"])

        raw = self.read_file()
        doc = json.loads(raw)
        # The engine's two-space layout, UTF-8 as itself, one final line feed.
        self.assertEqual(raw, (json.dumps(doc, indent=2, ensure_ascii=False) + "\n").encode())
        self.assertEqual(list(doc), ["$schema", "provider", "model"])
        self.assertEqual(list(doc["provider"]), ["lumox-gemini", "lumox-openai", "lumox-claude"])
        self.assertEqual([len(p["models"]) for p in doc["provider"].values()], [8, 9, 2])
        self.assertEqual(doc["model"], "lumox-gemini/gemini-4-hydrogen")
        keys = {pid: p["options"]["apiKey"] for pid, p in doc["provider"].items()}
        self.assertEqual(keys, dict(PLACEHOLDERS, **{"lumox-gemini": GEMINI_KEY}))
        # The file holds a key: nobody but the owner may read it.
        self.assertEqual(stat.S_IMODE(os.stat(self.file).st_mode) & 0o077, 0)

        state = self.ok_json("status", "--json")
        self.assertEqual([k for k, _ in state], ["path", "displayPath", "exists", "slots"])
        state = dict(state)
        self.assertTrue(state["exists"])
        slots = [dict(s) for s in state["slots"]]
        self.assertEqual([list(s) for s in slots], [["id", "label", "models", "savedKey"]] * 3)
        self.assertEqual([(s["id"], s["label"], s["savedKey"]) for s in slots],
                         [("gemini", "Gemini", GEMINI_KEY), ("openai", "ChatGPT", None),
                          ("claude", "Claude", None)])

    def test_same_input_again_is_unchanged_and_writes_nothing(self):
        self.apply_json(f"gemini={GEMINI_KEY}\n")
        before = os.stat(self.file).st_mtime_ns
        again = self.apply_json(f"gemini={GEMINI_KEY}\n")
        self.assertTrue(again["unchanged"])
        self.assertFalse(again["created"])
        self.assertIsNone(again["backup"])
        self.assertEqual(os.stat(self.file).st_mtime_ns, before)
        self.assertEqual(self.backups(), [])
        self.assertEqual(sorted(os.listdir(self.dir)), ["opencode.json"])

    def test_seven_changing_writes_keep_the_five_newest_backups(self):
        contents = []
        for i in range(8):  # the first creates the file, the next seven back it up
            result = self.apply_json(f"claude=sk-claude-{i:04d}\n")
            self.assertEqual(result["backup"] is None, i == 0)
            contents.append(self.read_file())
        backups = self.backups()
        self.assertEqual(len(backups), 5)
        self.assertEqual([list(b) for b in backups], [["name", "modified"]] * 5)
        for b in backups:
            self.assertRegex(b["name"], r"^opencode\.json\.lumox-\d{8}-\d{6}(-\d+)?\.bak$")
            self.assertRegex(b["modified"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$")
        # Newest first: the five newest hold the contents of writes 7 back to 3.
        held = []
        for b in backups:
            with open(os.path.join(self.dir, b["name"]), "rb") as f:
                held.append(f.read())
        self.assertEqual(held, contents[6:1:-1])

    def test_stdin_lines_keep_text_after_first_equals_and_drop_cr(self):
        # Blank lines skipped; CRLF line ends; blanks around the key are the engine's to trim.
        stdin = "\n  \r\nopenai=  sk-open=ai-key \r\n\nclaude=sk-claudekey"
        result = self.apply_json(stdin)
        self.assertEqual(result["model"], "GPT-6.3 Astra")
        self.assertEqual(result["empty"], ["Gemini"])
        doc = json.loads(self.read_file())
        self.assertEqual(doc["provider"]["lumox-openai"]["options"]["apiKey"], "sk-open=ai-key")
        self.assertEqual(doc["provider"]["lumox-claude"]["options"]["apiKey"], "sk-claudekey")
        self.assertEqual(doc["model"], "lumox-openai/gpt-6.3-astra")

    def test_human_summaries_mirror_the_window_and_never_show_keys(self):
        first = self.ok("apply", stdin=f"gemini={GEMINI_KEY}\n")
        self.assertEqual(first.splitlines(), [
            "配置完成，默认模型 Gemini 4 Hydrogen。",
            "ChatGPT、Claude 没填 Key，对应的模型暂时用不了。",
            "OpenCode 已经打开的话，重启后生效。",
            f"文件：{self.file}",
        ])
        again = self.ok("apply", stdin=f"gemini={GEMINI_KEY}\n")
        self.assertEqual(again.splitlines()[0], "配置没有变化，默认模型 Gemini 4 Hydrogen。")
        self.assertNotIn("重启后生效", again)
        changed = self.ok("apply", stdin=f"gemini={GEMINI_KEY}\nopenai=sk-openai-key\n")
        self.assertRegex(changed, r"(?m)^原文件已备份为 opencode\.json\.lumox-\d{8}-\d{6}(-\d+)?\.bak$")
        status = self.ok("status")
        self.assertIn("配置文件：~/.config/opencode/opencode.json（已存在）", status)
        self.assertRegex(status, r"(?m)^Gemini +8 个模型  已保存$")
        self.assertRegex(status, r"(?m)^ChatGPT +9 个模型  已保存$")
        self.assertRegex(status, r"(?m)^Claude +2 个模型  未保存$")
        for text in (first, again, changed, status):
            self.assertNotIn("sk-", text)


class UsageTest(CliCase):
    def test_help_on_the_tool_and_every_subcommand(self):
        for args in (["--help"], ["-h"], ["status", "--help"], ["apply", "-h"], ["backups", "--help"],
                     ["restore", "--help"], ["apply", "sk-abcdefgh", "--help"]):
            with self.subTest(args=args):
                r = self.cli(*args)
                self.assertEqual(r.returncode, 0)
                self.assertTrue(r.stdout.decode().startswith("用法：keyloom-cli"))
                self.assertEqual(r.stderr, b"")
        self.assertIn("命令行参数", self.ok("apply", "--help"))

    def test_usage_errors_exit_2_and_touch_nothing(self):
        cases = [
            ([], ""),
            (["bogus"], ""),
            (["sk-abcdefgh-in-argv"], ""),
            (["apply", "sk-abcdefgh-in-argv"], "gemini=sk-abcdefgh\n"),
            (["apply", "--key=sk-abcdefgh-in-argv"], "gemini=sk-abcdefgh\n"),
            (["status", "extra"], ""),
            (["status", "--bogus"], ""),
            (["backups", "extra"], ""),
            (["restore"], ""),
            (["restore", "a", "b"], ""),
        ]
        for args, stdin in cases:
            with self.subTest(args=args):
                r = self.cli(*args, stdin=stdin)
                self.assertEqual(r.returncode, 2)
                err = r.stderr.decode()
                self.assertIn("用法：keyloom-cli", err)
                self.assertNotIn("sk-abcdefgh", err)
                self.assertEqual(r.stdout, b"")
        self.assertFalse(os.path.exists(self.dir))

    def test_bad_stdin_lines_name_the_line_but_not_the_text(self):
        cases = [
            ("gemini=sk-secret-one\nsk-secret-two\n", 2),
            ("\n\ngemini sk-secret-one\n", 3),
            ("GEMINI=sk-secret-one\n", 1),
            ("gemini=sk-secret-one\r\nclaude=sk-secret-two\ngemini=sk-secret-three\n", 3),
            ("chatgpt=sk-secret-one\n", 1),
            (" gemini=sk-secret-one\n", 1),
        ]
        for stdin, line in cases:
            with self.subTest(stdin=stdin):
                r = self.cli("apply", stdin=stdin)
                self.assertEqual(r.returncode, 2)
                err = r.stderr.decode()
                self.assertIn(f"标准输入第 {line} 行", err)
                self.assertNotIn("secret", err)
        self.assertFalse(os.path.exists(self.dir))


class EngineErrorTest(CliCase):
    def test_engine_messages_exit_1(self):
        cases = [
            ("", "请至少填写一个 API Key"),
            ("gemini=   \nclaude=\n", "请至少填写一个 API Key"),
            ("gemini=sk-gemini-key\nopenai=sk-bad key\nclaude=nope\n",
             "ChatGPT Key 格式不对：请粘贴以 sk- 开头的完整 Key"),
        ]
        for stdin, message in cases:
            with self.subTest(stdin=stdin):
                r = self.cli("apply", stdin=stdin)
                self.assertEqual(r.returncode, 1)
                self.assertEqual(r.stderr.decode(), message + "\n")
                self.assertEqual(r.stdout, b"")
        self.assertFalse(os.path.exists(self.dir))

    def test_config_path_that_is_a_directory(self):
        os.makedirs(self.file)
        r = self.cli("apply", stdin=f"gemini={GEMINI_KEY}\n")
        self.assertEqual(r.returncode, 1)
        self.assertTrue(r.stderr.decode().startswith(f"读取 {self.file} 失败："), r.stderr.decode())
        self.assertEqual(sorted(os.listdir(self.dir)), ["opencode.json"])
        # Reading it only reports it as absent.
        self.assertFalse(dict(self.ok_json("status", "--json"))["exists"])

    def test_fifo_or_device_at_the_config_path_neither_blocks_nor_is_read(self):
        os.makedirs(self.dir)
        for make, reason in [(lambda: os.mkfifo(self.file), "不是普通文件，而是命名管道（FIFO）"),
                             (lambda: os.symlink("/dev/zero", self.file), "不是普通文件，而是设备")]:
            with self.subTest(reason=reason):
                make()
                # A blocked open or an endless read runs into the time-out.
                r = subprocess.run([CLI, "status", "--json"], env=self.env, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, timeout=20)
                self.assertEqual(r.returncode, 0, r.stderr.decode())
                self.assertFalse(json.loads(r.stdout)["exists"])
                r = subprocess.run([CLI, "apply"], input=f"gemini={GEMINI_KEY}\n".encode(), env=self.env,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=20)
                self.assertEqual(r.returncode, 1)
                self.assertEqual(r.stderr.decode(), f"读取 {self.file} 失败：{reason}\n")
                self.assertEqual(os.listdir(self.dir), ["opencode.json"])
                os.unlink(self.file)


class BackupsTest(CliCase):
    def test_no_backups_yet(self):
        self.assertEqual(self.backups(), [])
        self.assertEqual(self.ok("backups"), "还没有备份。\n")

    def test_restore_refuses_names_outside_the_family(self):
        self.apply_json("gemini=sk-first-key\n")
        self.apply_json("gemini=sk-second-key\n")
        name = self.backups()[0]["name"]
        before = self.read_file()
        with open(os.path.join(self.home, "x"), "w") as f:
            f.write("{}\n")
        for bad in ["../x", "../../x", "opencode.json", "opencode.json.lumox-19990101-000000.bak",
                    "./" + name, os.path.join(self.dir, name), "x"]:
            with self.subTest(name=bad):
                r = self.cli("restore", bad)
                self.assertEqual(r.returncode, 1)
                self.assertTrue(r.stderr.decode().strip(), "an error message")
                self.assertEqual(self.read_file(), before)
        self.assertEqual(len(self.backups()), 1)

    def test_restore_round_trip_backs_up_the_current_file_first(self):
        self.apply_json("gemini=sk-first-key\n")
        first = self.read_file()
        self.apply_json("gemini=sk-second-key\n")
        second = self.read_file()
        [old] = self.backups()
        listing = self.ok("backups")
        self.assertRegex(listing, r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\dZ  " + re.escape(old["name"]) + "\n$")

        result = self.ok_json("restore", "--json", old["name"])
        self.assertEqual([k for k, _ in result], ["path", "restored", "backup", "unchanged"])
        result = dict(result)
        self.assertEqual(result["path"], self.file)
        self.assertEqual(result["restored"], old["name"])
        self.assertFalse(result["unchanged"])
        self.assertEqual(self.read_file(), first)
        with open(os.path.join(self.dir, result["backup"]), "rb") as f:
            self.assertEqual(f.read(), second)
        self.assertEqual(dict(dict(self.ok_json("status", "--json"))["slots"][0])["savedKey"], "sk-first-key")

        # Restoring what the file already holds changes nothing.
        again = self.ok("restore", old["name"])
        self.assertIn("没有改动", again)
        self.assertEqual(len(self.backups()), 2)


class UpdateTest(CliCase):
    """update verify with a key and signatures made now by the real minisign."""

    def sign(self, comment):
        d = self.home
        if not os.path.exists(os.path.join(d, "k.pub")):
            subprocess.run(["minisign", "-G", "-W", "-p", "k.pub", "-s", "k.key"], cwd=d, check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["minisign", "-S", "-s", "k.key", "-m", "update.bin", "-t", comment], cwd=d,
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        read = lambda name: base64.b64encode(open(os.path.join(d, name), "rb").read()).decode()
        return read("k.pub"), read("update.bin.minisig")

    def test_verify(self):
        data = os.path.join(self.home, "update.bin")
        with open(data, "wb") as f:
            f.write(b"installer bytes\x00\xff")
        _, unversioned = self.sign("timestamp:1700000000\tfile:update.bin")
        pub, sig = self.sign("timestamp:1700000000\tversion:0.2.0\tfile:update.bin")
        verify = lambda version="0.2.0", signature=sig, path=data: self.cli(
            "update", "verify", "--pubkey", pub, "--signature", signature, "--version", version, path)

        r = verify()
        self.assertEqual(r.returncode, 0, r.stderr.decode())
        self.assertTrue(r.stdout.decode().startswith("OK"))
        for label, r, text in [
            ("other version", verify(version="0.2.1"), "signed for version 0.2.0"),
            ("no signed version", verify(signature=unversioned), "does not specify the version"),
            ("bad signature text", verify(signature="bm90IGEgc2lnbmF0dXJl"), ""),
            ("missing file", verify(path=os.path.join(self.home, "absent.bin")), "读取 "),
        ]:
            with self.subTest(label):
                self.assertEqual(r.returncode, 1)
                self.assertIn(text, r.stderr.decode())
                self.assertEqual(r.stdout, b"")
        with open(data, "ab") as f:
            f.write(b"!")
        r = verify()
        self.assertEqual(r.returncode, 1)
        self.assertNotIn(b"OK", r.stdout)

    def test_usage(self):
        for args in (["update"], ["update", "bogus"], ["update", "verify", "--signature", "x", "f"],
                     ["update", "verify", "--version", "1.0.0", "f"],
                     ["update", "verify", "--signature", "x", "--version", "1.0.0"],
                     ["update", "check", "--timeout", "soon"], ["update", "check", "extra"]):
            with self.subTest(args=args):
                r = self.cli(*args)
                self.assertEqual(r.returncode, 2)
                self.assertIn("用法：keyloom-cli update", r.stderr.decode())
        for args in (["update", "--help"], ["update", "check", "--help"], ["update", "verify", "-h"]):
            with self.subTest(args=args):
                r = self.cli(*args)
                self.assertEqual(r.returncode, 0)
                self.assertTrue(r.stdout.decode().startswith("用法：keyloom-cli update"))


class Terminal:
    """keyloom-cli with a pseudo-terminal as its controlling terminal and stdio."""

    def __init__(self, case, *args):
        self.master, self.slave = os.openpty()
        case.addCleanup(os.close, self.master)
        case.addCleanup(os.close, self.slave)
        self.echo_before = bool(termios.tcgetattr(self.slave)[3] & termios.ECHO)
        self.proc = subprocess.Popen(
            [CLI, *args], stdin=self.slave, stdout=self.slave, stderr=self.slave, env=case.env,
            start_new_session=True, preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
        case.addCleanup(self.proc.kill)
        self.seen = b""

    def read_until(self, text):
        """Reads the terminal until `text` appears (the deadline only guards against a hang)."""
        want = text.encode()
        deadline = time.monotonic() + 60
        while want not in self.seen:
            if time.monotonic() > deadline:
                raise AssertionError(f"never saw {text!r}; got {self.seen.decode(errors='replace')!r}")
            ready, _, _ = select.select([self.master], [], [], 1)
            if ready:
                self.seen += os.read(self.master, 4096)

    def type(self, text):
        os.write(self.master, text.encode())

    def finish(self):
        code = self.proc.wait(timeout=60)
        while select.select([self.master], [], [], 0)[0]:
            try:
                chunk = os.read(self.master, 4096)
            except OSError:
                break
            if not chunk:
                break
            self.seen += chunk
        return code

    def echo_now(self):
        return bool(termios.tcgetattr(self.slave)[3] & termios.ECHO)


class TerminalPromptTest(CliCase):
    def test_prompts_without_echo_and_restores_the_terminal(self):
        t = Terminal(self, "apply")
        self.assertTrue(t.echo_before)
        t.read_until("Gemini Key（回车留空）: ")
        self.assertFalse(t.echo_now())
        t.type(f"  {GEMINI_KEY}\r")
        t.read_until("ChatGPT Key（回车留空）: ")
        t.type("\r")
        t.read_until("Claude Key（回车留空）: ")
        t.type("sk-claude-typed\r")
        self.assertEqual(t.finish(), 0, t.seen.decode(errors="replace"))
        self.assertTrue(t.echo_now())
        self.assertNotIn(GEMINI_KEY.encode(), t.seen)
        self.assertNotIn(b"sk-claude-typed", t.seen)
        self.assertIn("配置完成，默认模型 Gemini 4 Hydrogen。".encode(), t.seen)
        self.assertIn("ChatGPT 没填 Key".encode(), t.seen)
        keys = {pid: p["options"]["apiKey"] for pid, p in json.loads(self.read_file())["provider"].items()}
        self.assertEqual(keys, {"lumox-gemini": GEMINI_KEY, "lumox-openai": PLACEHOLDERS["lumox-openai"],
                                "lumox-claude": "sk-claude-typed"})

    def test_end_of_input_cancels_and_restores_echo(self):
        t = Terminal(self, "apply")
        t.read_until("Gemini Key（回车留空）: ")
        t.type(f"{GEMINI_KEY}\r")
        t.read_until("ChatGPT Key（回车留空）: ")
        t.type("\x04")  # Ctrl-D on an empty line
        self.assertEqual(t.finish(), 1)
        self.assertIn("已取消".encode(), t.seen)
        self.assertTrue(t.echo_now())
        self.assertFalse(os.path.exists(self.dir))

    def test_interrupt_restores_echo_then_ends_by_the_signal(self):
        t = Terminal(self, "apply")
        t.read_until("Gemini Key（回车留空）: ")
        t.type("sk-half-typed")
        t.type("\x03")  # Ctrl-C
        self.assertEqual(t.finish(), -signal.SIGINT)
        self.assertTrue(t.echo_now())
        self.assertNotIn(b"sk-half-typed", t.seen)
        self.assertFalse(os.path.exists(self.dir))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + sys.argv[1:], verbosity=2)
