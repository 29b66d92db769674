#!/usr/bin/env python3
"""The file `keyloom-cli apply` writes, as both real OpenCode lines take it:
every model with its name and limits, each provider's SDK package, and a real
request per provider to a loopback relay (the right path, model id and key
header). The relay is the file's own with only its origin moved to
127.0.0.1; it records each request and refuses it, so OpenCode stops there.
Everything runs in a network namespace with loopback only when `unshare` may
make one. OpenCode 2 is started with --standalone: without it, `run` leaves a
background service running.
"""

import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest

from opencode_setups import KEYS
from test_opencode_truth import CLI, QUIET, ask_opencode, opencode_binaries

# What each relay provider's SDK must send: the path's start and the key's header.
REQUESTS = {
    "lumox-gemini": ("/v1beta/models/{model}:streamGenerateContent", "x-goog-api-key", "{key}"),
    "lumox-openai": ("/v1/chat/completions", "authorization", "Bearer {key}"),
    "lumox-claude": ("/v1/messages", "x-api-key", "{key}"),
}
SLOT_OF = {"lumox-gemini": "gemini", "lumox-openai": "openai", "lumox-claude": "claude"}


class Relay(http.server.ThreadingHTTPServer):
    """Records every request and answers 401, which OpenCode does not retry."""

    def __init__(self):
        self.seen = []
        relay = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                body = self.rfile.read(int(self.headers.get("content-length") or 0))
                relay.seen.append((self.path, {k.lower(): v for k, v in self.headers.items()}, body))
                self.send_response(401)
                self.send_header("content-type", "application/json")
                self.end_headers()
                self.wfile.write(b'{"error": {"message": "refused by the test relay"}}')

            def log_message(self, *args):
                pass

        super().__init__(("127.0.0.1", 0), Handler)


def check_in_namespace(binary, line, home):
    """The server's models and one `opencode run` per provider against the relay; JSON out."""
    relay = Relay()
    threading.Thread(target=relay.serve_forever, daemon=True).start()
    path = os.path.join(home, ".config", "opencode", "opencode.json")
    with open(path) as f:
        text = f.read()
    origin = json.loads(text)["provider"]["lumox-gemini"]["options"]["baseURL"][:-len("/v1beta")]
    with open(path, "w") as f:
        f.write(text.replace(origin, f"http://127.0.0.1:{relay.server_address[1]}"))
    env = {"PATH": "/usr/bin:/bin", "HOME": home, "TERM": "dumb", "OPENCODE_DB": ":memory:", **QUIET}
    answer = ask_opencode(binary, line, {"cwd": home, "env": {"HOME": home}})
    runs = {}
    for pid in REQUESTS:
        model = json.loads(text)["model"].split("/")[1] if pid == "lumox-gemini" else \
            next(iter(json.loads(text)["provider"][pid]["models"]))
        before = len(relay.seen)
        flag = ["--pure"] if line == "OpenCode 1" else ["--standalone"]
        subprocess.run([binary, "run", *flag, "-m", f"{pid}/{model}", "hello"], cwd=home, env=env,
                       capture_output=True, timeout=120)
        runs[pid] = {"model": model, "requests": [
            {"path": p, "headers": h, "body": b.decode("utf-8", "replace")} for p, h, b in relay.seen[before:]]}
    relay.shutdown()
    json.dump({"answer": answer, "runs": runs}, sys.stdout)


@unittest.skipUnless(CLI and os.access(CLI, os.X_OK), "KEYLOOM_CLI must name the built keyloom-cli")
class OpenCodeAcceptsTest(unittest.TestCase):
    def test_both_lines_use_the_written_file(self):
        binaries, why = opencode_binaries()
        if not binaries:
            self.skipTest(why)
        for line, binary in binaries.items():
            with self.subTest(line=line):
                self.check_line(line, binary)

    def check_line(self, line, binary):
        home = tempfile.mkdtemp(prefix="keyloom-accepts-")
        self.addCleanup(shutil.rmtree, home, ignore_errors=True)
        env = {k: v for k, v in os.environ.items() if not k.startswith(("OPENCODE_", "XDG_"))}
        keys = "".join(f"{slot}={key}\n" for slot, key in KEYS.items())
        applied = subprocess.run([CLI, "apply"], input=keys.encode(), env={**env, "HOME": home},
                                 capture_output=True, timeout=60)
        self.assertEqual(applied.returncode, 0, applied.stderr.decode())
        with open(os.path.join(home, ".config", "opencode", "opencode.json")) as f:
            ours = json.load(f)
        inner = [sys.executable, os.path.abspath(__file__), "--in-namespace", binary, line, home]
        if shutil.which("unshare") and shutil.which("ip") and subprocess.run(
                ["unshare", "-rn", "true"], capture_output=True).returncode == 0:
            inner = ["unshare", "-rn", "sh", "-c", 'ip link set lo up && exec "$@"', "sh"] + inner
        done = subprocess.run(inner, capture_output=True, timeout=900)
        self.assertEqual(done.returncode, 0, done.stderr.decode()[-2000:])
        result = json.loads(done.stdout)
        answer = result["answer"]
        self.assertTrue(answer["started"], answer.get("output"))

        # Every model with its name and limits, and each provider's package.
        if line == "OpenCode 1":
            loaded = {p["id"]: p for p in answer["providers"]["providers"]}
            listed = {(pid, mid): m for pid, p in loaded.items() for mid, m in p.get("models", {}).items()}
            packages = {pid: answer["config"]["provider"][pid].get("npm") for pid in REQUESTS}
        else:
            listed = {(m["providerID"], m["id"]): m for m in answer["models"]["data"]}
            packages = None  # OpenCode 2 names its own packages; the requests below show they speak right
        count = 0
        for pid in REQUESTS:
            for mid, entry in ours["provider"][pid]["models"].items():
                count += 1
                got = listed.get((pid, mid))
                self.assertIsNotNone(got, f"{line}: {pid}/{mid} is not listed")
                self.assertEqual(got.get("name"), entry["name"], f"{line}: {pid}/{mid}")
                for limit in ("context", "output"):
                    self.assertEqual((got.get("limit") or {}).get(limit), entry["limit"][limit], f"{line}: {pid}/{mid} {limit}")
            if packages is not None:
                self.assertEqual(packages[pid], ours["provider"][pid]["npm"], f"{line}: {pid}")
        self.assertEqual(count, 19)

        # A real request per provider: its path, model id and key header.
        for pid, (path, header, value) in REQUESTS.items():
            run = result["runs"][pid]
            self.assertTrue(run["requests"], f"{line}: {pid} sent nothing")
            request = run["requests"][0]
            self.assertTrue(request["path"].startswith(path.format(model=run["model"])), f"{line}: {request['path']}")
            self.assertEqual(request["headers"].get(header), value.format(key=KEYS[SLOT_OF[pid]]), f"{line}: {pid}")
            if pid != "lumox-gemini":  # Gemini names the model in the path
                self.assertEqual(json.loads(request["body"]).get("model"), run["model"], f"{line}: {pid}")
        print(f"\n{line}: {count} models with names and limits; one request per provider, right path, model and key")


if __name__ == "__main__":
    if len(sys.argv) == 5 and sys.argv[1] == "--in-namespace":
        check_in_namespace(sys.argv[2], sys.argv[3], sys.argv[4])
    else:
        unittest.main(verbosity=2)
