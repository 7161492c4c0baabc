#!/usr/bin/env bash
# Installs what the Importer needs, builds it with its tests and runs the whole suite; then runs
# the suite again built with AddressSanitizer and UndefinedBehaviorSanitizer, and every fuzz
# harness over its seed corpus. Prints the time each stage took.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
stage() {
  local name=$1 start=$SECONDS
  shift
  echo "=== $name"
  "$@"
  echo "=== $name: $((SECONDS - start)) s"
}
"$here/scripts/install-deps.sh"
# A clean build without ccache: each target's Qt and GoogleTest headers are parsed once.
cmake -S "$here" -B "$here/build-test" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVI_BUILD_BENCH=OFF \
  -DKORVI_PCH=ON
stage "release build" cmake --build "$here/build-test"
stage "release suite" ctest --test-dir "$here/build-test" --output-on-failure --timeout 900 \
  -j "$(nproc)"
stage "sanitizer build and suite" "$here/scripts/test-sanitizers.sh"
stage "fuzz seed regression" "$here/fuzz/regress.sh"
echo "=== all stages: $SECONDS s"
