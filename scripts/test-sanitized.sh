#!/usr/bin/env bash
# Builds the program and its whole test suite with AddressSanitizer and
# UndefinedBehaviorSanitizer into build-asan/ and runs every test under them,
# headless. Any finding stops the test it happens in, so a green run means no
# memory error, leak or undefined behaviour was seen on the paths the tests take.
# Extra arguments go to ctest (for example -R link or -L fuzz); --build-only
# builds and runs no test (CI builds ahead while other checks run).
#
# -O1, as the sanitizers' own guides advise, and line tables only (-g1):
# all a finding's stack trace reads, at a fraction of full debug
# information's cost to compile and link. Unity builds parse the Qt headers
# once per batch of sources rather than once per source.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build-asan}

cmake -S . -B "$BUILD_DIR" -G Ninja -DKESTRA_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_UNITY_BUILD=ON >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)"
if [ "${1:-}" = --build-only ]; then
  exit 0
fi

export QT_QPA_PLATFORM=offscreen
# No strict_string_checks: libxkbcommon strndup()s length-bounded X names
# that carry no NUL, which that check takes for an overflow.
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:check_initialization_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Leaks that belong to the system's libraries, never to this program.
export LSAN_OPTIONS="suppressions=$ROOT/scripts/lsan-suppressions.txt:print_suppressions=0"

# What the sanitizers cannot judge is left out (label `plain`; the plain
# build runs it, as .ci/run does): the end-to-end tests and the install
# rules, which are about the binary that goes into the package, and the
# resident-memory test (AddressSanitizer keeps freed blocks in quarantine to
# catch use after free, so resident memory grows with every allocation
# whatever the program does; leak detection at the end of every test process
# covers the same ground here). KESTRA_SANITIZE_EXCLUDE= runs them too.
EXCLUDE=${KESTRA_SANITIZE_EXCLUDE-plain}
cd "$BUILD_DIR"
# Side by side, as many as the machine has processors: each test's kind tells
# CTest which must run alone (tests/kinds.cmake), so a test that times bytes
# at the drive's end of the line never shares the machine with another.
exec ctest --output-on-failure -j"${KESTRA_TEST_JOBS:-$(nproc)}" --timeout 900 ${EXCLUDE:+-LE "$EXCLUDE"} "$@"
