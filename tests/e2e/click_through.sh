#!/usr/bin/env bash
# The program as an operator meets it: in a real X server, with the drive
# simulator as a process and real mouse clicks and key strokes sent to the
# windows. COM1, TURN ON, a slider, GO CYCLE, short phase times, RUN, one
# whole cycle, STOP AND EXIT, EXIT. Then the simulator's trace must pass its
# checker, hold the expected writes in order and end with the reset write,
# and the program must have exited with status 0.
#
# usage: click_through.sh BIN_DIR
set -uo pipefail
BIN=${1:?bin dir}
source "$(dirname "${BASH_SOURCE[0]}")/x_session.sh"
make_work kestra-e2e "${KEEP_E2E:-}"
need Xvfb; need xdotool
start_x
start_sim sim --trace "$TRACE"
start_kestra

BAUD=$(window "SET COM PORT") || fail "no port selection window"
click "$BAUD" $(centre 2400 240 2055 735)                    # GO    COM1
PANEL=$(window "KESTRA") || fail "no control panel after COM1"
click "$PANEL" $(centre 3720 840 1095 495)                   # TURN ON
wait_for_bytes "206 85 .*212 15 20 $" 5 || fail "TURN ON did not reach the drive: $(program_bytes)"
click "$PANEL" $((7560 + 450)) $((360 + 240))                # Slider1 track, left of the thumb: 15 -> 10
wait_for_bytes "212 10 20 $" 5 || fail "the acceleration slider did not write 10: $(program_bytes)"
shoot "$PANEL" panel
click "$PANEL" $(centre 3720 1560 1095 495)                  # GO CYCLE
CYCLE=$(window "RUNNING CYCLES") || fail "no cycle window after GO CYCLE"
retype "$CYCLE" 960 1080 495 375 "0.2"                       # t1
retype "$CYCLE" 3000 1080 495 375 "0.2"                      # t2
retype "$CYCLE" 5160 1080 495 375 "0.2"                      # t3
retype "$CYCLE" 7200 1080 495 375 "0.2"                      # t4
click "$CYCLE" $(centre 8640 0 2895 495)                     # RUN
# One whole cycle: cycle end (20, decel), (11, 0), then phase 1's (11, 0) again.
wait_for_bytes "222 1 203 50 " 20 || fail "phase 2 did not start: $(program_bytes)"
shoot "$CYCLE" cycle
shoot "$PANEL" panel-during-run
wait_for_bytes "203 45 .*212 3 203 0 .*203 0 " 60 || fail "no whole cycle: $(program_bytes)"
click "$CYCLE" $(centre 8640 600 2895 495)                   # STOP AND EXIT
wait_for_bytes "222 0 $" 30 || fail "the stop sequence did not end with direction 0: $(program_bytes)"
window_gone "RUNNING CYCLES" 50 || fail "the cycle window stayed after the stop"
click "$PANEL" $(centre 5160 840 1095 495)                   # EXIT

wait_for_exit
kill -0 "$APP" 2>/dev/null && fail "the program did not end after EXIT"
wait "$APP"
STATUS=$?
[ "$STATUS" -eq 0 ] || fail "the program exited with status $STATUS"
sleep 0.3

"$BIN/kestra-drive-sim" --check "$WORK/trace.txt" --tolerance-ms 10 >"$WORK/check.out" 2>&1 || { cat "$WORK/check.out"; fail "trace check"; }
BYTES=$(program_bytes)
# The expected writes, in order (reads and polls between them are free).
EXPECTED='^206 85 .*212 15 20 212 10 20 212 3 203 0 .*212 15 222 1 203 50 .*212 3 203 0 .*212 15 222 0 203 45 .*212 3 203 0 .*203 0 .*222 0 207 170 $'
echo "$BYTES" | grep -Eq "$EXPECTED" || fail "unexpected byte sequence: $BYTES"
cat "$WORK/check.out"
echo "click-through passed: $(echo "$BYTES" | wc -w) bytes from the program"
