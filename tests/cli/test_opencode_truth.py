#!/usr/bin/env python3
"""`keyloom-cli doctor` against the real OpenCode: does its verdict match what
OpenCode resolves?

Each setup is a scratch folder with a home of its own: `keyloom-cli apply`
writes Keyloom's file there, the setup adds its layers (project files, .opencode
folders, the managed folder, environment variables), then `doctor --json` gives
Keyloom's verdict and `opencode serve`, started in the same folder with the
same environment, gives OpenCode's: `GET /config` (the merged configuration),
`GET /config/providers` (the providers OpenCode loaded, with their options) and
`GET /agent` (the agents and their models). OpenCode uses what Keyloom wrote
when its default agent's model is Keyloom's and every relay provider Keyloom
gave a key has Keyloom's npm package, baseURL and key.

The servers run in a network namespace of their own with only loopback (when
`unshare` may make one), several at a time. The binary is OpenCode from npm
(KEYLOOM_OPENCODE_DIR, installed by the test setup); without it the test skips
with npm's reason. The whole table is printed (`ctest -R truth -V`).
"""

import concurrent.futures
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request

CLI = os.environ.get("KEYLOOM_CLI", "")
OPENCODE_DIR = os.environ.get("KEYLOOM_OPENCODE_DIR", "")
RELAY_PROVIDERS = ("lumox-gemini", "lumox-openai", "lumox-claude")
# OpenCode must not reach out: no model catalogue, no update check.
QUIET = {"OPENCODE_DISABLE_MODELS_FETCH": "1", "OPENCODE_DISABLE_AUTOUPDATE": "1", "OPENCODE_DISABLE_LSP_DOWNLOAD": "1"}
PARALLEL = 4


from opencode_setups import GIT, KEYS, SETUPS


def opencode_binary():
    """The OpenCode binary npm installed, or why there is none."""
    if not OPENCODE_DIR:
        return None, "KEYLOOM_OPENCODE_DIR is not set"
    failed = os.path.join(OPENCODE_DIR, "npm-failed.txt")
    if os.path.exists(failed):
        with open(failed, encoding="utf-8", errors="replace") as f:
            return None, "OpenCode could not be installed from npm: " + f.read().strip()[:400]
    modules = os.path.join(OPENCODE_DIR, "node_modules")
    for name in sorted(os.listdir(modules)) if os.path.isdir(modules) else []:
        binary = os.path.join(modules, name, "bin", "opencode")
        if name.startswith("opencode-") and os.access(binary, os.X_OK):
            try:
                subprocess.run([binary, "--version"], capture_output=True, timeout=60, check=True)
                return binary, None
            except (OSError, subprocess.SubprocessError) as e:
                return None, f"{binary} does not run here: {e}"
    return None, f"no OpenCode binary under {modules}"


def get(url, path):
    try:
        with urllib.request.urlopen(url + path, timeout=60) as r:
            return json.loads(r.read())
    except urllib.error.HTTPError as e:
        return {"error": e.code, "body": e.read().decode("utf-8", "replace")[:300]}


