#!/usr/bin/env python3
"""keyloom.exe under Wine (run inside xvfb-run), from outside the program.

usage: test_window.py session|no_runtime|frame|close_early|one_window BUILD_DIR DIST_DIR POLICY_FILE WINE WINESERVER

The window tests use a Wine prefix of their own (build/windows/wine/window),
whose server starts here, under this display: a server started without one
(the Windows stage's shared prefix) cannot show windows.

session     the stand-in runtime plays a whole session against the program
            (tests/webview2/standin), ending with the page's restart request;
            its report must hold no failure, the program must end by itself
            with status 0, a new keyloom.exe must come up, and opencode.json
            in the Wine profile must hold the key it applied.
no_runtime  without any runtime, or with one too old, the program shows the
            "Error" dialog, found by its title from another program, and
            ends with a failure.
frame       at 96 and 144 DPI (Wine's LogPixels) the window is 540 x 640
            logical pixels of client area, centred on the work area, and
            cannot be made smaller than 460 x 540.
close_early the window closes before each of the runtime's answers (the
            environment, the controller, the bridge script's completion) and
            while events are under way; and the browser process ends: each
            time the program carries on or ends by itself with status 0.
manifest    keyloom.exe's manifest declares the same supported Windows versions
            as keyloom-cli.exe's (read from the program files; no window).
one_window  a second keyloom.exe brings the first one's (minimised) window
            back and ends with status 0; the first one goes on.
"""
import base64
import hashlib
import json
import os
import pathlib
import re
import subprocess
import sys
import tempfile
import time

KEY = "sk-" + "a" * 40
OTHER_KEY = "sk-" + "b" * 40


def content_policy(policy_file, dist):
    script = (dist / "assets" / "app.js").read_bytes()
    digest = base64.b64encode(hashlib.sha256(script).digest()).decode()
    lines = []
    for line in policy_file.read_text().splitlines():
        words = line.split()
        if not words:
            continue
        if words[0] == "script-src":
            words.append(f"'sha256-{digest}'")
        lines.append(" ".join(words))
    return "; ".join(lines)


def wine_path(path):
    return "Z:" + str(path).replace("/", "\\")


class Wine:
    def __init__(self, build, wine, wineserver):
        self.bin = build / "bin"
        self.wine = str(wine)
        self.wineserver = str(wineserver)
        self.prefix = build / "wine" / "window"
        self.wine_vars = {"WINEPREFIX": str(self.prefix), "WINEDEBUG": "-all",
                          "WINEDLLOVERRIDES": "mscoree,mshtml="}
        self.env = {**os.environ, **self.wine_vars}

    def __enter__(self):
        self.prefix.mkdir(parents=True, exist_ok=True)
        subprocess.run([self.wine, "wineboot", "-i"], env=self.env, stdin=subprocess.DEVNULL,
                       capture_output=True, timeout=300)
        # A crash ends the program with its status instead of waiting in Wine's dialog.
        self.reg_add(r"HKCU\Software\Wine\WineDbg", "ShowCrashDialog", "REG_DWORD", "0")
        return self

    def reg_add(self, key, name, kind, value):
        # The runtime's updater writes in the registry's 32-bit view.
        view = ["/reg:32"] if key.startswith("HKCU\\Software\\Microsoft\\EdgeUpdate") else []
        subprocess.run([self.wine, "reg", "add", key, "/v", name, "/t", kind, "/d", value, "/f", *view],
                       env=self.env, check=True, stdin=subprocess.DEVNULL, capture_output=True,
                       timeout=120)

    def __exit__(self, *exc):
        subprocess.run([self.wineserver, "-k"], env=self.env, capture_output=True, timeout=60)
        subprocess.run([self.wineserver, "-w"], env=self.env, capture_output=True, timeout=60)

    def start(self, program, args, env):
        return subprocess.Popen([self.wine, str(self.bin / program), *args], env={**env, **self.wine_vars},
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True)

    def probe(self, title, action, timeout_ms=60000):
        result = subprocess.run([self.wine, str(self.bin / "window_probe.exe"), title,
                                 str(timeout_ms), action], env=self.env, stdin=subprocess.DEVNULL,
                                capture_output=True, text=True, timeout=timeout_ms / 1000 + 60)
        return result.returncode, result.stdout

    def reg_delete(self, key, name):
        subprocess.run([self.wine, "reg", "delete", key, "/v", name, "/f", "/reg:32"]
                       if key.startswith("HKCU\\Software\\Microsoft\\EdgeUpdate") else
                       [self.wine, "reg", "delete", key, "/v", name, "/f"], env=self.env,
                       stdin=subprocess.DEVNULL, capture_output=True, timeout=120)

    def set_dpi(self, dpi):
        self.reg_add(r"HKCU\Control Panel\Desktop", "LogPixels", "REG_DWORD", str(dpi))

    def profile(self):
        return self.prefix / "drive_c" / "users" / os.environ.get("USER", "root")


