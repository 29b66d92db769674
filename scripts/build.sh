#!/usr/bin/env bash
# The one build script, used by developers and CI alike.
#   scripts/build.sh release   -> build/release (the shipped program)
#   scripts/build.sh test      -> build/test    (sanitizers on, warnings are errors, tests and test-only builds)
#   scripts/build.sh deb       -> build/deb/keyloom_<version>_amd64.deb (the Debian package)
# Extra arguments go to CMake's configure step.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-release}
shift || true

case "$kind" in
  release) args=(-DCMAKE_BUILD_TYPE=Release -DKEYLOOM_BUILD_TESTS=OFF -DKEYLOOM_BUILD_BENCHMARKS=OFF) ;;
  test)    args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKEYLOOM_BUILD_TESTS=ON -DKEYLOOM_SANITIZE=ON -DKEYLOOM_WERROR=ON) ;;
  bench)   args=(-DCMAKE_BUILD_TYPE=Release -DKEYLOOM_BUILD_TESTS=OFF -DKEYLOOM_BUILD_BENCHMARKS=ON) ;;
  deb)     args=(-DCMAKE_BUILD_TYPE=Release -DKEYLOOM_BUILD_TESTS=OFF -DKEYLOOM_BUILD_BENCHMARKS=OFF) ;;
  *) echo "usage: scripts/build.sh release|test|bench|deb [cmake args...]" >&2; exit 2 ;;
esac

build="$here/build/$kind"
cmake -S "$here" -B "$build" -G Ninja "${args[@]}" "$@" >/dev/null
cmake --build "$build" --parallel "$(nproc)"
if [ "$kind" = deb ]; then
  # Installs into a staging folder, strips, computes Depends with dpkg-shlibdeps.
  (cd "$build" && cpack -G DEB)
fi
