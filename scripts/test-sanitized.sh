#!/usr/bin/env bash
# Builds the program and its whole test suite with AddressSanitizer and
# UndefinedBehaviorSanitizer into build-asan/ and runs every test under them,
# headless. Any finding stops the test it happens in, so a green run means no
# memory error, leak or undefined behaviour was seen on the paths the tests take.
# Extra arguments go to ctest (for example -R link or -L fuzz).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build-asan}

cmake -S . -B "$BUILD_DIR" -G Ninja -DKESTRA_SANITIZE=ON >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)"

export QT_QPA_PLATFORM=offscreen
# No strict_string_checks: libxkbcommon strndup()s length-bounded X names
# that carry no NUL, which that check takes for an overflow.
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:check_initialization_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Leaks that belong to the system's libraries, never to this program.
export LSAN_OPTIONS="suppressions=$ROOT/scripts/lsan-suppressions.txt:print_suppressions=0"

# One test at a time by default: the sanitizers slow every process down, and
# tests that time bytes at the drive's end of the line must not share the
# machine with other sanitized tests (KESTRA_TEST_JOBS=4 to run in parallel).
#
# The resident-memory test is left out: AddressSanitizer keeps freed blocks
# in quarantine to catch use after free, so resident memory grows with every
# allocation whatever the program does; leak detection at the end of every
# test process covers the same ground here. KESTRA_SANITIZE_EXCLUDE= runs it.
EXCLUDE=${KESTRA_SANITIZE_EXCLUDE-^reliability_long_run_memory\$}
cd "$BUILD_DIR"
ctest --output-on-failure -j"${KESTRA_TEST_JOBS:-1}" --timeout 900 ${EXCLUDE:+-E "$EXCLUDE"} "$@"
