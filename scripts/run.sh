#!/usr/bin/env bash
# Installs what is missing, builds the shipped program and starts it.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/install-deps.sh"
bash "$here/scripts/build.sh" release
exec "$here/build/release/bin/keyloom" "$@"
