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
WORK=$(mktemp -d "${TMPDIR:-/tmp}/kestra-e2e.XXXXXX")
LOG="$WORK/log"
PIDS=()
cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  [ -n "${KEEP_E2E:-}" ] || rm -rf "$WORK"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  echo "--- simulator output"; cat "$WORK/sim.out" 2>/dev/null | tail -20
  echo "--- program output"; cat "$WORK/kestra.out" 2>/dev/null | tail -20
  exit 1
}
need() { command -v "$1" >/dev/null || fail "$1 is not installed"; }
need Xvfb; need xdotool

# A display of our own.
for n in $(seq 90 140); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { DISPLAY_NUM=$n; break; }
done
export DISPLAY=":$DISPLAY_NUM"
Xvfb "$DISPLAY" -screen 0 1280x1024x24 -nolisten tcp >"$WORK/xvfb.out" 2>&1 &
PIDS+=($!)
for _ in $(seq 100); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.05; done
xdotool getmouselocation >/dev/null 2>&1 || fail "Xvfb did not start"
unset QT_QPA_PLATFORM

mkfifo "$WORK/sim.in"
sleep 600 >"$WORK/sim.in" &
PIDS+=($!)
"$BIN/kestra-drive-sim" --link "$WORK/com1" --trace "$WORK/trace.txt" <"$WORK/sim.in" >"$WORK/sim.out" 2>&1 &
SIM=$!
PIDS+=($SIM)
for _ in $(seq 100); do [ -L "$WORK/com1" ] && break; sleep 0.05; done
[ -L "$WORK/com1" ] || fail "simulator did not make its link"

KESTRA_COM1="$WORK/com1" "$BIN/kestra" >"$WORK/kestra.out" 2>&1 &
APP=$!
PIDS+=($APP)

# The window of that title, once it is mapped.
window() {
  local id
  for _ in $(seq 200); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.05
  done
  return 1
}
# Clicks a point of a window's client area, given in twips.
click() { # window x_twips y_twips
  xdotool mousemove --window "$1" $(( $2 / 15 )) $(( $3 / 15 )) click 1
  sleep 0.3
}
# Centre of a control, in twips: left top width height.
centre() { echo $(( $1 + $3 / 2 )) $(( $2 + $4 / 2 )); }
# Replaces the text of a box: click into it, select all, type.
retype() { # window left top width height text
  click "$1" $(centre "$2" "$3" "$4" "$5")
  xdotool key --window "$1" ctrl+a
  xdotool type --window "$1" --delay 30 "$6"
  sleep 0.1
}
# With SCREENSHOTS=DIR set, the windows are photographed on the way.
shoot() { # window name
  [ -n "${SCREENSHOTS:-}" ] || return 0
  mkdir -p "$SCREENSHOTS"
  import -window "$1" "$SCREENSHOTS/$2.png" 2>/dev/null || echo "screenshot $2 failed"
}
program_bytes() { awk '$2 == "rx" { printf "%s ", $3 }' "$WORK/trace.txt"; }
wait_for_bytes() { # pattern seconds
  for _ in $(seq $(( $2 * 10 ))); do
    program_bytes | grep -Eq "$1" && return 0
    sleep 0.1
  done
  return 1
}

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
for _ in $(seq 50); do
  xdotool search --onlyvisible --name "^RUNNING CYCLES\$" >/dev/null 2>&1 || break
  sleep 0.1
done
xdotool search --onlyvisible --name "^RUNNING CYCLES\$" >/dev/null 2>&1 && fail "the cycle window stayed after the stop"
click "$PANEL" $(centre 5160 840 1095 495)                   # EXIT

for _ in $(seq 100); do kill -0 "$APP" 2>/dev/null || break; sleep 0.05; done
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
