#!/usr/bin/env bash
# What the operator types and clicks, in a real X server against the drive
# simulator as a process: a refused WR keeps the typed texts and the
# corrected WR writes what was typed; WR of a text without a number sends
# nothing; a silent drive's REFRESH says NO ANSWER; TURN ON clicked during
# RESET MICRO reaches the restarted drive; a run on a drive that misses every
# third answer never changes direction while the motor turns; EXIT after a
# burst of 200 slider clicks ends the program within 2 s with the reset order
# last on the line. Box texts are read through the clipboard.
#
# usage: operator_input.sh BIN_DIR   (SCREENSHOTS=DIR keeps pictures)
set -uo pipefail
BIN=${1:?bin dir}
source "$(dirname "${BASH_SOURCE[0]}")/x_session.sh"
make_work kestra-e2e-input "${KEEP_E2E:-}"
need Xvfb; need xdotool; need xclip
start_x
start_sim sim --trace "$TRACE"
start_kestra
WINDOW_TRIES=600                                             # a window may take up to 30 s to map here

sim() { echo "$1" >"$WORK/sim.in"; }
count_bytes() { program_bytes | wc -w; }
# Boxes of the panel, in twips: left top width height.
ADDBOX="5160 1800 615 285"; DATBOX="5760 1800 615 285"
STATUSBOX="240 360 2895 495"; CURRENTBOX="480 1080 2295 495"; TEMPBOX="480 2040 2295 450"

BAUD=$(window "SET COM PORT") || fail "no port selection window"
sleep 0.5                                                    # mapped is not yet taking clicks
click "$BAUD" $(centre 2400 240 2055 735)                    # GO    COM1
PANEL=$(window "KESTRA") || fail "no control panel after COM1"
sleep 0.5

# A refused WR keeps both typed texts; the corrected one writes them.
retype "$PANEL" $ADDBOX "64"
retype "$PANEL" $DATBOX "12"
before=$(count_bytes)
click "$PANEL" $(centre 5760 1560 615 255)                   # WR
sleep 0.5
[ "$(count_bytes)" -eq "$before" ] || fail "a refused WR sent bytes: $(program_bytes)"
shoot "$PANEL" refused-address
[ "$(box_text "$PANEL" $DATBOX)" = "12" ] || fail "the refusal changed the data box"
[ "$(box_text "$PANEL" $ADDBOX)" = "64" ] || fail "the refusal changed the address box"
retype "$PANEL" $ADDBOX "20"
click "$PANEL" $(centre 5760 1560 615 255)                   # WR
wait_for_bytes "212 12 20 $" 5 || fail "the corrected WR did not write the typed 12 to register 20: $(program_bytes)"

# WR of a text without a number sends nothing.
retype "$PANEL" $DATBOX "abc"
before=$(count_bytes)
click "$PANEL" $(centre 5760 1560 615 255)                   # WR
sleep 0.5
[ "$(count_bytes)" -eq "$before" ] || fail "WR of abc sent bytes: $(program_bytes)"
shoot "$PANEL" refused-not-a-number
[ "$(box_text "$PANEL" $DATBOX)" = "abc" ] || fail "the refusal changed the data box"

# A silent drive's REFRESH: no short circuit, no 4473 mA.
sim "silent on"
sleep 0.2
click "$PANEL" $(centre 5160 120 1095 495)                   # REFRESH SCREEN
wait_for_bytes "2 16 27 $" 5 || fail "REFRESH did not read: $(program_bytes)"
sleep 0.3
shoot "$PANEL" no-answer
status=$(box_text "$PANEL" $STATUSBOX); current=$(box_text "$PANEL" $CURRENTBOX); temp=$(box_text "$PANEL" $TEMPBOX)
[ "$status" = "NO ANSWER" ] || fail "status box shows '$status'"
[ "$current" = "NO ANSWER" ] || fail "current box shows '$current'"
[ "$temp" = "NO ANSWER" ] || fail "temperature box shows '$temp'"
sim "silent off"

# TURN ON clicked 0.3 s into RESET MICRO reaches the restarted drive.
click "$PANEL" $(centre 3720 120 1095 495)                   # RESET MICRO (the helper waits 0.3 s)
click "$PANEL" $(centre 3720 840 1095 495)                   # TURN ON
wait_for_bytes "207 170 206 85 " 6 || fail "TURN ON did not follow the reset: $(program_bytes)"
sleep 1
gap=$(awk '$2 == "rx" { n++; b[n] = $3; t[n] = $1 } END { for (i = n; i > 1; i--) if (b[i-1] == 170 && b[i] == 206) { print t[i] - t[i-1]; exit } }' "$WORK/trace.txt")
[ "${gap:-0}" -ge 1200000 ] || fail "TURN ON went out ${gap:-?} us after the reset, inside its pause"
[ "$(box_text "$PANEL" $STATUSBOX)" = "Drive OK & ON" ] || fail "the drive is not on after RESET MICRO + TURN ON"
shoot "$PANEL" on-after-reset

# A run on a drive that misses every third answer: direction changes only at
# rest, each decided on the two answered readings between missing ones.
click "$PANEL" $(centre 3720 1560 1095 495)                  # GO CYCLE
CYCLE=$(window "RUNNING CYCLES") || fail "no cycle window after GO CYCLE"
for left in 960 3000 5160 7200; do retype "$CYCLE" $left 1080 495 375 "0.2"; done
sim "silent every 3"
click "$CYCLE" $(centre 8640 0 2895 495)                     # RUN
# Two whole cycles: both directions twice.
wait_for_bytes "222 1 .*222 0 .*222 1 .*222 0 " 60 || fail "no two cycles: $(program_bytes)"
click "$CYCLE" $(centre 8640 600 2895 495)                   # STOP AND EXIT
wait_for_bytes "222 0 $" 30 || fail "the stop sequence did not end with direction 0: $(program_bytes)"
sim "normal"
sleep 0.3
grep -q "direction changed while turning" "$WORK/sim.out" && fail "a direction change while turning: $(grep 'direction changed' "$WORK/sim.out")"

# EXIT right after a burst of 200 slider clicks.
xdotool mousemove --window "$PANEL" $(( (7560 + 450) / 15 )) $(( (360 + 240) / 15 )) click --repeat 200 --delay 2 1
xdotool mousemove --window "$PANEL" $(( (5160 + 547) / 15 )) $(( (840 + 247) / 15 ))
start=$(date +%s%N)
xdotool click 1                                              # EXIT
for _ in $(seq 100); do kill -0 "$APP" 2>/dev/null || break; sleep 0.02; done
took=$(( ($(date +%s%N) - start) / 1000000 ))
kill -0 "$APP" 2>/dev/null && fail "the program did not end within 2 s of EXIT"
[ "$took" -le 2000 ] || fail "EXIT took $took ms"
wait "$APP"
STATUS=$?
[ "$STATUS" -eq 0 ] || fail "the program exited with status $STATUS"
sleep 0.3
program_bytes | grep -Eq "207 170 $" || fail "the reset order is not last: $(program_bytes | tail -c 80)"
"$BIN/kestra-drive-sim" --check "$WORK/trace.txt" --tolerance-ms 10 >"$WORK/check.out" 2>&1 || { cat "$WORK/check.out"; fail "trace check"; }
cat "$WORK/check.out"
echo "operator input passed: EXIT took $took ms after 200 slider clicks"
