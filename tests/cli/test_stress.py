#!/usr/bin/env python3
"""keyloom-cli apply under SIGKILL at random moments and under concurrent writers.

The binary comes from KEYLOOM_CLI, the key prefix from KEYLOOM_KEY_PREFIX
(CTest sets both). Figures go to standard output; KEYLOOM_STRESS_SEED repeats
a run, KEYLOOM_STRESS_KILLS and KEYLOOM_STRESS_WORKERS / _RUNS scale it.
"""

import ctypes
import json
import os
import random
import re
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

CLI = os.environ.get("KEYLOOM_CLI", "")
PREFIX = os.environ.get("KEYLOOM_KEY_PREFIX", "sk-")
SEED = int(os.environ.get("KEYLOOM_STRESS_SEED", str(random.SystemRandom().randrange(1 << 30))))
NAME = "opencode.json"
BACKUP = re.compile(r"^opencode\.json\.lumox-.*\.bak$")


def is_temporary(name):
    return name.startswith(".opencode.json.lumox-") and name.endswith(".tmp")


class Home:
    """A fresh home; the content a completed apply writes is known for any key."""

    def __init__(self, case):
        self.root = tempfile.mkdtemp(prefix="keyloom-stress-")
        case.addCleanup(shutil.rmtree, self.root, ignore_errors=True)
        self.env = {k: v for k, v in os.environ.items() if k != "XDG_CONFIG_HOME"}
        self.env["HOME"] = self.root
        self.dir = os.path.join(self.root, ".config", "opencode")
        self.file = os.path.join(self.dir, NAME)
        self.first_key = PREFIX + "first0key0000"
        self.apply(self.first_key)
        self.template = self.read(self.file)

    def start(self, key, *extra):
        p = subprocess.Popen([CLI, "apply", *extra], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, env=self.env)
        p.stdin.write(f"gemini={key}\n".encode())
        p.stdin.close()
        p.stdin = None  # communicate() only reads
        return p

    def apply(self, key):
        p = self.start(key)
        out, err = p.communicate(timeout=60)
        if p.returncode != 0:
            raise AssertionError(f"apply failed: {err.decode(errors='replace')}")

    def content(self, key):
        # Keys of letters and digits appear once in the file, unescaped.
        return self.template.replace(self.first_key.encode(), key.encode())

    @staticmethod
    def read(path):
        with open(path, "rb") as f:
            return f.read()

    def names(self):
        return sorted(os.listdir(self.dir))

    def backups(self):
        return [n for n in self.names() if BACKUP.match(n)]

    def kept(self):
        return [n for n in self.names() if n.endswith(".kept")]

    def kept_figures(self):
        """The kept copies: how many, how many others may read, how many distinct contents."""
        paths = [os.path.join(self.dir, n) for n in self.kept()]
        readable = sum(1 for p in paths if os.stat(p).st_mode & 0o077)
        return len(paths), readable, len({self.read(p) for p in paths})


