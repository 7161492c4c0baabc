#!/usr/bin/env bash
# Builds the tests with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan (or the
# folder given) and runs them; the first fault ends its test with a report. By default only the
# GUI-free suites (readers, engine, check and staging, script generators): they
# hold the code that reads outside input, and leaving the windows out keeps CI's run short.
# KORVI_SANITIZE_ALL=1 builds and runs the whole suite, windows included.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build-asan}"
# The command line's tests run the program itself, which links the windows' library; without it
# they would only skip, so they run in the whole-suite mode alone.
suites=(core_tests input_tests localdb_tests import_tests sqltools_tests)
# -O1 builds much faster than -O3, and the sanitizers find the same faults there; each target's
# Qt and GoogleTest headers are parsed once (a clean build, without ccache).
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVI_BUILD_BENCH=OFF \
  -DKORVI_SANITIZE=ON -DCMAKE_CXX_FLAGS_RELEASE="-O1 -DNDEBUG" \
  -DCMAKE_C_FLAGS_RELEASE="-O1 -DNDEBUG" -DKORVI_PCH=ON >/dev/null
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
if [[ "${KORVI_SANITIZE_ALL:-0}" == 1 ]]; then
  cmake --build "$build"
  ctest --test-dir "$build" --output-on-failure --timeout 1800 -j "$(nproc)"
else
  cmake --build "$build" --target "${suites[@]}"
  ctest --test-dir "$build" --output-on-failure --timeout 1800 -j "$(nproc)" \
    -R "^($(IFS='|'; echo "${suites[*]}"))\$"
fi
