#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite headless:
# widget tests on Qt's offscreen platform, the end-to-end tests in an Xvfb
# server they start themselves.
#
# Extra arguments pick tests as ctest picks them (-L e2e, -R panel). Tests
# run side by side, as many as the machine has processors
# (KESTRA_TEST_JOBS=N for another number); each test's kind tells CTest which
# must run alone (tests/kinds.cmake), so any number is safe.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# The tests are built even where scripts/run.sh configured the programs alone.
scripts/build.sh -DKESTRA_TESTS=ON
export QT_QPA_PLATFORM=offscreen
cd "${BUILD_DIR:-build}"
exec ctest --output-on-failure -j"${KESTRA_TEST_JOBS:-$(nproc)}" --timeout 600 "$@"
