#!/usr/bin/env python3
"""Start-up time and memory of Keyloom's window against a bare web-view window.

Under a private Xvfb display and D-Bus session, starts each program N times
(alternating, after one discarded warm-up run of each) and measures

  * time: from just before exec to the program's "ready" line on stderr —
    "keyloom-e2e: load_state answered <t>" for Keyloom (its first answered
    load_state), "bare-webview: DOMContentLoaded <t>" for the bare program
    (its tiny page's DOMContentLoaded) — both <t> in CLOCK_MONOTONIC seconds;
  * memory: the peak, over the run, of the summed VmRSS of the program and
    every descendant (WebKitWebProcess, WebKitNetworkProcess, ...), sampled
    about every 20 ms until `--settle` seconds after the ready line, and the
    same for the summed proportional set size (PSS), and at each of those two
    peaks the share of every process of the tree (the UI process, the web and
    network processes, the sandbox's bwrap and xdg-dbus-proxy);
  * from outside, through x_observer on the display (no code of either
    program involved): the window mapped (X MapNotify), its first paint (the
    first change of its pixels), and the filled form (the first change after
    which the pixels are already the final ones: for Keyloom the form with the
    load_state answer in it; for the floor its page).

Prints the medians side by side. Measure release builds: sanitizers distort both.
With --mappings N it also reads every process's smaps at the PSS peak and
prints, per process, the N mappings (libraries, fonts, heap, anonymous memory)
that differ most between the two programs; reading smaps slows the runs, so
take the times from a run without it. PSS shrinks when other programs on the
machine map the same libraries (another WebKit program, say): compare the two
programs within one run, not figures of different runs.
The floor paints in software (--software) as Keyloom does, unless --bare-args
says otherwise. Keyloom also keeps OpenGL out of its UI process and runs
JavaScript without the JIT; --bare-args '--software --no-gl --no-jit' gives
the floor the same.

    cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
    cmake -S . -B build/startup -G Ninja -DCMAKE_BUILD_TYPE=Release \\
        -DKEYLOOM_BUILD_TESTS=ON -DKEYLOOM_BUILD_BENCHMARKS=ON
    cmake --build build/startup --target keyloom-e2e bare-webview x_observer
    python3 bench/startup.py --program build/startup/bin/keyloom-e2e \\
        --bare build/startup/bin/bare-webview --observer build/startup/bin/x_observer
"""

import argparse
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
    processes share library pages with the measured tree and lower its PSS
    (the floor's, mostly shared, more than Keyloom's). True when quiet."""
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
        program = os.path.realpath(shutil.which(argv[0]) or argv[0])
        self.pids = set()
        self.shared = False  # other WebKit processes ran during the run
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


def outside_times(lines, start):
    """Seconds from exec to the window mapped, its first paint and the paint
    that already shows the final picture, from x_observer's lines."""
    window, mapped, paints = None, None, []
    for line in lines:
        parts = line.split()
        if parts[0] == "mapped" and window is None:
            window, mapped = parts[2], float(parts[1])
        elif parts[0] == "paint" and parts[2] == window and parts[3] != "0" * 16:
            paints.append((float(parts[1]), parts[3]))
    if mapped is None or not paints:
        return {}
    # The first picture is the empty window GTK shows when mapping it; the
    # first paint is the first picture that differs from it.
    blank, final = paints[0][1], paints[-1][1]
    first = next((t for t, h in paints if h != blank), paints[-1][0])
    filled = next(t for t, h in paints if h == final)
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
    """Median share of each process kind at the peaks."""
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
    print(f"{'':18}" + "".join(f"{n:>24}" for n in names) + f"{'difference':>22}")
    for kind in kinds:
        cells = [(median(n, 0, kind), median(n, 1, kind)) for n in names]
        row = "".join(f"{f'{r:.1f} / {q:.1f}':>24}" for r, q in cells)
        diff = f"{cells[0][0] - cells[1][0]:+.1f} / {cells[0][1] - cells[1][1]:+.1f}"
        print(f"{kind:18}{row}{diff:>22}")


