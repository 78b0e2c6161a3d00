#!/usr/bin/env bash
# Makes the README's pictures of the windows: builds, starts an X server of
# its own (Xvfb) with the drive simulator and the program, clicks through as
# an operator does and photographs each window on the way into
# docs/screenshots/:
#   port-selection.png        the port selection window at start
#   panel.png                 the panel after TURN ON and one slider click
#   cycle.png                 the cycle window during a run, its running phase marked
#   panel-during-run.png      the panel beside it, with the live readouts
#   panel-read-back-failed.png  the panel after the I2T slider's read-back got no answer
#   trend-during-run.png      the TREND window after a run with a silent spell and
#                             a line loss (tests/e2e/trend.sh photographs it)
#
# usage: scripts/screenshots.sh [OUT_DIR]   (BUILD_DIR, JOBS as for a build)
set -euo pipefail
cd "$(dirname "$0")/.."
OUT=${1:-docs/screenshots}
BUILD=${BUILD_DIR:-build}
for tool in Xvfb xdotool xclip import convert cmake; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/install-deps.sh" >&2; exit 1; }
done
cmake -S . -B "$BUILD" -G Ninja >/dev/null
cmake --build "$BUILD" -j"${JOBS:-4}" --target kestra kestra-drive-sim kestra-plot >/dev/null
BIN="$BUILD/bin"
mkdir -p "$OUT"

source tests/e2e/x_session.sh
make_work kestra-shots
# Its own report, on stderr, as a build script's.
fail() {
  echo "screenshots: $*" >&2
  tail -5 "$WORK/sim.out" "$WORK/kestra.out" >&2 2>/dev/null || true
  exit 1
}
start_x
start_sim sim --trace "$TRACE"
fault() { echo "$1" >"$WORK/sim.in"; sleep 0.2; }
start_kestra

# The mouse goes out of the way first, so no hover highlight or tooltip is photographed.
photograph() { # window name
  xdotool mousemove 1270 1010
  sleep 0.4
  import -window "$1" "$OUT/$2.png" || fail "could not photograph $2"
  echo "$OUT/$2.png"
}

BAUD=$(window "SET COM PORT") || fail "no port selection window"
photograph "$BAUD" port-selection
click "$BAUD" $(centre 2400 240 2055 735)                    # GO    COM1
PANEL=$(window "KESTRA") || fail "no control panel"
click "$PANEL" $(centre 3720 840 1095 495)                   # TURN ON
wait_for_bytes "206 85 .*212 15 20 $" 5 || fail "TURN ON did not reach the drive"
click "$PANEL" $((7560 + 450)) $((360 + 240))                # acceleration track, left of the thumb
wait_for_bytes "212 10 20 $" 5 || fail "the acceleration slider did not write"
photograph "$PANEL" panel

click "$PANEL" $(centre 3720 1560 1095 495)                  # GO CYCLE
CYCLE=$(window "RUNNING CYCLES") || fail "no cycle window"
for box in "960 1080" "3000 1080" "5160 1080" "7200 1080"; do   # t1 .. t4
  retype "$CYCLE" $box 495 375 "1"
done
click "$CYCLE" $(centre 8640 0 2895 495)                     # RUN
wait_for_bytes "222 1 203 50 " 20 || fail "the run did not reach phase 2"
sleep 1.5
photograph "$CYCLE" cycle
photograph "$PANEL" panel-during-run
click "$CYCLE" $(centre 8640 600 2895 495)                   # STOP AND EXIT
window_gone "RUNNING CYCLES" 300 || true

# A drive that stops answering: the I2T slider's read-back fails, and its thumb
# stays where it was sent.
fault "silent on"
click "$PANEL" $((3720 + 1200)) $((3000 + 240))              # I2T track, left of the thumb
sleep 0.5
photograph "$PANEL" panel-read-back-failed
fault "silent off"

click "$PANEL" $(centre 5160 840 1095 495)                   # EXIT
wait_for_exit

# The TREND window: its end-to-end test runs the program in an X server of
# its own and leaves its photograph here.
SCREENSHOTS="$OUT" tests/e2e/trend.sh "$BIN" >"$WORK/trend.out" 2>&1 ||
  { tail -5 "$WORK/trend.out" >&2; echo "screenshots: the TREND window's run failed" >&2; exit 1; }
echo "$OUT/trend-during-run.png"
