#!/usr/bin/env bash
# `keyloom-cli update verify` against its floor, `minisign -V`, on the same
# files in the same run: 1 KB and 200 MB, prehashed and legacy signatures.
# The commands are interleaved round by round; each row is the median wall
# time and the median peak RSS (GNU time) of its runs, and the ratios to
# minisign.
#   bench/verify_bench.sh [BUILD_DIR]     (default: build/bench, built if needed)
# VERIFY_BENCH_RUNS (default 21 for 1 KB, a fifth of that for 200 MB),
# VERIFY_BENCH_MB (default 200), VERIFY_BENCH_OTHER=path to another
# keyloom-cli to time alongside (an older build, for before/after figures).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$here/build/bench}")  # absolute: the runs happen in a temporary folder
size_mb=${VERIFY_BENCH_MB:-200}
runs=${VERIFY_BENCH_RUNS:-21}

if [ ! -f "$build/build.ninja" ]; then
  # The same configuration as scripts/build.sh bench; only the targets used here are built.
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKEYLOOM_BUILD_TESTS=OFF \
    -DKEYLOOM_BUILD_BENCHMARKS=ON >/dev/null
fi
cmake --build "$build" --target keyloom-cli >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
minisign -G -W -p key.pub -s key.sec >/dev/null
head -c 1000 /dev/urandom > small.bin
head -c "${size_mb}M" /dev/urandom > big.bin
for file in small big; do
  minisign -S -s key.sec -m $file.bin -x $file.prehashed.sig -t $'build:1\tversion:0.1.6' >/dev/null
  minisign -S -l -s key.sec -m $file.bin -x $file.legacy.sig -t $'build:1\tversion:0.1.6' >/dev/null
done
cat big.bin > /dev/null  # into the page cache, so every tool reads from memory

python3 - "$build/bin/keyloom-cli" "${VERIFY_BENCH_OTHER:-}" "$runs" "$size_mb" <<'PY'
import base64, statistics, subprocess, sys, time

cli, other, runs, size_mb = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
pubkey = base64.b64encode(open("key.pub", "rb").read()).decode()

def run(argv):
    """Wall seconds of one run, then its peak RSS (KiB) from GNU time in a
    second run (a child forked from Python would count Python's pages)."""
    start = time.perf_counter()
    proc = subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    wall = time.perf_counter() - start
    if proc.returncode != 0:
        sys.exit(f"{argv[0]} failed: {proc.stderr.decode()}")
    subprocess.run(["/usr/bin/time", "-f", "%M", "-o", "rss.txt", *argv], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return wall, int(open("rss.txt").read().split()[-1])

print(f"median of the runs, commands interleaved round by round; ratio to minisign -V")
print(f"{'file':8} {'signature':10} {'command':28} {'time':>10} {'ratio':>6} {'peak RSS':>10} {'ratio':>6}")
for file, label, n in (("small", "1 KB", runs), ("big", f"{size_mb} MB", max(3, runs // 5))):
    for kind in ("prehashed", "legacy"):
        sig_file = f"{file}.{kind}.sig"
        sig = base64.b64encode(open(sig_file, "rb").read()).decode()
        ours = ["--pubkey", pubkey, "--signature", sig, "--version", "0.1.6", f"{file}.bin"]
        commands = {"minisign -V": ["minisign", "-V", "-q", "-p", "key.pub", "-x", sig_file, "-m", f"{file}.bin"],
                    "keyloom-cli update verify": [cli, "update", "verify", *ours]}
        if other:
            commands["(other) keyloom-cli"] = [other, "update", "verify", *ours]
        samples = {name: [] for name in commands}
        for _ in range(n):
            for name, argv in commands.items():
                samples[name].append(run(argv))
        floor_t = statistics.median(s[0] for s in samples["minisign -V"])
        floor_m = statistics.median(s[1] for s in samples["minisign -V"])
        for name, rows in samples.items():
            t = statistics.median(r[0] for r in rows)
            m = statistics.median(r[1] for r in rows)
            print(f"{label:8} {kind:10} {name:28} {t * 1000:8.2f}ms {t / floor_t:6.2f} "
                  f"{m / 1024:7.1f}MiB {m / floor_m:6.2f}")
PY
