#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan + UBSan, build/fuzz) and runs each
# on its corpus, several at a time.
#
#   scripts/fuzz.sh [SECONDS]   every target for SECONDS (default 60)
#   scripts/fuzz.sh --runs N    every target for N inputs (what CI does)
#
# FUZZ_JOBS targets run at once (default 4); FUZZ_TARGETS limits the list.
# New inputs go to build/fuzz/corpus/<target> (seeded from fuzz/corpus); a
# crash leaves its input in build/fuzz/artifacts/<target>/ and fails the run:
# fix it and add the input to fuzz/corpus/<target>.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="$here/build/fuzz"
limit=(-max_total_time=60)
if [ "${1:-}" = "--runs" ]; then
  limit=(-runs="${2:?--runs needs a number}")
elif [ -n "${1:-}" ]; then
  limit=(-max_total_time="$1")
fi
jobs=${FUZZ_JOBS:-4}

if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKEYLOOM_FUZZ=ON -DKEYLOOM_BUILD_TESTS=OFF -DKEYLOOM_BUILD_GUI=OFF -DKEYLOOM_BUILD_BENCHMARKS=OFF >/dev/null
fi
# Quiet when it builds; the compiler's own words when it does not.
if ! cmake --build "$build" --target fuzzers -j "${FUZZ_BUILD_JOBS:-$(nproc)}" >"$build/build.log" 2>&1; then
  grep -E "error|FAILED|undefined reference" "$build/build.log" | head -40 >&2
  echo "fuzz: building the fuzz targets failed (whole log: $build/build.log)" >&2
  exit 1
fi

targets=(${FUZZ_TARGETS:-$(cd "$here/fuzz/corpus" && ls)})
mkdir -p "$build/logs"
run_one() {
  local t=$1
  mkdir -p "$build/corpus/$t" "$build/artifacts/$t"
  cp -n "$here/fuzz/corpus/$t"/* "$build/corpus/$t/" 2>/dev/null || true
  "$build/fuzzers/$t" "${limit[@]}" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$t/" "$build/corpus/$t" >"$build/logs/$t.log" 2>&1
}

failed=()
running=0
declare -A pids
for t in "${targets[@]}"; do
  run_one "$t" &
  pids[$t]=$!
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
for t in "${targets[@]}"; do
  if ! wait "${pids[$t]}"; then failed+=("$t"); fi
done

printf '%-20s %12s %8s %s\n' target runs seconds result
for t in "${targets[@]}"; do
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/logs/$t.log" | tail -1)
  secs=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$build/logs/$t.log" | tail -1)
  result=ok
  if [[ " ${failed[*]} " == *" $t "* ]]; then result="FAILED (see $build/logs/$t.log)"; fi
  printf '%-20s %12s %8s %s\n' "$t" "${runs:-?}" "${secs:-?}" "$result"
done
[ ${#failed[@]} -eq 0 ]
