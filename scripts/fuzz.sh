#!/usr/bin/env bash
# Builds the fuzzers with clang into build-fuzz/ and runs each one for its
# short, bounded CTest run from the seeds under tests/fuzz/corpus/. A crash
# or broken invariant leaves the input that caused it in
# build-fuzz/tests/fuzz/artifacts/; run that fuzzer binary on the file to
# reproduce it. Extra arguments go to ctest (for example -R exchange);
# --build-only builds the fuzzers and runs none.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build-fuzz}
CXX_COMPILER=${FUZZ_CXX:-$(command -v clang++ || command -v clang++-14)}

cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_CXX_COMPILER="$CXX_COMPILER" -DKESTRA_FUZZ=ON >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)" --target kestra_fuzzers
if [ "${1:-}" = --build-only ]; then
  exit 0
fi

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan-suppressions.txt:print_suppressions=0"
cd "$BUILD_DIR"
ctest --output-on-failure -L fuzz "$@"
