#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite headless:
# widget tests on Qt's offscreen platform, the end-to-end tests in an Xvfb
# server they start themselves.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# The tests are built even where scripts/run.sh configured the programs alone.
scripts/build.sh -DKESTRA_TESTS=ON
export QT_QPA_PLATFORM=offscreen
cd "${BUILD_DIR:-build}"
# One test at a time by default: tests running side by side load the machine,
# and a loaded machine delays the pseudo-terminal's delivery of bytes enough to
# move a drive's answer past its 20 ms window (seen: the second byte of a
# two-byte answer). KESTRA_TEST_JOBS=4 runs them in parallel.
ctest --output-on-failure -j"${KESTRA_TEST_JOBS:-1}" --timeout 600