class KillDuringApplyTest(unittest.TestCase):
    """SIGKILL at a random moment of an apply that really changes the file."""

    def test_sigkill_leaves_the_old_or_the_new_file(self):
        kills = int(os.environ.get("KEYLOOM_STRESS_KILLS", "300"))
        rng = random.Random(SEED)
        home = Home(self)
        for i in range(6):
            home.apply(f"{PREFIX}warm{i}key00000")
        self.assertEqual(len(home.backups()), 5)

        # Spread the kills over the whole run time of one apply, and a little past it.
        durations = []
        for i in range(7):
            t = time.perf_counter()
            home.apply(f"{PREFIX}time{i}key00000")
            durations.append(time.perf_counter() - t)
        span = statistics.median(durations) * 1.2

        states = {"nothing written": 0, "temporary of the backup": 0, "backup made, file old": 0,
                  "temporary of the file": 0, "file replaced, not pruned": 0, "complete": 0}
        bad = []
        early, late = [], []
        for i in range(kills):
            before = home.read(home.file)
            backups_before = set(home.backups())
            key = f"{PREFIX}kill{i:04d}k{rng.randrange(1 << 30):09d}"
            after = home.content(key)
            # Half the kills anywhere in the run, half in the window between the
            # latest kills that came too early and the earliest that came too late.
            lo = statistics.median(early[-25:]) if early else 0
            hi = statistics.median(late[-25:]) if late else span
            delay = rng.uniform(lo, max(lo, hi)) if i % 2 else rng.uniform(0, span)
            p = home.start(key)
            time.sleep(delay)
            p.send_signal(signal.SIGKILL)
            p.communicate(timeout=60)

            now = home.read(home.file)
            try:
                json.loads(now)
            except ValueError:
                bad.append((i, "not JSON"))
            if now not in (before, after):
                bad.append((i, "neither the old nor the new content"))
            temps = [n for n in home.names() if is_temporary(n)]
            new_backups = set(home.backups()) - backups_before
            for n in home.backups():
                try:
                    json.loads(home.read(os.path.join(home.dir, n)))
                except ValueError:
                    bad.append((i, f"backup {n} is not JSON"))
            # Where the kill landed, told by what it left behind.
            if any(".bak.lumox-" in n for n in temps):
                states["temporary of the backup"] += 1
            elif temps:
                states["temporary of the file"] += 1
            elif now == before:
                states["backup made, file old" if new_backups else "nothing written"] += 1
                if not new_backups:
                    early.append(delay)
            else:
                states["complete" if len(home.backups()) == 5 else "file replaced, not pruned"] += 1
                if len(home.backups()) == 5:
                    late.append(delay)
            # The next completed run puts everything in order again, and removes
            # the temporaries (they may hold a full key) of the run it killed.
            follow = f"{PREFIX}next{i:04d}key0000"
            home.apply(follow)
            if home.read(home.file) != home.content(follow):
                bad.append((i, "the next run did not write its content"))
            if len(home.backups()) != 5:
                bad.append((i, f"{len(home.backups())} backups after the next run"))
            stray = [n for n in home.names() if is_temporary(n)]
            if stray:
                bad.append((i, f"{len(stray)} temporaries left after the next run"))

        mid_write = sum(v for k, v in states.items() if k not in ("nothing written", "complete"))
        print(f"\nseed {SEED}: {kills} kills within {span * 1000:.1f} ms of the start; "
              f"{mid_write} landed mid-write; {len(bad)} bad files", flush=True)
        for k, v in states.items():
            print(f"  {k}: {v}")
        self.assertEqual(bad, [])
        # The kills must reach into the write itself, or the test proves nothing.
        self.assertGreater(mid_write, 0)


class EditorRaceTest(unittest.TestCase):
    """An editor saving by rename while apply runs: its edit must survive somewhere."""

    def test_an_editors_save_is_in_the_file_or_kept(self):
        rounds = int(os.environ.get("KEYLOOM_STRESS_ROUNDS", "200"))
        rng = random.Random(SEED)
        home = Home(self)
        lost, failed, where = [], 0, {"the file": 0, "a backup": 0, "a kept copy": 0}
        for i in range(rounds):
            edit = json.dumps({"theme": f"edit-{i}-{rng.randrange(1 << 30)}"}).encode() + b"\n"
            delay = rng.uniform(0, 0.040)
            p = home.start(f"{PREFIX}race{i:04d}key0000")
            time.sleep(delay)
            # As editors save: a new file beside it, synced, renamed over the name.
            tmp = os.path.join(home.dir, f".editor-{i}.swp")
            with open(tmp, "wb") as f:
                f.write(edit)
                f.flush()
                os.fsync(f.fileno())
            os.rename(tmp, home.file)
            p.communicate(timeout=60)
            failed += p.returncode != 0
            found = [n for n in home.names() if home.read(os.path.join(home.dir, n)) == edit]
            if not found:
                lost.append(i)
            elif NAME in found:
                where["the file"] += 1
            elif any(n.endswith(".kept") for n in found):
                where["a kept copy"] += 1
            else:
                where["a backup"] += 1
        kept, readable, distinct = home.kept_figures()
        print(f"\nseed {SEED}: {rounds} rounds, the editor 0-40 ms after apply started; "
              f"{len(lost)} edits lost, {failed} applies failed; {kept} kept copies left "
              f"({readable} readable by others, {distinct} distinct)", flush=True)
        for k, v in where.items():
            print(f"  edit in {k}: {v}")
        self.assertEqual(lost, [])
        # The editor's files are 0644; a copy of one is still the owner's alone.
        self.assertEqual(readable, 0)
        self.assertLessEqual(kept, 5)
        self.assertEqual(distinct, kept)


