#!/usr/bin/env bash
# Makes the README's picture of a run: the real program in its own Xvfb,
# recording with KESTRA_TRACE against the drive simulator, clicked through
# TURN ON, GO CYCLE and two cycles of the profile (t1 1 s, t2 3 s, t3 1 s,
# t4 3 s, W2 50 Hz CCW, W4 45 Hz CW), then STOP AND EXIT and EXIT; the
# record is checked and drawn. About 40 s.
#
# usage: scripts/picture-of-a-run.sh [PICTURE.png [RECORD]]
#   PICTURE defaults to docs/run.png; RECORD, if given, keeps the line record.
set -euo pipefail
cd "$(dirname "$0")/.."
PICTURE=${1:-docs/run.png}
KEEP=${2:-}
BIN="${BUILD_DIR:-build}/bin"
source tests/e2e/x_session.sh
make_work kestra-picture
need Xvfb; need xdotool
start_x
start_sim sim
# The program's own line record is what gets drawn; it is written a few
# times a second: enough to follow the run.
TRACE="$WORK/line.txt"
KESTRA_TRACE="$TRACE" start_kestra
wait_for() { wait_for_bytes "$1" "$2" || { echo "timed out waiting for $1" >&2; exit 1; }; }

BAUD=$(window "SET COM PORT")
click "$BAUD" $(centre 2400 240 2055 735)   # GO    COM1
PANEL=$(window "KESTRA")
click "$PANEL" $(centre 3720 840 1095 495)  # TURN ON
wait_for "206 85 " 5
click "$PANEL" $(centre 3720 1560 1095 495) # GO CYCLE
CYCLE=$(window "RUNNING CYCLES")
retype "$CYCLE" 960 1080 495 375 "1"        # t1
retype "$CYCLE" 3000 1080 495 375 "3"       # t2
retype "$CYCLE" 5160 1080 495 375 "1"       # t3
retype "$CYCLE" 7200 1080 495 375 "3"       # t4
click "$CYCLE" $(centre 8640 0 2895 495)    # RUN
# Two whole cycles: phase 4's speed twice, then the second cycle's end.
wait_for "203 45 .*203 45 .*212 3 203 0 " 60
click "$CYCLE" $(centre 8640 600 2895 495)  # STOP AND EXIT
wait_for "222 0 $" 30
sleep 0.5
click "$PANEL" $(centre 5160 840 1095 495)  # EXIT
wait_for_exit

[ -z "$KEEP" ] || cp "$TRACE" "$KEEP"
"$BIN/kestra-drive-sim" --check "$TRACE"
mkdir -p "$(dirname "$PICTURE")"
"$BIN/kestra-plot" "$TRACE" "$PICTURE"