def base_env(build, dist, policy_file, report, with_runtime=True):
    env = dict(os.environ)
    for name in list(env):
        if name.startswith("WEBVIEW2_"):
            del env[name]
    if with_runtime:
        env["WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"] = wine_path(build / "standin-runtime")
    env["KEYLOOM_STANDIN_REPORT"] = wine_path(report)
    env["KEYLOOM_STANDIN_DIST"] = wine_path(dist)
    env["KEYLOOM_STANDIN_POLICY"] = content_policy(policy_file, dist)
    env["KEYLOOM_STANDIN_KEY"] = KEY
    env["KEYLOOM_STANDIN_OTHER_KEY"] = OTHER_KEY
    # The window's colours in the program's settings, light and dark.
    env["KEYLOOM_STANDIN_LIGHT"] = "f5f6fa"
    env["KEYLOOM_STANDIN_DARK"] = "0f1218"
    # The debugging switches the program must take away from the runtime.
    env["WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS"] = "--remote-debugging-port=9222"
    return env


def test_session(wine, build, dist, policy_file, tmp):
    report = tmp / "report.txt"
    config = wine.profile() / ".config" / "opencode" / "opencode.json"
    if config.exists():
        config.unlink()
    program = wine.start("keyloom.exe", [], base_env(build, dist, policy_file, report))
    try:
        out, err = program.communicate(timeout=240)
    except subprocess.TimeoutExpired:
        program.kill()
        out, err = program.communicate()
        sys.exit(f"keyloom.exe did not end by itself\n{err}\n"
                 f"{report.read_text() if report.exists() else 'no report'}")
    # The session ends by asking for a restart: the new process notes that it
    # came up and closes its window.
    deadline = time.monotonic() + 120
    while time.monotonic() < deadline and not (report.exists() and "done" in report.read_text()):
        time.sleep(0.5)
    lines = report.read_text(encoding="utf-8").splitlines() if report.exists() else []
    print("\n".join(lines))
    failures = [line for line in lines if line.startswith("FAIL")]
    problems = []
    if failures:
        problems.append(f"{len(failures)} checks of the stand-in failed")
    if "restart requested" not in lines:
        problems.append("the stand-in's session did not reach its end")
    elif not any(line.startswith("restarted ") and "keyloom.exe" in line for line in lines):
        problems.append("no new keyloom.exe came up after the restart")
    if program.returncode != 0:
        problems.append(f"keyloom.exe ended with {program.returncode}: {err}")
    if not config.exists():
        problems.append(f"{config} was not written")
    else:
        text = config.read_text(encoding="utf-8")
        json.loads(text)
        if KEY not in text or OTHER_KEY in text:
            problems.append("opencode.json does not hold exactly the key the page applied")
    if "--remote-debugging-port" in err:
        problems.append("the debugging switch reached the runtime")
    if problems:
        sys.exit("\n".join(problems))


STABLE = "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
CLIENT_KEY = rf"HKCU\Software\Microsoft\EdgeUpdate\Clients\{STABLE}"
STATE_KEY = rf"HKCU\Software\Microsoft\EdgeUpdate\ClientState\{STABLE}"
POLICY_KEY = r"HKCU\Software\Policies\Microsoft\Edge\WebView2\BrowserExecutableFolder"


def with_registry(wine, values, run):
    """Runs `run` with the registry `values` [(key, name, data)] set, then removes them."""
    try:
        for key, name, data in values:
            wine.reg_add(key, name, "REG_SZ", data)
        return run()
    finally:
        for key, name, _ in values:
            wine.reg_delete(key, name)


