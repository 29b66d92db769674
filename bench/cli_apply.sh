#!/usr/bin/env bash
# Whole-process timing of `keyloom-cli apply` against the physical floor of
# the job (floor_write: write, full sync and rename of the same bytes).
#
#   bench/cli_apply.sh [BUILD_DIR]      default: build/bench
#
# Builds keyloom-cli and floor_write there (Release, no sanitizers) when
# missing, then runs hyperfine on four commands:
#   apply, unchanged   the file already holds the new bytes: read, compare, done
#   apply, changed     the file differs: backup + prune + replace (two syncs)
#   floor, one file    floor_write of the configuration bytes
#   floor, two files   floor_write of the same bytes to two files (the changed
#                      path's backup and configuration)
# The homes live inside BUILD_DIR, i.e. on the build's real file system.
# Extra hyperfine options can be given in HYPERFINE_OPTS (e.g. "--runs 50").
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/bench}
case $build in /*) ;; *) build=$PWD/$build ;; esac

command -v hyperfine >/dev/null || { echo "cli_apply.sh: hyperfine is missing (scripts/install-deps.sh)" >&2; exit 1; }

if [ ! -x "$build/bin/keyloom-cli" ] || [ ! -x "$build/bin/floor_write" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKEYLOOM_SANITIZE=OFF \
    -DKEYLOOM_BUILD_TESTS=OFF -DKEYLOOM_BUILD_GUI=OFF -DKEYLOOM_BUILD_BENCHMARKS=ON >/dev/null
  cmake --build "$build" --target keyloom-cli floor_write >/dev/null
fi
cli=$build/bin/keyloom-cli
floor=$build/bin/floor_write

work=$(mktemp -d "$build/cli-apply-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
unset XDG_CONFIG_HOME

keys_a=$work/keys-a
keys_b=$work/keys-b
printf 'gemini=sk-bench-gemini-0001\nopenai=sk-bench-openai-0001\nclaude=sk-bench-claude-0001\n' >"$keys_a"
printf 'gemini=sk-bench-gemini-0001\nopenai=sk-bench-openai-0001\nclaude=sk-bench-claude-0002\n' >"$keys_b"

# Unchanged: a home whose file already holds keys A.
home_u=$work/home-unchanged
mkdir -p "$home_u"
HOME=$home_u "$cli" apply <"$keys_a" >/dev/null

# Changed: before each run the file is put back to keys A; the run applies B.
home_c=$work/home-changed
mkdir -p "$home_c"
HOME=$home_c "$cli" apply <"$keys_a" >/dev/null
cfg_c=$home_c/.config/opencode/opencode.json
cp "$cfg_c" "$work/content-a"
HOME=$home_c "$cli" apply <"$keys_b" >/dev/null
cp "$cfg_c" "$work/content-b"

floor_dir=$work/floor
mkdir -p "$floor_dir"

echo "keyloom-cli: $cli"
echo "file system: $(df -T "$work" | awk 'NR==2 {print $1 " (" $2 ")"}')"
echo "bytes per file: $(wc -c <"$work/content-b")"
echo

# Every command gets the same redirections, so the shell does the same work
# for each; hyperfine subtracts the shell's own start-up.
# shellcheck disable=SC2086
hyperfine --warmup 20 --min-runs 300 ${HYPERFINE_OPTS:-} \
  --export-markdown "$build/cli_apply.md" --export-json "$build/cli_apply.json" \
  --command-name "apply, unchanged" --prepare "true" \
      "HOME=$home_u $cli apply <$keys_a >/dev/null" \
  --command-name "apply, changed" --prepare "cp $work/content-a $cfg_c" \
      "HOME=$home_c $cli apply <$keys_b >/dev/null" \
  --command-name "floor, one file" --prepare "true" \
      "HOME=$home_u $floor $work/content-b $floor_dir/opencode.json <$keys_a >/dev/null" \
  --command-name "floor, two files" --prepare "true" \
      "HOME=$home_u $floor $work/content-b $floor_dir/backup.bak $floor_dir/opencode.json <$keys_a >/dev/null"

# Medians resist the outliers of a busy machine better than means.
python3 - "$build/cli_apply.json" <<'PY'
import json, sys
print()
print(f"{'command':<18} {'median':>9} {'min':>9} {'mean':>9}")
for r in json.load(open(sys.argv[1]))["results"]:
    print(f"{r['command']:<18} {r['median'] * 1e3:>7.2f}ms {r['min'] * 1e3:>7.2f}ms {r['mean'] * 1e3:>7.2f}ms")
PY
echo
echo "table: $build/cli_apply.md"