def print_mappings(results, names, count):
    """The mappings that differ most, per process kind, from the last run of each."""
    a, b = (results[n][-1][5] for n in names)
    print()
    print(f"mappings that differ most at the PSS peak (last run of each), KiB: "
          f"RSS and PSS of {names[0]} minus {names[1]}")
    for kind in sorted(set(a) | set(b)):
        ma, mb = a.get(kind, {}), b.get(kind, {})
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


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program", required=True, help="keyloom-e2e binary")
    parser.add_argument("--bare", required=True, help="bare-webview binary (the floor)")
    parser.add_argument("--observer", help="x_observer binary: adds the outside timings")
    parser.add_argument("--bare-args", default="--software",
                        help="options for the bare program, e.g. '--sandbox' or "
                             "'--sandbox --html build/release/dist/index.html'")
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

    base = dict(os.environ)
    helpers = []
    try:
        xvfb, display = start_xvfb()
        helpers.append(xvfb)
        base["DISPLAY"] = display
        base.pop("WAYLAND_DISPLAY", None)
        bus, address = start_dbus()
        helpers.append(bus)
        base["DBUS_SESSION_BUS_ADDRESS"] = address
        # The page's silent update check must not leave the machine.
        base["KEYLOOM_TEST_UPDATE_ENDPOINTS"] = f"https://127.0.0.1:{closed_port()}/latest.json"

        programs = (("keyloom", [args.program]),
                    ("bare web view", [args.bare] + shlex.split(args.bare_args)))
        for _, argv in programs:
            measure(argv, base, args)  # warm-up: page cache, font cache
        results = {name: [] for name, _ in programs}
        for i in range(args.runs):
            order = programs if i % 2 == 0 else programs[::-1]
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

    def medians(name):
        runs = results[name]
        return (statistics.median(r[0] for r in runs) * 1000,
                statistics.median(r[1] for r in runs) / 1024,
                statistics.median(r[2] for r in runs) / 1024)

    k = medians("keyloom")
    b = medians("bare web view")
    print(f"start-up, median of {args.runs} runs each (time: exec to ready line; memory: peak "
          f"over the run of the process tree's summed VmRSS, and of its summed Pss)")
    print(f"floor: {shlex.join([args.bare] + shlex.split(args.bare_args))}")
    print(f"{'':16}{'time (ms)':>12}{'peak RSS (MiB)':>17}{'peak PSS (MiB)':>17}")
    print(f"{'keyloom':16}{k[0]:12.1f}{k[1]:17.1f}{k[2]:17.1f}")
    print(f"{'bare web view':16}{b[0]:12.1f}{b[1]:17.1f}{b[2]:17.1f}")
    print(f"{'ratio':16}{k[0] / b[0]:12.3f}{k[1] / b[1]:17.3f}{k[2] / b[2]:17.3f}")
    print(f"{'target':16}{'':>12}{'<= 1.100':>17}{'<= 1.100':>17}")
    shared = sum(r[6] for runs in results.values() for r in runs)
    if shared:
        print(f"warning: other WebKit processes ran during {shared} of the "
              f"{sum(len(runs) for runs in results.values())} runs; their shared pages lower "
              f"PSS by different amounts for the two programs: these PSS figures do not compare "
              f"with a quiet run's")
    print_breakdown(results, ("keyloom", "bare web view"))
    if args.mappings:
        print_mappings(results, ("keyloom", "bare web view"), args.mappings)
    if args.observer:
        def outside(name, key):
            values = [r[3][key] * 1000 for r in results[name] if key in r[3]]
            return statistics.median(values) if values else float("nan")
        print()
        print("seen from outside (x_observer), ms from exec, medians")
        print(f"{'':16}{'mapped':>12}{'first paint':>14}{'filled form':>14}")
        rows = {name: [outside(name, key) for key in ("mapped", "first paint", "filled")]
                for name in ("keyloom", "bare web view")}
        for name, row in rows.items():
            print(f"{name:16}{row[0]:12.1f}{row[1]:14.1f}{row[2]:14.1f}")
        k_row, b_row = rows["keyloom"], rows["bare web view"]
        print(f"{'ratio':16}{k_row[0] / b_row[0]:12.3f}{k_row[1] / b_row[1]:14.3f}"
              f"{k_row[2] / b_row[1]:14.3f}  (filled form against the floor's first paint)")
        print(f"{'target':16}{'':>12}{'':>14}{'<= 1.150':>14}")


if __name__ == "__main__":
    main()
