#!/usr/bin/env bash
# `keyloom-cli update verify` against its floor, `minisign -V`, on the same
# files in the same run: 1 KB and 200 MB, prehashed and legacy signatures.
#
#   bench/verify_bench.sh [BUILD_DIR]      default: build/bench
#
# Time: build/bench/bin/interleave, product and floor alternately in every
# round (ROUNDS, default 300 for 1 KB; a fiftieth of that, at least 5, for
# 200 MB). Peak RSS: GNU time's maximum resident set size, the median of
# RSS_RUNS (default 5) runs of each command. VERIFY_BENCH_MB sets the large
# size; KEYLOOM_CLI=path times another build of keyloom-cli (an older one, say).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/bench}
case $build in /*) ;; *) build=$PWD/$build ;; esac
size_mb=${VERIFY_BENCH_MB:-200}
rounds=${ROUNDS:-300}
rss_runs=${RSS_RUNS:-5}

if [ ! -x "$build/bin/keyloom-cli" ] || [ ! -x "$build/bin/interleave" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKEYLOOM_SANITIZE=OFF \
    -DKEYLOOM_BUILD_TESTS=OFF -DKEYLOOM_BUILD_BENCHMARKS=ON >/dev/null
  cmake --build "$build" --target keyloom-cli interleave >/dev/null
fi
cli=${KEYLOOM_CLI:-$build/bin/keyloom-cli}
[ -x /usr/bin/time ] || { echo "verify_bench: GNU time (/usr/bin/time) is missing" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
minisign -G -W -p key.pub -s key.sec >/dev/null
head -c 1000 /dev/urandom > small.bin
head -c "${size_mb}M" /dev/urandom > big.bin
for file in small big; do
  for kind in prehashed legacy; do
    flag=$([ $kind = legacy ] && echo -l || true)
    minisign -S $flag -s key.sec -m $file.bin -x $file.$kind.sig -t $'build:1\tversion:0.1.6' >/dev/null
  done
done
cat big.bin > /dev/null  # into the page cache, so both tools read from memory
pubkey=$(base64 -w0 key.pub)
minisign=$(command -v minisign)  # interleave starts programs by path

echo "keyloom-cli: $cli"
echo "files: 1000 bytes and $size_mb MiB"
echo
for file in small big; do
  python3 - "$work/$file.json" "$file" <<PY
import base64, json, sys
plan_path, file = sys.argv[1], sys.argv[2]
rounds = int("$rounds") if file == "small" else max(5, int("$rounds") // 50)
commands, compare = [], []
for kind in ("prehashed", "legacy"):
    sig = base64.b64encode(open(f"{file}.{kind}.sig", "rb").read()).decode()
    ours, floor = f"update verify, {file}, {kind}", f"minisign -V, {file}, {kind}"
    commands.append({"name": ours, "argv": ["$cli", "update", "verify", "--pubkey", "$pubkey",
                                            "--signature", sig, "--version", "0.1.6", f"{file}.bin"]})
    commands.append({"name": floor, "argv": ["$minisign", "-V", "-q", "-p", "key.pub",
                                             "-x", f"{file}.{kind}.sig", "-m", f"{file}.bin"]})
    compare.append([ours, floor])
json.dump({"rounds": rounds, "warmup": min(20, rounds), "commands": commands, "compare": compare},
          open(plan_path, "w"), indent=1)
PY
  "$build/bin/interleave" "$work/$file.json"
  echo
done

# Peak RSS in KiB: the median of RSS_RUNS runs under GNU time.
rss() {
  for _ in $(seq "$rss_runs"); do
    /usr/bin/time -f '%M' -o rss.txt "$@" >/dev/null 2>&1
    cat rss.txt
  done | sort -n | awk -v n="$rss_runs" 'NR == int((n + 1) / 2)'
}
echo "| peak RSS | update verify KiB | minisign -V KiB | ratio |"
echo "|---|---:|---:|---:|"
for file in small big; do
  for kind in prehashed legacy; do
    sig=$(base64 -w0 $file.$kind.sig)
    ours=$(rss "$cli" update verify --pubkey "$pubkey" --signature "$sig" --version 0.1.6 $file.bin)
    floor=$(rss minisign -V -q -p key.pub -x $file.$kind.sig -m $file.bin)
    awk -v f="$file, $kind" -v a="$ours" -v b="$floor" 'BEGIN { printf "| %s | %d | %d | %.2f× |\n", f, a, b, a / b }'
  done
done
