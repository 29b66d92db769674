#!/usr/bin/env bash
# The one build script, used by developers and CI alike.
#   scripts/build.sh release   -> build/release (the shipped program)
#   scripts/build.sh test      -> build/test    (sanitizers on, warnings are errors, tests and test-only builds)
# Extra arguments go to CMake's configure step.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-release}
shift || true

case "$kind" in
  release) args=(-DCMAKE_BUILD_TYPE=Release -DKEYLOOM_BUILD_TESTS=OFF -DKEYLOOM_BUILD_BENCHMARKS=OFF) ;;
  test)    args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKEYLOOM_BUILD_TESTS=ON -DKEYLOOM_SANITIZE=ON -DKEYLOOM_WERROR=ON) ;;
  bench)   args=(-DCMAKE_BUILD_TYPE=Release -DKEYLOOM_BUILD_TESTS=OFF -DKEYLOOM_BUILD_BENCHMARKS=ON) ;;
  *) echo "usage: scripts/build.sh release|test|bench [cmake args...]" >&2; exit 2 ;;
esac

build="$here/build/$kind"
cmake -S "$here" -B "$build" -G Ninja "${args[@]}" "$@" >/dev/null
cmake --build "$build" --parallel "$(nproc)"
