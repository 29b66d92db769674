#!/usr/bin/env bash
# Installs what is missing, builds the test configuration and runs every test.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/install-deps.sh"
bash "$here/scripts/build.sh" test "$@"
cd "$here/build/test"
ctest --output-on-failure --parallel "$(nproc)" --timeout 900
cd "$here"

# Fuzz stage: the libFuzzer targets in their own clang build (build/fuzz), each
# for a fixed number of inputs; a crash fails the run.
bash "$here/scripts/fuzz.sh" --runs 20000
