#!/usr/bin/env bash
# Installs what the Importer needs, builds it with its tests and runs the whole suite.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/install-deps.sh"
cmake -S "$here" -B "$here/build-test" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVI_BUILD_BENCH=OFF
cmake --build "$here/build-test"
cd "$here/build-test"
ctest --output-on-failure --timeout 900 -j "$(nproc)"
