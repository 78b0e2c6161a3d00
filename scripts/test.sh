#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite headless:
# widget tests on Qt's offscreen platform, the end-to-end tests in an Xvfb
# server they start themselves.
#
# Extra arguments pick tests as ctest picks them (-L e2e, -R panel) and run
# them one at a time; without any, every test runs: the unit tests side by
# side, then the rest one at a time.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# The tests are built even where scripts/run.sh configured the programs alone.
scripts/build.sh -DKESTRA_TESTS=ON
export QT_QPA_PLATFORM=offscreen
cd "${BUILD_DIR:-build}"

# Every test names its kind (tests/CMakeLists.txt); one that does not would
# be run by nobody who picks tests by kind.
unlabelled=$(ctest -N -LE '^(unit|integration|e2e|slow|fuzz|bench)$' | sed -n 's/^ *Test *#[0-9]*: //p')
if [ -n "$unlabelled" ]; then
  echo "tests without a kind (unit, integration, e2e, slow, fuzz, bench): $unlabelled" >&2
  exit 1
fi

if [ $# -gt 0 ]; then
  exec ctest --output-on-failure -j"${KESTRA_TEST_JOBS:-1}" --timeout 600 "$@"
fi
# Unit tests touch no line and no clock of the machine: they run side by side.
ctest --output-on-failure -L '^unit$' -j"${KESTRA_UNIT_JOBS:-$(nproc)}" --timeout 600
# The rest one at a time by default: tests running side by side load the
# machine, and a loaded machine delays the pseudo-terminal's delivery of bytes
# enough to move a drive's answer past its 20 ms window (seen: the second byte
# of a two-byte answer). KESTRA_TEST_JOBS=4 runs them in parallel.
ctest --output-on-failure -LE '^unit$' -j"${KESTRA_TEST_JOBS:-1}" --timeout 600