def test_no_runtime(wine, build, dist, policy_file, tmp):
    """No usable runtime: none anywhere, one too old, an uninstalled one (its
    updater's version 0.0.0.0 while its folder is still recorded), a folder
    named by the variable that holds none, and a runtime that cannot make
    its data folder."""
    standin = wine_path(build / "standin-runtime")
    empty = tmp / "no-runtime-here"
    empty.mkdir()
    cases = [
        ("no runtime", False, {}, [], "https://developer.microsoft.com/microsoft-edge/webview2/"),
        ("runtime too old", True, {"KEYLOOM_STANDIN_VERSION": "109.0.1518.140"}, [],
         "109.0.1518.140"),
        ("uninstalled runtime", False, {},
         [(CLIENT_KEY, "pv", "0.0.0.0"), (STATE_KEY, "EBWebView", standin)],
         "https://developer.microsoft.com/microsoft-edge/webview2/"),
        ("a named folder without a runtime", False,
         {"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER": wine_path(empty)}, [],
         "WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"),
        # The runtime cannot make its folder: the code in hex, and the folder.
        ("the data folder refused", True, {"KEYLOOM_STANDIN_ENVIRONMENT_FAILS": "80070005"}, [],
         "0x80070005"),
    ]
    problems = []
    for name, with_runtime, extra, registry, detail in cases:
        env = base_env(build, dist, policy_file, tmp / "report.txt", with_runtime=with_runtime)
        env.update(extra)
        env["KEYLOOM_STANDIN_BRIEF"] = "1"  # a runtime that is used after all closes the window

        def run():
            program = wine.start("keyloom.exe", [], env)
            found, text = wine.probe("Error", "text")
            try:
                out, err = program.communicate(timeout=120)
            except subprocess.TimeoutExpired:
                program.kill()
                out, err = program.communicate()
                problems.append(f"{name}: keyloom.exe did not end after its dialog was closed")
            return program, found, text, err

        program, found, text, err = with_registry(wine, registry, run)
        print(f"{name}:\n{text}")
        if found != 0:
            problems.append(f"{name}: no window titled Error appeared")
        if detail not in text:
            problems.append(f"{name}: the dialog does not say {detail}")
        if name == "the data folder refused" and "com.lumox.keyloom" not in text:
            problems.append(f"{name}: the dialog does not name the data folder")
        if "logs" not in text:
            problems.append(f"{name}: the dialog does not name the log file")
        if program.returncode == 0:
            problems.append(f"{name}: keyloom.exe ended with status 0")
        if "error while running the application" not in err:
            problems.append(f"{name}: no run failure on standard error: {err}")
    # The administrator's policy names the runtime's folder, as the loader reads it.
    report = tmp / "report-policy.txt"
    env = base_env(build, dist, policy_file, report, with_runtime=False)
    env["KEYLOOM_STANDIN_BRIEF"] = "1"

    def run_with_policy():
        program = wine.start("keyloom.exe", [], env)
        try:
            program.communicate(timeout=120)
        except subprocess.TimeoutExpired:
            program.kill()
            program.communicate()
        return program.returncode

    status = with_registry(wine, [(POLICY_KEY, "keyloom.exe", standin)], run_with_policy)
    lines = report_lines(report)
    print("policy:\n" + "\n".join(lines))
    if status != 0 or not any(line.startswith("command_line") for line in lines):
        problems.append(f"the policy's runtime folder was not used (status {status})")
    if problems:
        sys.exit("\n".join(problems))


