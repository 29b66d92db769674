#!/usr/bin/env python3
"""Start-up time and memory of Keyloom's window against two bare web-view windows.

Under a private Xvfb display and D-Bus session, starts each program N times
(interleaved round by round, after one discarded warm-up run of each):

  * keyloom      the program (keyloom-e2e: the product plus its test stand-ins,
                 so the silent update check stays on this machine);
  * tiny floor   bare-webview: a GTK window with one WebKit view showing a
                 one-line page, what any web-view program here pays at least;
  * page floor   bare-webview --page: the same bare window showing Keyloom's
                 own built page, its script answered at once from inside the
                 web process (no engine, bridge or Keyloom process), so it
                 paints the same filled form. Keyloom against it is what
                 Keyloom's own side costs; it against the tiny floor is what
                 the page itself costs.

Both floors use Keyloom's WebKit configuration unless --bare-args says
otherwise: software painting, the web process in WebKit's sandbox, no OpenGL
in the UI process and JavaScript without the JIT ('--software --sandbox
--no-gl --no-jit'), so that neither a cost Keyloom avoids nor one it chooses
to pay is counted for or against it. Measured:

  * time: from just before exec to the program's "ready" line on stderr —
    "keyloom-e2e: load_state answered <t>" for Keyloom (its first answered
    load_state), "bare-webview: DOMContentLoaded <t>" for the floors — both
    <t> in CLOCK_MONOTONIC seconds;
  * memory: the peak, over the run, of the summed VmRSS of the program and
    every descendant (WebKitWebProcess, WebKitNetworkProcess, ...), sampled
    about every 20 ms until `--settle` seconds after the ready line, and the
    same for the summed proportional set size (PSS), and at each of those two
    peaks the share of every process of the tree (the UI process, the web and
    network processes, the sandbox's bwrap and xdg-dbus-proxy);
  * from outside, through x_observer on the display (no code of the programs
    involved): the window mapped (X MapNotify), its first paint (the first
    change of its pixels: the view's empty background) and the page painted
    (the last change larger than the focused field's blinking caret: for
    Keyloom and the page floor the filled form, for the tiny floor its line).

Prints the medians side by side. Measure release builds: sanitizers distort all.
With --mappings N it also reads every process's smaps at the PSS peak and
prints, per process, the N mappings (libraries, fonts, heap, anonymous memory)
that differ most between Keyloom and each floor; reading smaps slows the runs,
so take the times from a run without it. Other WebKit programs on the machine
share library pages and lower PSS, a floor's (mostly shared) more than
Keyloom's: each run first waits for them to end (--quiet-wait), and the
summary warns about runs they shared.

    scripts/build.sh bench
    python3 bench/startup.py --program build/bench/bin/keyloom-e2e \\
        --bare build/bench/bin/bare-webview --observer build/bench/bin/x_observer
"""

import argparse
import json
import os
import re
import shlex
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

READY = re.compile(rb"^(?:keyloom-e2e: load_state answered|bare-webview: DOMContentLoaded) "
                   rb"([0-9]+(?:\.[0-9]+)?)\s*$")


def children_map():
    """Parent pid -> child pids, and the pids of every WebKit helper, from /proc."""
    kids, webkit = {}, set()
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat", "rb") as f:
                stat = f.read()
        except OSError:
            continue
        # The command name is in parentheses and may hold blanks; ppid follows it.
        fields = stat[stat.rfind(b")") + 2:].split()
        kids.setdefault(int(fields[1]), []).append(int(name))
        # A zombie (an ended run's helper not yet reaped) maps nothing.
        if fields[0] != b"Z" and stat[stat.find(b"(") + 1:stat.rfind(b")")].startswith(b"WebKit"):
            webkit.add(int(name))
    return kids, webkit


def alive(pid):
    """True while pid runs (a zombie has ended)."""
    try:
        with open(f"/proc/{pid}/stat", "rb") as f:
            stat = f.read()
    except OSError:
        return False
    return stat[stat.rfind(b")") + 2:].split()[0] != b"Z"


def tree(pid):
    """The pids of pid's tree, and whether WebKit helpers outside it run."""
    kids, webkit = children_map()
    found, todo = [], [pid]
    while todo:
        p = todo.pop()
        found.append(p)
        todo.extend(kids.get(p, ()))
    return found, bool(webkit - set(found))


