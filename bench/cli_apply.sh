#!/usr/bin/env bash
# Whole-process timing of `keyloom-cli apply` against the least the job needs
# (floor_apply, in C), product and floor interleaved round by round.
#
#   bench/cli_apply.sh [BUILD_DIR]      default: build/bench
#
#   apply, unchanged   the file already holds the new bytes
#   floor, unchanged   read the file and the expected bytes, compare
#   apply, changed     the file differs: backup + prune + replace (two syncs)
#   floor, changed     write the old bytes to a backup and sync it, write the
#                      new bytes to a temporary file and sync it, rename
# The homes live inside BUILD_DIR, i.e. on the build's real file system.
# ROUNDS (default 300) sets the number of rounds. KEYLOOM_CLI times another
# build instead; KEYLOOM_CLI_BEFORE adds an older build's two commands to the
# same rounds, for a before/after table measured in one run.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/bench}
case $build in /*) ;; *) build=$PWD/$build ;; esac

if [ ! -x "$build/bin/keyloom-cli" ] || [ ! -x "$build/bin/floor_apply" ] || [ ! -x "$build/bin/interleave" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKEYLOOM_SANITIZE=OFF \
    -DKEYLOOM_BUILD_TESTS=OFF -DKEYLOOM_BUILD_BENCHMARKS=ON >/dev/null
  cmake --build "$build" --target keyloom-cli floor_apply interleave >/dev/null
fi
cli=${KEYLOOM_CLI:-$build/bin/keyloom-cli}  # KEYLOOM_CLI times another build, e.g. an older one
before=${KEYLOOM_CLI_BEFORE:-}
floor=$build/bin/floor_apply

work=$(mktemp -d "$build/cli-apply-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

keys_a=$work/keys-a
keys_b=$work/keys-b
printf 'gemini=sk-bench-gemini-0001\nopenai=sk-bench-openai-0001\nclaude=sk-bench-claude-0001\n' >"$keys_a"
printf 'gemini=sk-bench-gemini-0001\nopenai=sk-bench-openai-0001\nclaude=sk-bench-claude-0002\n' >"$keys_b"

# Unchanged: a home whose file already holds keys A.
home_u=$work/home-unchanged
mkdir -p "$home_u"
env -u XDG_CONFIG_HOME HOME="$home_u" "$cli" apply <"$keys_a" >/dev/null
cfg_u=$home_u/.config/opencode/opencode.json

# Changed: before each run the file is put back to keys A; the run applies B.
home_c=$work/home-changed
mkdir -p "$home_c"
env -u XDG_CONFIG_HOME HOME="$home_c" "$cli" apply <"$keys_a" >/dev/null
cfg_c=$home_c/.config/opencode/opencode.json
cp "$cfg_c" "$work/content-a"
env -u XDG_CONFIG_HOME HOME="$home_c" "$cli" apply <"$keys_b" >/dev/null
cp "$cfg_c" "$work/content-b"

floor_dir=$work/floor
mkdir -p "$floor_dir"
cp "$work/content-a" "$floor_dir/opencode.json"

echo "keyloom-cli: $cli"
if [ -n "$before" ]; then echo "before: $before"; fi
echo "file system: $(df -T "$work" | awk 'NR==2 {print $1 " (" $2 ")"}')"
echo "bytes per file: $(wc -c <"$work/content-b")"
echo

python3 - "$work/plan.json" <<PY
import json, sys
env = {"HOME": "$home_u", "XDG_CONFIG_HOME": None}
env_c = {"HOME": "$home_c", "XDG_CONFIG_HOME": None}
plan = {
    "rounds": int("${ROUNDS:-300}"), "warmup": 20,
    "commands": [
        {"name": "apply, unchanged", "argv": ["$cli", "apply"], "env": env, "stdin": "$keys_a"},
        {"name": "floor, unchanged", "argv": ["$floor", "unchanged", "$cfg_u", "$work/content-a"],
         "env": env},
        {"name": "apply, changed", "argv": ["$cli", "apply"], "env": env_c, "stdin": "$keys_b",
         "restore": [["$work/content-a", "$cfg_c"]]},
        {"name": "floor, changed",
         "argv": ["$floor", "changed", "$floor_dir/opencode.json", "$work/content-b",
                  "$floor_dir/opencode.json.lumox-backup"],
         "env": env, "restore": [["$work/content-a", "$floor_dir/opencode.json"]]},
    ],
    "compare": [["apply, unchanged", "floor, unchanged"], ["apply, changed", "floor, changed"]],
}
before = "$before"
if before:
    plan["commands"] += [
        {"name": "before: apply, unchanged", "argv": [before, "apply"], "env": env, "stdin": "$keys_a"},
        {"name": "before: apply, changed", "argv": [before, "apply"], "env": env_c,
         "stdin": "$keys_b", "restore": [["$work/content-a", "$cfg_c"]]},
    ]
    plan["compare"] += [["before: apply, unchanged", "floor, unchanged"],
                        ["before: apply, changed", "floor, changed"]]
json.dump(plan, open(sys.argv[1], "w"), indent=1)
PY
"$build/bin/interleave" "$work/plan.json" | tee "$build/cli_apply.md"
echo
echo "table: $build/cli_apply.md"
