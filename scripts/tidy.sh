#!/usr/bin/env bash
# clang-tidy over src/ with the checks of .clang-tidy (bugprone-*,
# performance-*), from the test build's compile database: run after
# `scripts/build.sh test`. Fails on any finding. JOBS=N files at a time.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="$here/build/test"
if [ ! -f "$build/compile_commands.json" ]; then
  echo "tidy: no $build/compile_commands.json: run scripts/build.sh test first" >&2
  exit 1
fi
log="$build/tidy.log"
# The database holds GCC's own warning options, which clang does not know.
if run-clang-tidy -quiet -p "$build" -j "${JOBS:-$(nproc)}" \
    -extra-arg=-Wno-unknown-warning-option "^$here/src/" >"$log" 2>&1; then
  echo "tidy: src/ is clean"
else
  sed 's/\x1b\[[0-9;]*m//g' "$log" | grep -E -A3 "(warning|error):" | head -80 >&2
  echo "tidy: clang-tidy found problems in src/ (whole log: $log)" >&2
  exit 1
fi
