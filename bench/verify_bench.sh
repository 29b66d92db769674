#!/usr/bin/env bash
# Times the update signature check on a 200 MB file, prehashed and legacy
# minisign signatures, against `minisign -V` on the same file in the same run,
# with peak memory (GNU time's maximum resident set size).
#   bench/verify_bench.sh [BUILD_DIR]     (default: build/bench, built if needed)
# Uses `keyloom-cli update verify` when the CLI offers it, else bench's verify_main.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$here/build/bench}")  # absolute: the runs happen in a temporary folder
size_mb=${VERIFY_BENCH_MB:-200}
runs=${VERIFY_BENCH_RUNS:-3}

if [ ! -f "$build/build.ninja" ]; then
  # The same configuration as scripts/build.sh bench; only the targets used here are built.
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKEYLOOM_BUILD_TESTS=OFF \
    -DKEYLOOM_BUILD_BENCHMARKS=ON >/dev/null
fi
cmake --build "$build" --target verify_main >/dev/null
cmake --build "$build" --target keyloom-cli keyloom-cli-update >/dev/null 2>&1 || true

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
minisign -G -W -p key.pub -s key.sec >/dev/null
head -c "${size_mb}M" /dev/urandom > update.bin
minisign -S -s key.sec -m update.bin -x prehashed.sig -t $'build:1\tversion:0.1.6' >/dev/null
minisign -S -l -s key.sec -m update.bin -x legacy.sig -t $'build:1\tversion:0.1.6' >/dev/null
pubkey=$(base64 -w0 key.pub)

cli="$build/bin/keyloom-cli"
if [ -x "$cli" ] && "$cli" update verify --help >/dev/null 2>&1; then
  ours=("$cli" update verify)
  ours_name="keyloom-cli update verify"
else
  ours=("$build/bin/verify_main")
  ours_name="verify_main"
fi

# Prints "seconds max_rss_kb" of one run; fails if the command fails.
measure() {
  /usr/bin/time -f '%e %M' -o time.txt "$@" >/dev/null 2>err.txt || { cat err.txt >&2; return 1; }
  cat time.txt
}

# The median of $runs runs, wall seconds and peak RSS in MiB.
median_of() {
  local rows=()
  for _ in $(seq "$runs"); do rows+=("$(measure "$@")"); done
  printf '%s\n' "${rows[@]}" | sort -n | awk -v n="$runs" 'NR == int((n + 1) / 2) { printf "%8.2f s %8.1f MiB\n", $1, $2 / 1024 }'
}

cat update.bin > /dev/null  # into the page cache, so both tools read from memory
echo "file: ${size_mb} MiB, median of $runs runs (wall time, peak RSS)"
for kind in prehashed legacy; do
  sig=$(base64 -w0 "$kind.sig")
  printf '%-10s %-28s %s\n' "$kind" "$ours_name" \
    "$(median_of "${ours[@]}" --pubkey "$pubkey" --signature "$sig" --version 0.1.6 update.bin)"
  printf '%-10s %-28s %s\n' "$kind" "minisign -V" \
    "$(median_of minisign -V -q -p key.pub -x "$kind.sig" -m update.bin)"
done
