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

import base64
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


LINES = {"OpenCode 1": "opencode-linux-x64-baseline", "OpenCode 2": "@opencode/cli-linux-x64-baseline"}


def opencode_binaries():
    """Both lines' binaries npm installed ({line: path}), or why there are none."""
    if not OPENCODE_DIR:
        return {}, "KEYLOOM_OPENCODE_DIR is not set"
    failed = os.path.join(OPENCODE_DIR, "npm-failed.txt")
    if os.path.exists(failed):
        with open(failed, encoding="utf-8", errors="replace") as f:
            return {}, "OpenCode could not be installed from npm: " + f.read().strip()[:400]
    found, why = {}, []
    for line, package in LINES.items():
        binary = os.path.join(OPENCODE_DIR, "node_modules", package, "bin", "opencode")
        try:
            subprocess.run([binary, "--version"], capture_output=True, timeout=60, check=True)
            found[line] = binary
        except (OSError, subprocess.SubprocessError) as e:
            why.append(f"{binary} does not run here: {e}")
    return found, "; ".join(why)


def get(url, path, password=None):
    request = urllib.request.Request(url + path, headers={"Accept": "application/json"})
    if password:
        request.add_header("Authorization", "Basic " + base64.b64encode(f"opencode:{password}".encode()).decode())
    try:
        with urllib.request.urlopen(request, timeout=60) as r:
            body = r.read()
        try:
            return json.loads(body)
        except ValueError:
            return {"error": "not JSON", "body": body.decode("utf-8", "replace")[:300]}
    except urllib.error.HTTPError as e:
        return {"error": e.code, "body": e.read().decode("utf-8", "replace")[:300]}


