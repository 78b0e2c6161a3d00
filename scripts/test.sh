#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite headless:
# widget tests on Qt's offscreen platform, the end-to-end tests in an Xvfb
# server they start themselves.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
export QT_QPA_PLATFORM=offscreen
cd "${BUILD_DIR:-build}"
ctest --output-on-failure -j"$(( $(nproc) > 4 ? 4 : $(nproc) ))" --timeout 600
