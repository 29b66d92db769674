#!/usr/bin/env bash
# Peak memory of the update download: bench/download_main fetches a file from
# the loopback HTTPS test server (tests/http/https_server.py) into memory
# under /usr/bin/time -v; the maximum resident size is set against the file
# size and against an empty download (the program's own floor), and shown
# for an endless body and for a length claimed beyond the download ceiling.
# Usage: bench/download_mem.sh [BUILD_DIR] [SIZE_MB]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/release}
size_mb=${2:-200}
main=$build/bin/download_main
[ -x "$main" ] || { echo "download_mem: $main not built (target download_main)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "download_mem: GNU time (/usr/bin/time) is missing" >&2; exit 1; }

dir=$(mktemp -d)
fifo=$dir/stdin
mkfifo "$fifo"
sleep infinity > "$fifo" &
holder=$!
python3 "$here/tests/http/https_server.py" "$dir" < "$fifo" > "$dir/ready" &
server=$!
cleanup() { kill "$holder" "$server" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$dir"; }
trap cleanup EXIT
for _ in $(seq 100); do [ -s "$dir/ready" ] && break; sleep 0.1; done
port=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["good"])' "$dir/ready")
bytes=$((size_mb * 1024 * 1024))
printf '{"/big.exe": {"size": %d}, "/empty.exe": {"body": ""}, "/endless.exe": {"endless": true},
  "/claims.exe": {"mode": "close", "headers": [["Content-Length", "99999999999"]], "body": "MZ"}}' \
  "$bytes" > "$dir/routes.json"

measure() {  # URL → "max_rss_kib elapsed_s program_output" (its error for a refused download)
  /usr/bin/time -v -o "$dir/time" "$main" "$1" "$dir/ca.pem" > "$dir/out" 2>&1 || true
  local rss wall
  rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$dir/time")
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$dir/time")
  echo "$rss $wall $(sed 's/.*): //' "$dir/out")"
}

read -r floor_kib floor_wall floor_out < <(measure "https://127.0.0.1:$port/empty.exe")
read -r big_kib big_wall big_out < <(measure "https://127.0.0.1:$port/big.exe")
file_kib=$((bytes / 1024))
echo "file size:            $file_kib KiB ($size_mb MiB)"
echo "empty download:       max RSS $floor_kib KiB ($floor_out, $floor_wall)"
echo "$size_mb MiB download:     max RSS $big_kib KiB ($big_out, $big_wall)"
awk -v b="$big_kib" -v f="$floor_kib" -v s="$file_kib" \
  'BEGIN { printf "above the floor:      %d KiB = %.3f x the file size\n", b - f, (b - f) / s }'
# Hostile servers: an endless body is refused at the ceiling, a claimed
# length beyond it before any body; memory stays within the ceiling.
read -r endless_kib endless_wall endless_out < <(measure "https://127.0.0.1:$port/endless.exe")
read -r claims_kib claims_wall claims_out < <(measure "https://127.0.0.1:$port/claims.exe")
echo "endless body:         max RSS $endless_kib KiB ($endless_out, $endless_wall)"
echo "claims 99999999999 B: max RSS $claims_kib KiB ($claims_out, $claims_wall)"