def wait_for_quiet(limit):
    """Waits up to limit seconds until no other WebKit program runs: their
    processes share library pages with the measured tree and lower its PSS.
    True when quiet."""
    deadline = time.monotonic() + limit
    while True:
        _, webkit = children_map()
        if not webkit:
            return True
        if time.monotonic() >= deadline:
            return False
        time.sleep(0.2)


def field_kib(path, name):
    try:
        with open(path, "rb") as f:
            for line in f:
                if line.startswith(name):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def rss_kib(pid):
    return field_kib(f"/proc/{pid}/status", b"VmRSS:")


def pss_kib(pid):
    # Proportional set size: shared pages split among the processes that map
    # them, so the sum over the tree does not count the WebKit library thrice.
    return field_kib(f"/proc/{pid}/smaps_rollup", b"Pss:")


# Command names of the processes WebKit starts, as the table shows them.
KINDS = {"WebKitWebProces": "web process", "WebKitNetworkPr": "network process"}


def process_kind(pid, root):
    if pid == root:
        return "UI process"
    try:
        with open(f"/proc/{pid}/comm") as f:
            name = f.read().strip()
    except OSError:
        return "(ended)"
    return KINDS.get(name, name)


def by_kind(kib, kinds):
    """Sums per-pid figures per process kind."""
    out = {}
    for pid, value in kib.items():
        out[kinds[pid]] = out.get(kinds[pid], 0) + value
    return out


MAPPING = re.compile(r"^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$")


def mappings_kib(pid, program):
    """Mapping name -> [RSS, PSS] in KiB from /proc/PID/smaps; anonymous
    mappings are summed as [anon], the program's own file as <program>."""
    out = {}
    name = None
    try:
        with open(f"/proc/{pid}/smaps") as f:
            for line in f:
                m = MAPPING.match(line)
                if m:
                    name = m.group(1).strip() or "[anon]"
                    if name == program:
                        name = "<program>"
                    elif name.startswith(("/lib/", "/lib64/")):
                        name = "/usr" + name  # the sandbox shows /usr/lib as /lib
                    out.setdefault(name, [0, 0])
                elif name is not None and line.startswith(("Rss:", "Pss:")):
                    out[name][0 if line.startswith("Rss:") else 1] += int(line.split()[1])
    except OSError:
        pass
    return out


class Run:
    """One start of a program: its ready time and the peak RSS of its tree."""

    def __init__(self, argv, env, timeout, settle, interval, observer, mappings=False):
        self.ready_at = None
        self.outside = {}
        self.peak_kib = 0
        self.peak_pss_kib = 0
        self.rss_by_kind = {}  # at the RSS peak
        self.pss_by_kind = {}  # at the PSS peak
        self.mappings = {}  # kind -> mapping -> [RSS, PSS], at the PSS peak
        self.pids = set()
        self.shared = False  # other WebKit processes ran during the run
        program = os.path.realpath(shutil.which(argv[0]) or argv[0])
        self._ready = threading.Event()
        watcher = None
        if observer:
            watcher = subprocess.Popen([observer], env=env, stdin=subprocess.PIPE,
                                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            if not watcher.stdout.readline().startswith(b"ready "):
                raise RuntimeError("x_observer did not start")
        start = time.monotonic()
        self.proc = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        reader = threading.Thread(target=self._read, daemon=True)
        reader.start()
        deadline = start + timeout
        settle_until = None
        while True:
            pids, others = tree(self.proc.pid)
            self.pids.update(pids)
            self.shared = self.shared or others
            kinds = {p: process_kind(p, self.proc.pid) for p in pids}
            rss = {p: rss_kib(p) for p in pids}
            pss = {p: pss_kib(p) for p in pids}
            if sum(rss.values()) > self.peak_kib:
                self.peak_kib = sum(rss.values())
                self.rss_by_kind = by_kind(rss, kinds)
            if sum(pss.values()) > self.peak_pss_kib:
                self.peak_pss_kib = sum(pss.values())
                self.pss_by_kind = by_kind(pss, kinds)
                if mappings:
                    self.mappings = {}
                    for p in pids:
                        into = self.mappings.setdefault(kinds[p], {})
                        for name, (r, q) in mappings_kib(p, program).items():
                            into.setdefault(name, [0, 0])
                            into[name][0] += r
                            into[name][1] += q
            now = time.monotonic()
            if self._ready.is_set() and settle_until is None:
                settle_until = now + settle
            if settle_until is not None and now >= settle_until:
                break
            if self.proc.poll() is not None:
                break
            if now > deadline:
                break
            time.sleep(interval)
        self.seconds = None if self.ready_at is None else self.ready_at - start
        if watcher:
            watcher.stdin.close()
            self.outside = outside_times(watcher.stdout.read().decode().splitlines(), start)
            watcher.wait(timeout=10)
        self._stop()
        reader.join(timeout=5)

    def _read(self):
        for line in self.proc.stderr:
            m = READY.match(line)
            if m and self.ready_at is None:
                self.ready_at = float(m.group(1))
                self._ready.set()
        self.proc.stderr.close()

    def _stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        # The web and network processes follow the UI process; make sure of it,
        # touching only processes this run saw in its own tree.
        deadline = time.monotonic() + 5
        for pid in sorted(self.pids - {self.proc.pid}):
            while alive(pid) and time.monotonic() < deadline:
                time.sleep(0.02)
            if alive(pid):
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass


# A text caret's blink: a line one or two pixels wide and about a line of text
# high (18 pixels in both windows) appears and goes every half second for as
# long as a field has the focus; no change of the page itself is that small.
CARET_PIXELS = 64


def outside_times(lines, start):
    """Seconds from exec to the window mapped, its first paint and the paint
    that shows the final picture (the last change larger than the caret's
    blink), from x_observer's lines."""
    window, mapped, paints = None, None, []
    for line in lines:
        parts = line.split()
        if parts[0] == "mapped" and window is None:
            window, mapped = parts[2], float(parts[1])
        elif parts[0] == "paint" and parts[2] == window and parts[3] != "0" * 16:
            paints.append((float(parts[1]), parts[3], int(parts[4])))
    if mapped is None or not paints:
        return {}
    # The first picture is the empty window GTK shows when mapping it; the
    # first paint is the first picture that differs from it.
    blank = paints[0][1]
    first = next((t for t, h, _ in paints if h != blank), paints[-1][0])
    filled = max((t for t, _, changed in paints if changed > CARET_PIXELS), default=paints[0][0])
    return {"mapped": mapped - start, "first paint": first - start, "filled": filled - start}


def start_xvfb():
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x1024x24",
                             "-nolisten", "tcp"], pass_fds=(write_fd,),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    with os.fdopen(read_fd) as f:
        display = f.readline().strip()
    if not display:
        raise RuntimeError("Xvfb did not report a display")
    return xvfb, f":{display}"


