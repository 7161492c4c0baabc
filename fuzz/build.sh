#!/usr/bin/env bash
# Configures (once) and builds the fuzz harnesses with clang into the folder given (default
# build-fuzz in the project). Prints nothing but the build's own output.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build-fuzz}"
cc=$(command -v clang-14 || command -v clang)
cxx=$(command -v clang++-14 || command -v clang++)
# Without ccache (a clean CI build) each target's headers are precompiled; ccache does not cache
# such builds, so with it they are not.
launcher=(-DKORVI_PCH=ON)
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
# -O1, as libFuzzer's own examples build, with line tables only: the reports keep their source
# lines, and the build takes far less time than with full debug information.
flags="-O1 -gline-tables-only -DNDEBUG"
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" \
    -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" "${launcher[@]}" \
    -DKORVI_BUILD_FUZZ=ON -DKORVI_BUILD_TESTS=OFF -DKORVI_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$build" --target korvi_fuzzers
