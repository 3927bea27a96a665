#!/usr/bin/env bash
# Builds Veltrane (installing what is missing) and starts it in the folder of its pictures.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$top/tools/setup.sh" --target veltrane dev
cd "$top/pictures"
exec "$top/build/dev/app/veltrane" "$@"