class Watch:
    """Backup names as they appear and go (inotify), to catch one replacing another."""

    IN_MOVED_FROM, IN_MOVED_TO, IN_CREATE, IN_DELETE, IN_Q_OVERFLOW = 0x40, 0x80, 0x100, 0x200, 0x4000

    def __init__(self, directory):
        self.libc = ctypes.CDLL("libc.so.6", use_errno=True)
        self.fd = self.libc.inotify_init1(os.O_CLOEXEC)
        if self.fd < 0:
            raise OSError(ctypes.get_errno(), "inotify_init1")
        mask = self.IN_MOVED_FROM | self.IN_MOVED_TO | self.IN_CREATE | self.IN_DELETE
        if self.libc.inotify_add_watch(self.fd, directory.encode(), mask) < 0:
            raise OSError(ctypes.get_errno(), "inotify_add_watch")
        self.live = {n for n in os.listdir(directory) if BACKUP.match(n)}
        self.created = 0
        self.replaced = []
        self.overflow = False
        self.stop = False
        self.thread = threading.Thread(target=self._run)
        self.thread.start()

    def _run(self):
        import select
        while True:
            ready, _, _ = select.select([self.fd], [], [], 0.05)
            if not ready:
                if self.stop:
                    break
                continue
            data = os.read(self.fd, 1 << 20)
            offset = 0
            while offset < len(data):
                _, mask, _, length = struct.unpack_from("iIII", data, offset)
                name = data[offset + 16:offset + 16 + length].rstrip(b"\0").decode(errors="replace")
                offset += 16 + length
                if mask & self.IN_Q_OVERFLOW:
                    self.overflow = True
                if not BACKUP.match(name):
                    continue
                if mask & (self.IN_CREATE | self.IN_MOVED_TO):
                    self.created += 1
                    if name in self.live:  # a new entry over a live backup: it was replaced
                        self.replaced.append(name)
                    self.live.add(name)
                elif mask & (self.IN_DELETE | self.IN_MOVED_FROM):
                    self.live.discard(name)

    def close(self):
        self.stop = True
        self.thread.join()
        os.close(self.fd)


class ConcurrentApplyTest(unittest.TestCase):
    """Several processes applying at once, each a series of different keys."""

    def test_concurrent_writers_never_replace_each_others_backups(self):
        workers = int(os.environ.get("KEYLOOM_STRESS_WORKERS", "8"))
        runs = int(os.environ.get("KEYLOOM_STRESS_RUNS", "50"))
        home = Home(self)
        initial = home.read(home.file)
        watch = Watch(home.dir)
        failures = []
        contents = {initial}
        lock = threading.Lock()
        go = threading.Barrier(workers)

        def worker(w):
            go.wait()
            for r in range(runs):
                key = f"{PREFIX}w{w:02d}r{r:03d}key000"
                with lock:
                    contents.add(home.content(key))
                p = home.start(key, "--json")
                out, err = p.communicate(timeout=120)
                if p.returncode != 0:
                    with lock:
                        failures.append(err.decode(errors="replace"))

        threads = [threading.Thread(target=worker, args=(w,)) for w in range(workers)]
        started = time.perf_counter()
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        elapsed = time.perf_counter() - started
        watch.close()

        final = home.read(home.file)
        problems = []
        if final not in contents:
            problems.append("the final file is none of the contents written")
        json.loads(final)
        for n in home.backups():
            b = home.read(os.path.join(home.dir, n))
            json.loads(b)
            if b not in contents:
                problems.append(f"backup {n} holds a content nobody wrote")
        temps = [n for n in home.names() if is_temporary(n)]
        distinct = len({home.read(os.path.join(home.dir, n)) for n in home.backups()})
        kept, readable, kept_distinct = home.kept_figures()
        print(f"\n{workers} processes x {runs} applies in {elapsed:.1f} s: {len(failures)} failures, "
              f"{watch.created} backups made, {len(watch.replaced)} replaced another, "
              f"{len(home.backups())} left ({distinct} distinct), {len(temps)} temporary files left, "
              f"{kept} kept copies ({readable} readable by others, {kept_distinct} distinct)", flush=True)
        self.assertFalse(watch.overflow, "inotify queue overflowed: the count is incomplete")
        self.assertEqual(failures, [])
        self.assertEqual(watch.replaced, [])
        self.assertEqual(problems, [])
        self.assertEqual(temps, [])
        self.assertGreater(watch.created, 0)
        # Writers that all read the same old file back it up once, not once each.
        self.assertGreater(distinct, 1)
        self.assertLessEqual(kept, 5)
        self.assertEqual(kept_distinct, kept)
        # One more ordinary run leaves the usual five.
        home.apply(PREFIX + "final0key0000")
        self.assertEqual(len(home.backups()), 5)


if __name__ == "__main__":
    if not (CLI and os.access(CLI, os.X_OK)):
        sys.exit("KEYLOOM_CLI must name the built keyloom-cli")
    unittest.main(argv=sys.argv[:1] + sys.argv[1:], verbosity=2)
