#!/usr/bin/env bash
# The one build script, used by developers and CI alike.
#   scripts/build.sh release   -> build/release (the shipped program)
#   scripts/build.sh test      -> build/test    (sanitizers on, warnings are errors, tests and test-only builds)
#   scripts/build.sh bench     -> build/bench   (the benchmarks)
#   scripts/build.sh windows   -> build/windows (64-bit Windows cross-build with MinGW-w64: the
#                                 window keyloom.exe, keyloom-cli.exe, keyloom-cli-update.exe and
#                                 their tests), libraries from scripts/windows-deps.sh
#   scripts/build.sh deb       -> build/deb/keyloom_<version>_amd64.deb (the Debian package)
# Extra arguments go to CMake's configure step. JOBS=N bounds parallel jobs
# (default: all cores).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-release}
shift || true

case "$kind" in
  release) args=(-DCMAKE_BUILD_TYPE=Release -DKEYLOOM_BUILD_TESTS=OFF -DKEYLOOM_BUILD_BENCHMARKS=OFF) ;;
  test)    args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKEYLOOM_BUILD_TESTS=ON -DKEYLOOM_SANITIZE=ON -DKEYLOOM_WERROR=ON) ;;
  bench)   args=(-DCMAKE_BUILD_TYPE=Release -DKEYLOOM_BUILD_TESTS=OFF -DKEYLOOM_BUILD_BENCHMARKS=ON) ;;
  deb)     args=(-DCMAKE_BUILD_TYPE=Release -DKEYLOOM_BUILD_TESTS=OFF -DKEYLOOM_BUILD_BENCHMARKS=OFF) ;;
  windows)
    deps="$here/build/windows-deps"
    bash "$here/scripts/windows-deps.sh" "$deps"
    args=(-DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake" -DKEYLOOM_WINDOWS_DEPS="$deps/prefix"
          -DCMAKE_BUILD_TYPE=Release -DKEYLOOM_BUILD_TESTS=ON -DKEYLOOM_BUILD_GUI=ON
          -DKEYLOOM_BUILD_BENCHMARKS=OFF -DKEYLOOM_WERROR=ON) ;;
  *) echo "usage: scripts/build.sh release|test|bench|windows|deb [cmake args...]" >&2; exit 2 ;;
esac

build="$here/build/$kind"
cmake -S "$here" -B "$build" -G Ninja "${args[@]}" "$@" >/dev/null
cmake --build "$build" --parallel "${JOBS:-$(nproc)}"
if [ "$kind" = deb ]; then
  # Installs into a staging folder, strips, computes Depends with dpkg-shlibdeps.
  (cd "$build" && cpack -G DEB)
fi
