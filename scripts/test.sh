#!/usr/bin/env bash
# Installs what is missing, builds the test configuration and runs every test:
# the Linux stage, then the Windows stage (the MinGW-w64 cross-build's tests
# under Wine, in a Wine prefix of its own inside build/windows). Fails when a
# test of either stage fails. Between the two: clang-tidy over src/ and the
# ThreadSanitizer build (scripts/tidy.sh, scripts/tsan.sh). JOBS=N bounds
# parallel jobs (default: all cores); KEYLOOM_SKIP_WINDOWS=1 runs the Linux
# stage alone.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
jobs=${JOBS:-$(nproc)}
export JOBS=$jobs
bash "$here/scripts/install-deps.sh"

status=0
bash "$here/scripts/build.sh" test "$@"
(cd "$here/build/test" && ctest --output-on-failure --parallel "$jobs" --timeout 900) || status=1
# clang-tidy over src/, from the test build's compile database.
bash "$here/scripts/tidy.sh" || status=1
# ThreadSanitizer over the engine, updater and shell tests (build/tsan, Unix
# Makefiles), and that tree's no-change rebuild: it must do nothing.
bash "$here/scripts/tsan.sh" || status=1

if [ "${KEYLOOM_SKIP_WINDOWS:-0}" != 1 ]; then
  echo "== Windows stage (MinGW-w64 build, tests under Wine)"
  start=$(date +%s)
  bash "$here/scripts/build.sh" windows
  win="$here/build/windows"
  # A second build with nothing changed must do nothing, as the Linux one does.
  # Ninja numbers every step it runs ("[1/3] ..."); a nested build's own "no
  # work to do" is no proof.
  if ! cmake --build "$win" --parallel "$jobs" >"$win/rebuild.log" 2>&1 ||
     grep -qE '^\[[0-9]+/[0-9]+\]' "$win/rebuild.log"; then
    grep -E '^\[[0-9]+/[0-9]+\]' "$win/rebuild.log" | head -20 >&2
    echo "windows: a build with nothing changed did work again (log: $win/rebuild.log)" >&2
    status=1
  fi
  # The Wine server outlives the programs it serves: end it whatever happens.
  trap '"$win/wine-run" --stop' EXIT
  "$win/wine-run" --start
  (cd "$win" && ctest --output-on-failure --parallel "$jobs" --timeout 600) || status=1
  "$win/wine-run" --stop
  trap - EXIT
  echo "== Windows stage took $(( $(date +%s) - start )) s"
fi

# Fuzz stage: the libFuzzer targets in their own clang build (build/fuzz), each
# for a fixed number of inputs; a crash fails the run.
bash "$here/scripts/fuzz.sh" --runs 20000 || status=1
exit $status