def start_dbus():
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    address = bus.stdout.readline().strip()
    if not address:
        raise RuntimeError("dbus-daemon did not report an address")
    return bus, address


def closed_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def run_env(base, home):
    env = dict(base)
    env["HOME"] = home
    for name, sub in (("XDG_CONFIG_HOME", ".config"), ("XDG_DATA_HOME", ".local/share"),
                      ("XDG_CACHE_HOME", ".cache"), ("XDG_STATE_HOME", ".local/state")):
        os.makedirs(os.path.join(home, sub), exist_ok=True)
        env[name] = os.path.join(home, sub)
    runtime = os.path.join(home, "runtime")
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    env["XDG_RUNTIME_DIR"] = runtime
    return env


def measure(argv, base_env, args):
    wait_for_quiet(args.quiet_wait)
    with tempfile.TemporaryDirectory(prefix="keyloom-startup-") as home:
        run = Run(argv, run_env(base_env, home), args.timeout, args.settle, args.interval,
                  args.observer, args.mappings > 0)
    if run.seconds is None:
        sys.exit(f"startup: {shlex.join(argv)} printed no ready line within {args.timeout} s "
                 f"(exit status {run.proc.returncode})")
    return (run.seconds, run.peak_kib, run.peak_pss_kib, run.outside,
            (run.rss_by_kind, run.pss_by_kind), run.mappings, run.shared)


def print_breakdown(results, names):
    """Median share of each process kind at the peaks, and Keyloom's
    difference from each floor."""
    order = ["UI process", "web process", "network process"]
    kinds = set()
    for name in names:
        for r in results[name]:
            kinds.update(r[4][0])
            kinds.update(r[4][1])
    kinds = [k for k in order if k in kinds] + sorted(kinds - set(order))

    def median(name, which, kind):
        return statistics.median(r[4][which].get(kind, 0) for r in results[name]) / 1024

    print()
    print("per process at the peaks, MiB, medians (RSS at the RSS peak / PSS at the PSS peak)")
    floors = names[1:]
    print(f"{'':16}" + "".join(f"{n:>16}" for n in names) +
          "".join(f"{names[0] + ' - ' + f:>26}" for f in floors))
    for kind in kinds:
        cells = {n: (median(n, 0, kind), median(n, 1, kind)) for n in names}
        row = "".join(f"{f'{cells[n][0]:.1f} / {cells[n][1]:.1f}':>16}" for n in names)
        k = cells[names[0]]
        diffs = "".join(f"{f'{k[0] - cells[f][0]:+.1f} / {k[1] - cells[f][1]:+.1f}':>26}"
                        for f in floors)
        print(f"{kind:16}{row}{diffs}")


