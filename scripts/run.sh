#!/usr/bin/env bash
# Installs what the Importer needs, builds it (Release) and starts it on the embedded database.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/install-deps.sh"
cmake -S "$here" -B "$here/build-release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVI_BUILD_TESTS=OFF
cmake --build "$here/build-release" --target KorviImport
program="$here/build-release/src/app/KorviImport"
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: start the Importer under a virtual display with: xvfb-run -a $program" >&2
  exit 1
fi
exec "$program" "$@"