def ask_opencode(binary, line, job):
    """One `opencode serve` in the setup's folder: what it resolved, or why it did not start."""
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TERM": "dumb", **QUIET, **job["env"],
           "OPENCODE_SERVER_PASSWORD": "truth", "OPENCODE_DB": ":memory:"}
    args = [binary, "serve", "--hostname", "127.0.0.1", "--port", "0"] + (["--pure"] if line == "OpenCode 1" else [])
    p = subprocess.Popen(args, cwd=job["cwd"], env=env,
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace")
    try:
        out = []
        url = None
        deadline = time.time() + 120
        for printed in p.stdout:
            out.append(printed)
            m = re.search(r"listening on (http://\S+)", printed)
            if m:
                url = m.group(1).rstrip("/")
                break
            if time.time() > deadline:
                break
        if url is None:
            return {"started": False, "output": re.sub(r"\x1b\[[0-9;]*m", "", "".join(out))[-400:]}
        if line == "OpenCode 2":
            providers = get(url, "/api/provider", "truth")
            if "error" in providers:
                return {"started": False, "output": providers["body"]}
            return {"started": True, "line": line, "providers": providers, "models": get(url, "/api/model", "truth"),
                    "default": get(url, "/api/model/default", "truth"), "agents": get(url, "/api/agent", "truth"),
                    "sources": get(url, "/api/config", "truth")}
        config = get(url, "/config", "truth")
        if "error" in config:
            return {"started": False, "output": config["body"]}
        return {"started": True, "line": line, "config": config, "providers": get(url, "/config/providers", "truth"),
                "agents": get(url, "/agent", "truth")}
    finally:
        p.terminate()
        try:
            p.wait(timeout=20)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()


def run_job(job):
    """A server's answer, or a doctor's verdict and its time."""
    if job["kind"] == "serve":
        return ask_opencode(job["binary"], job["line"], job)
    started = time.time()
    doctor = subprocess.run([CLI, "doctor", "--json"], env=job["env"], cwd=job["cwd"], capture_output=True, timeout=120)
    try:
        verdict = json.loads(doctor.stdout)
    except ValueError:
        verdict = {"ok": None, "problems": [doctor.stderr.decode(errors="replace")[-300:]]}
    verdict["seconds"] = time.time() - started
    return verdict


def serve_batch(jobs_file):
    """Every job (servers and doctors), PARALLEL at a time; the answers as JSON on stdout."""
    with open(jobs_file) as f:
        jobs = json.load(f)
    with concurrent.futures.ThreadPoolExecutor(PARALLEL) as pool:
        answers = list(pool.map(run_job, jobs))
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


def opencode2_verdict(answer, ours):
    """OpenCode 2's own answer: its default model, its providers' settings, its model list."""
    # The default agent (default_agent of the last layer that sets it, else the
    # first primary agent that is not hidden) and its model, else the default
    # model. What OpenCode 2 does with a default_agent no prompt can use is not
    # known here, so it is not judged.
    sources = answer["sources"] if isinstance(answer["sources"], list) else []
    chosen = next((s["info"]["default_agent"] for s in reversed(sources)
                   if isinstance(s.get("info"), dict) and s["info"].get("default_agent")), None)
    agents = answer["agents"].get("data", []) if isinstance(answer["agents"], dict) else []
    agent = next((a for a in agents if a.get("id") == chosen), None) if chosen else \
        next((a for a in agents if a.get("mode") != "subagent" and not a.get("hidden")), None)
    default = (agent or {}).get("model") or answer["default"].get("data") or {}
    model = f"{default.get('providerID')}/{default.get('id')}" if default else None
    loaded = {p["id"]: p for p in answer["providers"].get("data", [])}
    listed = {(m.get("providerID"), m.get("id")) for m in answer["models"].get("data", []) if m.get("enabled", True)}
    differs = []
    for pid in RELAY_PROVIDERS:
        mine = ours["provider"][pid]
        if mine["options"]["apiKey"] not in KEYS.values():
            continue
        got = loaded.get(pid)
        if got is None or got.get("activation", "enabled") != "enabled":
            differs.append(f"{pid} not loaded")
            continue
        for member in ("baseURL", "apiKey"):
            if (got.get("settings") or {}).get(member) != mine["options"][member]:
                differs.append(f"{pid} {member} {(got.get('settings') or {}).get(member)}")
        for model_id in mine["models"]:
            if (pid, model_id) not in listed:
                differs.append(f"{pid} lacks {model_id}")
    ok = model == ours["model"] and not differs
    return ok, ", ".join([f"model {model}"] + differs)


def opencode_verdict(answer, ours):
    """Whether OpenCode uses Keyloom's model and relay, and what it uses."""
    if not answer["started"]:
        lines = [l for l in answer["output"].strip().splitlines() if l and not l.startswith("Warning:")]
        return False, "does not start: " + (lines[0][:80] if lines else "")
    if answer["line"] == "OpenCode 2":
        return opencode2_verdict(answer, ours)
    # OpenCode 1 fails every prompt when default_agent names an agent no prompt can use.
    chosen = answer["config"].get("default_agent")
    if chosen:
        agents = answer["agents"] if isinstance(answer["agents"], list) else []
        agent = next((a for a in agents if a.get("name") == chosen), None)
        if agent is None or agent.get("mode") == "subagent" or agent.get("hidden"):
            return False, f"default_agent {chosen} cannot take a prompt"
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
        binaries, why = opencode_binaries()
        if not binaries:
            self.skipTest(why)
        root = tempfile.mkdtemp(prefix="keyloom-truth-")
        self.addCleanup(shutil.rmtree, root, ignore_errors=True)
        # The PATH doctor sees: one with that line's `opencode`, one without any.
        paths = {"none": "/usr/bin:/bin"}
        for line, binary in binaries.items():
            folder = os.path.join(root, "bin-" + line[-1])
            os.makedirs(folder)
            os.symlink(binary, os.path.join(folder, "opencode"))
            paths[line] = folder + ":/usr/bin:/bin"
        jobs, files = [], []
        for i, (name, layers, start, env) in enumerate(SETUPS):
            base = os.path.join(root, str(i))
            home = os.path.join(base, "home")
            os.makedirs(home)
            run_env = {k: v for k, v in os.environ.items() if not k.startswith(("OPENCODE_", "XDG_", "NPM_", "npm_"))}
            run_env.update(HOME=home, NPM_CONFIG_PREFIX=os.path.join(base, "no-npm"), **QUIET)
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
            files.append(ours)
            for line, binary in binaries.items():
                jobs.append({"kind": "serve", "setup": i, "line": line, "binary": binary, "cwd": cwd,
                             "env": {"HOME": home, **extra}})
            for mode, path in paths.items():
                jobs.append({"kind": "doctor", "setup": i, "mode": mode, "cwd": cwd,
                             "env": {**run_env, **extra, "PATH": path}})

        jobs_file = os.path.join(root, "jobs.json")
        with open(jobs_file, "w") as f:
            json.dump(jobs, f)
        batch = [sys.executable, os.path.abspath(__file__), "--serve-batch", jobs_file]
        isolated = shutil.which("unshare") and shutil.which("ip") and subprocess.run(
            ["unshare", "-rn", "true"], capture_output=True).returncode == 0
        if isolated:
            batch = ["unshare", "-rn", "sh", "-c", 'ip link set lo up && exec "$@"', "sh"] + batch
        started = time.time()
        served = subprocess.run(batch, capture_output=True, timeout=1500)
        self.assertEqual(served.returncode, 0, served.stderr.decode()[-2000:])
        answers = json.loads(served.stdout)
        print(f"\n{len(SETUPS)} setups, {len(jobs)} runs, {PARALLEL} at a time, "
              f"{'loopback only' if isolated else 'in the machine network'}: {time.time() - started:.1f} s")

        truth, doctor = {}, {}
        for job, answer in zip(jobs, answers):
            if job["kind"] == "serve":
                truth[job["setup"], job["line"]] = opencode_verdict(answer, files[job["setup"]])
            else:
                doctor[job["setup"], job["mode"]] = answer
        for line in binaries:
            asked = [d["seconds"] for (i, mode), d in doctor.items() if mode == line]
            print(f"doctor asking {line}: {max(asked):.1f} s at most, {sum(asked) / len(asked):.1f} s on average")
        lines = list(binaries)
        print("| Setup | " + " | ".join(lines) + " | " + " | ".join(f"doctor asking {l}" for l in lines)
              + " | doctor estimating |")
        print("|---" * (2 * len(lines) + 2) + "|")
        mismatches = 0
        columns = {f"asking {line}": 0 for line in lines}
        columns["estimating"] = 0
        for i, (name, *_) in enumerate(SETUPS):
            cells, bad = [], False
            for line in lines:
                ok, used = truth[i, line]
                cells.append(("uses Keyloom" if ok else "not Keyloom") + ": " + used)
            for line in lines:
                d = doctor[i, line]
                columns[f"asking {line}"] += d["ok"] != truth[i, line][0]
                bad = bad or d["ok"] != truth[i, line][0]
                cells.append(("ok" if d["ok"] else "not ok: " + "; ".join(d["problems"]))
                             + ("" if d["opencode"]["asked"] else " (estimated)"))
            d = doctor[i, "none"]
            both = all(truth[i, line][0] for line in lines)
            columns["estimating"] += d["ok"] != both
            bad = bad or d["ok"] != both
            cells.append("ok" if d["ok"] else "not ok: " + "; ".join(d["problems"]))
            mismatches += bad
            print(f"| {'**' if bad else ''}{name} | " + " | ".join(cells) + " |")
        print(f"{mismatches} of {len(SETUPS)} setups where doctor and OpenCode disagree; by column: "
              + ", ".join(f"doctor {name} {count}" for name, count in columns.items()))
        for i, (name, *_) in enumerate(SETUPS):
            for line in lines:
                with self.subTest(name, line=line, mode="on PATH"):
                    self.assertEqual(doctor[i, line]["ok"], truth[i, line][0],
                                     f"OpenCode: {truth[i, line][1]}; doctor: {doctor[i, line]['problems']}")
            with self.subTest(name, mode="none"):
                self.assertEqual(doctor[i, "none"]["ok"], all(truth[i, line][0] for line in lines),
                                 f"OpenCode: {[truth[i, line][1] for line in lines]}; doctor: {doctor[i, 'none']['problems']}")
        for line in lines:
            with self.subTest(line=line, what="asked"):
                self.assertEqual({doctor[i, line]["opencode"]["line"] for i in range(len(SETUPS))}, {line})


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--serve-batch":
        serve_batch(sys.argv[2])
    else:
        unittest.main(verbosity=2)