def print_mappings(results, names, count):
    """The mappings that differ most between Keyloom and each floor, per
    process kind, from the last run of each."""
    ours = results[names[0]][-1][5]
    for floor_name in names[1:]:
        theirs = results[floor_name][-1][5]
        print()
        print(f"mappings that differ most at the PSS peak (last run of each), KiB: "
              f"RSS and PSS of {names[0]} minus the {floor_name}")
        for kind in sorted(set(ours) | set(theirs)):
            ma, mb = ours.get(kind, {}), theirs.get(kind, {})
            rows = []
            for name in set(ma) | set(mb):
                ra, qa = ma.get(name, (0, 0))
                rb, qb = mb.get(name, (0, 0))
                rows.append((ra - rb, qa - qb, name))
            total = (sum(r[0] for r in rows), sum(r[1] for r in rows))
            print(f"  {kind}: {total[0]:+d} RSS {total[1]:+d} PSS")
            rows.sort(key=lambda r: -(abs(r[0]) + abs(r[1])))
            for r in [r for r in rows if r[0] or r[1]][:count]:
                print(f"    {r[0]:+8d} {r[1]:+8d}  {r[2]}")


def page_answers(program, path):
    """What the page floor answers the page: Keyloom's own state record for an
    empty home and its version, from the keyloom-cli built beside the program."""
    cli = os.path.join(os.path.dirname(program), "keyloom-cli")
    with tempfile.TemporaryDirectory(prefix="keyloom-startup-") as home:
        env = {k: v for k, v in os.environ.items() if k != "XDG_CONFIG_HOME"}
        env["HOME"] = home
        state = json.loads(subprocess.run([cli, "status", "--json"], env=env, check=True,
                                          capture_output=True, text=True).stdout)
    version = subprocess.run([cli, "--version"], check=True, capture_output=True,
                             text=True).stdout.split()[-1]
    with open(path, "w", encoding="utf-8") as f:
        json.dump({"load_state": state, "app.version": version}, f, ensure_ascii=False)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program", required=True, help="keyloom-e2e binary")
    parser.add_argument("--bare", required=True, help="bare-webview binary (the floors)")
    parser.add_argument("--observer", help="x_observer binary: adds the outside timings")
    parser.add_argument("--bare-args", default="--software --sandbox --no-gl --no-jit",
                        help="options for both floors (default: Keyloom's WebKit "
                             "configuration); e.g. '--bare-args=--software' for a floor "
                             "without the sandbox and Keyloom's start-up switches")
    parser.add_argument("--page", help="Keyloom's built page folder for the page floor "
                                       "(default: dist beside the program's bin folder)")
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--settle", type=float, default=1.0,
                        help="seconds to keep sampling memory after the ready line")
    parser.add_argument("--interval", type=float, default=0.02, help="memory sampling period")
    parser.add_argument("--timeout", type=float, default=60.0, help="per-run limit")
    parser.add_argument("--pause", type=float, default=0.5,
                        help="seconds of quiet between runs, so one run's teardown does not "
                             "slow the next")
    parser.add_argument("--verbose", action="store_true", help="print every run")
    parser.add_argument("--quiet-wait", type=float, default=60.0, metavar="SECONDS",
                        help="before each run, wait up to this long for other WebKit programs "
                             "on the machine to end (they lower PSS)")
    parser.add_argument("--mappings", type=int, default=0, metavar="N",
                        help="also print, per process, the N mappings that differ most "
                             "(slows the runs: take the times from a run without it)")
    args = parser.parse_args()
    for tool in ("Xvfb", "dbus-daemon"):
        if not shutil.which(tool):
            sys.exit(f"startup: {tool} not found (install xvfb and dbus)")
    page = args.page or os.path.join(os.path.dirname(os.path.dirname(
        os.path.abspath(args.program))), "dist")
    if not os.path.isfile(os.path.join(page, "index.html")):
        sys.exit(f"startup: no built page in {page} (give --page)")

    base = dict(os.environ)
    helpers = []
    work = tempfile.TemporaryDirectory(prefix="keyloom-startup-")
    try:
        answers = os.path.join(work.name, "answers.json")
        page_answers(args.program, answers)
        xvfb, display = start_xvfb()
        helpers.append(xvfb)
        base["DISPLAY"] = display
        base.pop("WAYLAND_DISPLAY", None)
        bus, address = start_dbus()
        helpers.append(bus)
        base["DBUS_SESSION_BUS_ADDRESS"] = address
        # The page's silent update check must not leave the machine.
        base["KEYLOOM_TEST_UPDATE_ENDPOINTS"] = f"https://127.0.0.1:{closed_port()}/latest.json"

        floor = [args.bare] + shlex.split(args.bare_args)
        programs = (("keyloom", [args.program]),
                    ("tiny floor", floor),
                    ("page floor", floor + ["--page", page, "--answers", answers]))
        for _, argv in programs:
            measure(argv, base, args)  # warm-up: page cache, font cache
        results = {name: [] for name, _ in programs}
        for i in range(args.runs):
            # Each program goes first, second and last equally often.
            order = programs[i % 3:] + programs[:i % 3]
            for name, argv in order:
                time.sleep(args.pause)
                results[name].append(measure(argv, base, args))
                if args.verbose:
                    secs, rss, pss, outside = results[name][-1][:4]
                    seen = " ".join(f"{k} {v * 1000:.1f} ms" for k, v in outside.items())
                    shared = "  (other WebKit processes ran)" if results[name][-1][6] else ""
                    print(f"  {name:14} {secs * 1000:8.1f} ms {rss / 1024:8.1f} MiB RSS "
                          f"{pss / 1024:8.1f} MiB PSS  {seen}{shared}", flush=True)
    finally:
        for proc in reversed(helpers):
            proc.terminate()
            try:
                proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                proc.kill()
        work.cleanup()

    def medians(name):
        runs = results[name]
        return (statistics.median(r[0] for r in runs) * 1000,
                statistics.median(r[1] for r in runs) / 1024,
                statistics.median(r[2] for r in runs) / 1024)

    names = [name for name, _ in programs]
    m = {name: medians(name) for name in names}
    print(f"start-up, median of {args.runs} runs each (time: exec to ready line; memory: peak "
          f"over the run of the process tree's summed VmRSS, and of its summed Pss)")
    print(f"floors: {shlex.join(floor)} [--page {page}]")
    print(f"{'':16}{'time (ms)':>12}{'peak RSS (MiB)':>17}{'peak PSS (MiB)':>17}")
    for name in names:
        print(f"{name:16}{m[name][0]:12.1f}{m[name][1]:17.1f}{m[name][2]:17.1f}")
    for floor_name in ("tiny floor", "page floor"):
        k, b = m["keyloom"], m[floor_name]
        print(f"{'/ ' + floor_name:16}{k[0] / b[0]:12.3f}{k[1] / b[1]:17.3f}{k[2] / b[2]:17.3f}")
    print(f"{'target':16}{'':>12}{'<= 1.100':>17}{'<= 1.100':>17}  (against the tiny floor)")
    shared = sum(r[6] for runs in results.values() for r in runs)
    if shared:
        print(f"warning: other WebKit processes ran during {shared} of the "
              f"{sum(len(runs) for runs in results.values())} runs; their shared pages lower "
              f"PSS by different amounts for each program: these PSS figures do not compare "
              f"with a quiet run's")
    print_breakdown(results, names)
    if args.mappings:
        print_mappings(results, names, args.mappings)
    if args.observer:
        def outside(name, key):
            values = [r[3][key] * 1000 for r in results[name] if key in r[3]]
            return statistics.median(values) if values else float("nan")
        keys = ("mapped", "first paint", "filled")
        rows = {name: [outside(name, key) for key in keys] for name in names}
        print()
        print("seen from outside (x_observer), ms from exec, medians")
        print(f"{'':16}{'mapped':>12}{'first paint':>14}{'page painted':>14}")
        for name in names:
            row = rows[name]
            print(f"{name:16}{row[0]:12.1f}{row[1]:14.1f}{row[2]:14.1f}")
        for floor_name in ("tiny floor", "page floor"):
            k, b = rows["keyloom"], rows[floor_name]
            print(f"{'/ ' + floor_name:16}{k[0] / b[0]:12.3f}{k[1] / b[1]:14.3f}"
                  f"{k[2] / b[2]:14.3f}")
        print(f"{'target':16}{'':>12}{'':>14}{'<= 1.150':>14}  (the filled form against the "
              f"tiny floor's painted page)")


if __name__ == "__main__":
    main()
