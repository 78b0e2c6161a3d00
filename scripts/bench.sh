#!/usr/bin/env bash
# Builds Release into build-bench/ and runs the benchmark: wait fidelity,
# exchange cost, CPU, responsiveness, start-up and memory against the drive
# simulator, beside a spinning loop, and the whole program as a process beside
# a minimal C program on the same line. About ten minutes; pass --quick for a
# short run. The table is Markdown, ready for the README.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build-bench}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)" --target kestra-bench kestra >&2
QT_QPA_PLATFORM=offscreen exec "$BUILD_DIR/bin/kestra-bench" "$@"