def test_frame(wine, build, dist, policy_file, tmp):
    problems = []
    try:
        for dpi in (96, 144):
            wine.set_dpi(dpi)
            env = base_env(build, dist, policy_file, tmp / f"report-{dpi}.txt")
            env["KEYLOOM_STANDIN_HOLD"] = "1"  # keep the window open for the probe
            program = wine.start("keyloom.exe", [], env)
            found, text = wine.probe("Keyloom", "frame")
            try:
                program.communicate(timeout=120)
            except subprocess.TimeoutExpired:
                program.kill()
                problems.append(f"{dpi} DPI: keyloom.exe did not end when its window was closed")
            print(f"at {dpi} DPI:\n{text}")
            if found != 0:
                problems.append(f"{dpi} DPI: no window titled Keyloom")
                continue
            values = {line.split()[0]: [int(v) for v in line.split()[1:]] for line in text.splitlines()}
            scale = dpi / 96
            client = values["client"]
            outer = values["outer"]
            work = values["work"]
            if values["dpi"] != [dpi]:
                problems.append(f"{dpi} DPI: the window reports {values['dpi']}")
            if client != [round(540 * scale), round(640 * scale)]:
                problems.append(f"{dpi} DPI: client area {client}, not 540 x 640 logical pixels")
            centre = [work[2] + (work[0] - outer[0]) // 2, work[3] + (work[1] - outer[1]) // 2]
            if abs(outer[2] - centre[0]) > 1 or abs(outer[3] - centre[1]) > 1:
                problems.append(f"{dpi} DPI: at {outer[2:]}, not centred at {centre}")
            shrunk = values["shrunk"]
            frame = [outer[0] - client[0], outer[1] - client[1]]
            minimum = [round(460 * scale) + frame[0], round(540 * scale) + frame[1]]
            if shrunk != minimum:
                problems.append(f"{dpi} DPI: made smaller it became {shrunk}, not {minimum}")
    finally:
        wine.set_dpi(96)
    if problems:
        sys.exit("\n".join(problems))


def report_lines(report):
    return report.read_text(encoding="utf-8").splitlines() if report.exists() else []


def test_close_early(wine, build, dist, policy_file, tmp):
    cases = [
        ("close_before_environment", "closed before environment"),
        ("close_before_controller", "closed before controller"),
        ("close_before_script", "closed before script"),
        ("close_before_events", "closed before events"),
        ("browser_exit", "ok browser_exit.view_made_again"),
    ]
    problems = []
    for scenario, wanted in cases:
        report = tmp / f"report-{scenario}.txt"
        env = base_env(build, dist, policy_file, report)
        env["KEYLOOM_STANDIN_SCENARIO"] = scenario
        program = wine.start("keyloom.exe", [], env)
        try:
            out, err = program.communicate(timeout=120)
        except subprocess.TimeoutExpired:
            program.kill()
            out, err = program.communicate()
            problems.append(f"{scenario}: keyloom.exe did not end by itself")
        lines = report_lines(report)
        print(f"{scenario}: status {program.returncode}\n" + "\n".join(lines))
        if program.returncode != 0:
            problems.append(f"{scenario}: keyloom.exe ended with {program.returncode}: {err[-2000:]}")
        if wanted not in lines:
            problems.append(f"{scenario}: the report has no '{wanted}'")
        problems += [f"{scenario}: {line}" for line in lines if line.startswith("FAIL")]
    if problems:
        sys.exit("\n".join(problems))


def test_one_window(wine, build, dist, policy_file, tmp):
    env = base_env(build, dist, policy_file, tmp / "report.txt")
    env["KEYLOOM_STANDIN_BRIEF"] = "1"  # the window comes up and stays, nothing more
    env["KEYLOOM_STANDIN_HOLD"] = "1"
    first = wine.start("keyloom.exe", [], env)
    problems = []
    try:
        # Once its web view is up (a window minimised from outside while it
        # is still being made can stall Wine's cross-process ShowWindow).
        deadline = time.monotonic() + 90
        while time.monotonic() < deadline and "done" not in report_lines(tmp / "report.txt"):
            time.sleep(0.5)
        found, text = wine.probe("Keyloom", "minimize")
        if found != 0:
            sys.exit(f"the first window did not come up: {text}")
        second = wine.start("keyloom.exe", [], env)
        try:
            second.communicate(timeout=60)
        except subprocess.TimeoutExpired:
            second.kill()
            problems.append("the second keyloom.exe did not end")
        if second.returncode != 0:
            problems.append(f"the second keyloom.exe ended with {second.returncode}")
        found, text = wine.probe("Keyloom", "state")
        print(text)
        if "iconic 0" not in text:
            problems.append("the first window was not brought back")
        if "windows 1" not in text:
            problems.append("not exactly one Keyloom window")
    finally:
        wine.probe("Keyloom", "text", timeout_ms=5000)  # closes the first window
        try:
            first.communicate(timeout=60)
        except subprocess.TimeoutExpired:
            first.kill()
            problems.append("the first keyloom.exe did not end when its window closed")
    if first.returncode != 0:
        problems.append(f"the first keyloom.exe ended with {first.returncode}")
    if problems:
        sys.exit("\n".join(problems))


def test_manifest(wine, build, dist, policy_file, tmp):
    def supported(program):
        data = (build / "bin" / program).read_bytes()
        return sorted(set(re.findall(rb'<supportedOS Id="(\{[0-9a-f-]+\})"', data)))
    window, cli = supported("keyloom.exe"), supported("keyloom-cli.exe")
    print(f"keyloom.exe {window}\nkeyloom-cli.exe {cli}")
    if not cli or window != cli:
        sys.exit("keyloom.exe does not declare the supported Windows versions keyloom-cli.exe does")


def main():
    if len(sys.argv) != 7:
        sys.exit(__doc__)
    kind, build, dist, policy_file, wine, wineserver = sys.argv[1], *map(pathlib.Path, sys.argv[2:])
    tests = {"session": test_session, "no_runtime": test_no_runtime, "frame": test_frame,
             "close_early": test_close_early, "one_window": test_one_window,
             "manifest": test_manifest}
    with tempfile.TemporaryDirectory(prefix="keyloom-window-") as tmp, \
            Wine(build, wine, wineserver) as session:
        tests[kind](session, build, dist, policy_file, pathlib.Path(tmp))


if __name__ == "__main__":
    main()
