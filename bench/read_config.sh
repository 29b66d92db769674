#!/usr/bin/env bash
# Whole-process `keyloom-cli status` on large configuration files against the
# JSON library's own fastest reading of the same file (floor_read), product
# and floor interleaved round by round, one table per size.
#
#   bench/read_config.sh [BUILD_DIR] [SIZES...]   default: build/bench, 1K 1M 2M 4M 20M
#
# Each file is one object of many members (the shape that made member
# insertion quadratic), valid strict JSON, with the relay's providers first.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/bench}
case $build in /*) ;; *) build=$PWD/$build ;; esac
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1K 1M 2M 4M 20M)

if [ ! -x "$build/bin/keyloom-cli" ] || [ ! -x "$build/bin/floor_read" ] || [ ! -x "$build/bin/interleave" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKEYLOOM_SANITIZE=OFF \
    -DKEYLOOM_BUILD_TESTS=OFF -DKEYLOOM_BUILD_BENCHMARKS=ON >/dev/null
  cmake --build "$build" --target keyloom-cli floor_read interleave >/dev/null
fi
cli=${KEYLOOM_CLI:-$build/bin/keyloom-cli}  # KEYLOOM_CLI times another build, e.g. an older one

work=$(mktemp -d "$build/read-config-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

for size in "${sizes[@]}"; do
  home=$work/home-$size
  mkdir -p "$home/.config/opencode"
  file=$home/.config/opencode/opencode.json
  python3 - "$file" "$size" "$work/plan-$size.json" "$cli" "$build/bin/floor_read" "$home" <<'PY'
import json, sys
path, size, plan_path, cli, floor, home = sys.argv[1:]
target = int(size[:-1]) * {"K": 1024, "M": 1024 * 1024}[size[-1]]
head = '{"provider": {"lumox-gemini": {"options": {"apiKey": "sk-bench-0001"}}}'
parts, total, i = [head], len(head), 0
while total < target - 2:
    member = f', "member-{i:08d}": "{"v" * 24}"'
    parts.append(member)
    total += len(member)
    i += 1
parts.append("}\n")
open(path, "w").write("".join(parts))
rounds = max(5, min(200, int(200 * 1024 * 1024 / (target * 100)) or 5))
env = {"HOME": home, "XDG_CONFIG_HOME": None}
json.dump({
    "rounds": rounds, "warmup": 2,
    "commands": [
        {"name": f"status, {size}", "argv": [cli, "status"], "env": env},
        {"name": f"floor_read, {size}", "argv": [floor, path], "env": env},
    ],
    "compare": [[f"status, {size}", f"floor_read, {size}"]],
}, open(plan_path, "w"))
PY
  echo "## $size ($(wc -c <"$file") bytes)"
  "$build/bin/interleave" "$work/plan-$size.json"
  echo
done