def ask_opencode(binary, job):
    """One `opencode serve` in the setup's folder: what it resolved, or why it did not start."""
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TERM": "dumb", **QUIET, **job["env"]}
    p = subprocess.Popen([binary, "serve", "--port", "0", "--pure"], cwd=job["cwd"], env=env,
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace")
    try:
        out = []
        url = None
        deadline = time.time() + 120
        for line in p.stdout:
            out.append(line)
            m = re.search(r"listening on (http://\S+)", line)
            if m:
                url = m.group(1)
                break
            if time.time() > deadline:
                break
        if url is None:
            return {"started": False, "output": re.sub(r"\x1b\[[0-9;]*m", "", "".join(out))[-400:]}
        config = get(url, "/config")
        if "error" in config:
            return {"started": False, "output": config["body"]}
        return {"started": True, "config": config, "providers": get(url, "/config/providers"),
                "agents": get(url, "/agent")}
    finally:
        p.terminate()
        try:
            p.wait(timeout=20)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()


def serve_batch(binary, jobs_file):
    """All setups' servers, PARALLEL at a time; the answers as JSON on stdout."""
    with open(jobs_file) as f:
        jobs = json.load(f)
    with concurrent.futures.ThreadPoolExecutor(PARALLEL) as pool:
        answers = list(pool.map(lambda job: ask_opencode(binary, job), jobs))
    json.dump(answers, sys.stdout)


def model_in_use(answer):
    """The default agent's model as OpenCode resolved it."""
    config = answer["config"]
    agents = answer["agents"] if isinstance(answer["agents"], list) else []
    chosen = config.get("default_agent")
    agent = next((a for a in agents if a.get("name") == chosen), None) if chosen else \
        next((a for a in agents if a.get("mode") != "subagent" and not a.get("hidden")), None)
    model = agent.get("model") if agent else None
    if isinstance(model, dict) and model.get("providerID"):
        return f"{model['providerID']}/{model.get('modelID') or model.get('id')}"
    return config.get("model")


def opencode_verdict(answer, ours):
    """Whether OpenCode uses Keyloom's model and relay, and what it uses."""
    if not answer["started"]:
        lines = [l for l in answer["output"].strip().splitlines() if l and not l.startswith("Warning:")]
        return False, "does not start: " + (lines[0][:80] if lines else "")
    model = model_in_use(answer)
    loaded = {p["id"]: p for p in answer["providers"].get("providers", [])}
    merged = answer["config"].get("provider", {})
    differs = []
    for pid in RELAY_PROVIDERS:
        mine = ours["provider"][pid]
        if mine["options"]["apiKey"] not in KEYS.values():
            continue
        got = loaded.get(pid)
        if got is None:
            differs.append(f"{pid} not loaded")
            continue
        for member in ("baseURL", "apiKey"):
            if got.get("options", {}).get(member) != mine["options"][member]:
                differs.append(f"{pid} {member} {got.get('options', {}).get(member)}")
        if merged.get(pid, {}).get("npm") != mine["npm"]:
            differs.append(f"{pid} npm")
        for model_id, entry in mine["models"].items():
            if model_id not in got.get("models", {}):
                differs.append(f"{pid} lacks {model_id}")
    ok = model == ours["model"] and not differs
    return ok, ", ".join([f"model {model}"] + differs)


@unittest.skipUnless(CLI and os.access(CLI, os.X_OK), "KEYLOOM_CLI must name the built keyloom-cli")
class OpenCodeTruthTest(unittest.TestCase):
    def test_doctor_agrees_with_opencode(self):
        binary, why = opencode_binary()
        if binary is None:
            self.skipTest(why)
        root = tempfile.mkdtemp(prefix="keyloom-truth-")
        self.addCleanup(shutil.rmtree, root, ignore_errors=True)
        jobs, doctors, files = [], [], []
        for i, (name, layers, start, env) in enumerate(SETUPS):
            base = os.path.join(root, str(i))
            home = os.path.join(base, "home")
            os.makedirs(home)
            run_env = {k: v for k, v in os.environ.items() if not k.startswith(("OPENCODE_", "XDG_"))}
            run_env.update(HOME=home, **QUIET)
            keys = "".join(f"{slot}={key}\n" for slot, key in KEYS.items())
            applied = subprocess.run([CLI, "apply", "--json"], input=keys.encode(), env=run_env,
                                     capture_output=True, timeout=60)
            self.assertEqual(applied.returncode, 0, applied.stderr.decode())
            with open(os.path.join(home, ".config", "opencode", "opencode.json")) as f:
                ours = json.load(f)
            relay = ours["provider"]["lumox-gemini"]["options"]["baseURL"][:-len("/v1beta")]
            for rel, text in layers.items():
                path = os.path.join(base, rel)
                if text == GIT:
                    subprocess.run(["git", "init", "-q", os.path.dirname(path)], check=True)
                    continue
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w") as f:
                    f.write(text)
            cwd = os.path.join(base, start)
            os.makedirs(cwd, exist_ok=True)
            extra = {k: v.replace("@", base).replace("<relay>", relay) for k, v in env.items()}
            # The machine's own managed folder is not the test's.
            extra.setdefault("OPENCODE_TEST_MANAGED_CONFIG_DIR", os.path.join(base, "no-managed-folder"))
            doctor = subprocess.run([CLI, "doctor", "--json"], env={**run_env, **extra}, cwd=cwd,
                                    capture_output=True, timeout=60)
            self.assertIn(doctor.returncode, (0, 1), doctor.stderr.decode())
            doctors.append(json.loads(doctor.stdout))
            files.append(ours)
            jobs.append({"cwd": cwd, "env": {"HOME": home, **extra}})

        jobs_file = os.path.join(root, "jobs.json")
        with open(jobs_file, "w") as f:
            json.dump(jobs, f)
        batch = [sys.executable, os.path.abspath(__file__), "--serve-batch", binary, jobs_file]
        isolated = shutil.which("unshare") and subprocess.run(
            ["unshare", "-n", "true"], capture_output=True).returncode == 0 and shutil.which("ip")
        if isolated:
            batch = ["unshare", "-n", "sh", "-c", 'ip link set lo up && exec "$@"', "sh"] + batch
        started = time.time()
        served = subprocess.run(batch, capture_output=True, timeout=900)
        self.assertEqual(served.returncode, 0, served.stderr.decode()[-2000:])
        answers = json.loads(served.stdout)
        print(f"\n{len(SETUPS)} setups, OpenCode {len(SETUPS)} times, {PARALLEL} at a time, "
              f"{'loopback only' if isolated else 'in the machine network'}: {time.time() - started:.1f} s")

        rows = []
        for (name, *_), answer, ours, doctor in zip(SETUPS, answers, files, doctors):
            truth, used = opencode_verdict(answer, ours)
            effective = (doctor.get("effectiveModel") or {}).get("id")
            verdict = "ok" if doctor["ok"] else "not ok: " + "; ".join(doctor["problems"])
            rows.append((name, truth, used, doctor["ok"], verdict, effective))
        print("| Setup | OpenCode | Keyloom |\n|---|---|---|")
        for name, truth, used, ok, verdict, effective in rows:
            print(f"| {name} | {'uses Keyloom' if truth else 'not Keyloom'}: {used} | {verdict} |")
        for name, truth, used, ok, verdict, effective in rows:
            with self.subTest(name):
                self.assertEqual(ok, truth, f"OpenCode: {used}; Keyloom: {verdict}")
        for (name, truth, used, ok, verdict, effective), answer in zip(rows, answers):
            if answer["started"]:
                with self.subTest(name, what="model"):
                    self.assertEqual(effective, model_in_use(answer))


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "--serve-batch":
        serve_batch(sys.argv[2], sys.argv[3])
    else:
        unittest.main(verbosity=2)
