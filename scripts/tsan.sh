#!/usr/bin/env bash
# ThreadSanitizer over the tests of the code that runs threads: the engine,
# the updater (downloads on workers, the loopback HTTPS server) and the shell
# (main-loop queue, worker operations), in build/tsan.
#
# The tree is the default configuration (benchmarks aside) with the Unix
# Makefiles generator, so that it also checks what a plain
# `cmake -S . -B b && cmake --build b` does: a second build with nothing
# changed must do nothing (under 10 s); a target of `all` that always runs,
# such as packaging, fails it. JOBS=N bounds parallel jobs.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="$here/build/tsan"
jobs=${JOBS:-$(nproc)}
mkdir -p "$build"

cmake -S "$here" -B "$build" -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKEYLOOM_TSAN=ON -DKEYLOOM_BUILD_BENCHMARKS=OFF >"$build/configure.log" 2>&1 ||
  { cat "$build/configure.log" >&2; exit 1; }
if ! cmake --build "$build" --parallel "$jobs" >"$build/build.log" 2>&1; then
  grep -E "error|Error [0-9]|undefined reference" "$build/build.log" | head -40 >&2
  echo "tsan: the build failed (whole log: $build/build.log)" >&2
  exit 1
fi

status=0
start=$(date +%s%N)
cmake --build "$build" --parallel "$jobs" >"$build/rebuild.log" 2>&1 || status=1
took_ms=$(( ($(date +%s%N) - start) / 1000000 ))
took="$((took_ms / 1000)).$(printf %03d $((took_ms % 1000)))"
if [ "$status" = 0 ] && grep -qE "Building|Linking|Generating|Packaging|cpack" "$build/rebuild.log"; then
  grep -E "Building|Linking|Generating|Packaging|cpack" "$build/rebuild.log" | head -20 >&2
  echo "tsan: a build with nothing changed did work again" >&2
  status=1
fi
if [ "$took_ms" -gt 10000 ]; then
  echo "tsan: a build with nothing changed took ${took} s (10 s at most)" >&2
  status=1
fi
echo "tsan: no-change rebuild (Unix Makefiles) took ${took} s"

# halt_on_error: the first race fails the program, with both stacks.
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$here/tests/tsan.supp"
for program in opencode_tests updater_tests updater_net_tests relay_tests shell_core_tests shell_tests; do
  if ! "$build/bin/$program" --gtest_brief=1 >"$build/$program.log" 2>&1; then
    tail -60 "$build/$program.log" >&2
    echo "tsan: $program failed under ThreadSanitizer (whole log: $build/$program.log)" >&2
    status=1
  else
    echo "tsan: $program passed"
  fi
done
exit $status
