#!/usr/bin/env bash
# Installs what the Importer needs, builds it with its tests and runs the whole suite; then runs
# the suite again built with AddressSanitizer and UndefinedBehaviorSanitizer, and every fuzz
# harness over its seed corpus. Prints the wall and CPU time each stage took.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
# cpu_now: the CPU seconds (user + system) of the finished child processes so far; on a shared
# machine a stage's CPU time says more than its wall time. (`times` runs in this shell: a
# subshell has no finished children of its own.)
times_file=$(mktemp)
trap 'rm -f "$times_file"' EXIT
children_cpu() {
  times >"$times_file"
  cpu_now=$(tail -1 "$times_file" |
    awk '{ s = 0; for (i = 1; i <= 2; i++) { split($i, a, "m"); s += a[1] * 60 + a[2] } printf "%.0f", s }')
}
stage() {
  local name=$1 start=$SECONDS cpu
  shift
  children_cpu
  cpu=$cpu_now
  echo "=== $name"
  "$@"
  children_cpu
  echo "=== $name: $((SECONDS - start)) s (CPU $((cpu_now - cpu)) s)"
}
stage "install packages" "$here/scripts/install-deps.sh"
# A clean build without ccache: each target's Qt and GoogleTest headers are parsed once.
cmake -S "$here" -B "$here/build-test" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVI_BUILD_BENCH=OFF \
  -DKORVI_PCH=ON
stage "release build" cmake --build "$here/build-test"
stage "release suite" ctest --test-dir "$here/build-test" --output-on-failure --timeout 900 \
  -j "$(nproc)"
stage "sanitizer build and suite" "$here/scripts/test-sanitizers.sh"
stage "fuzz seed regression" "$here/fuzz/regress.sh"
echo "=== all stages: $SECONDS s"
