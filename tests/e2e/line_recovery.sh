#!/usr/bin/env bash
# The line lost and back, as an operator meets it in a real X server with
# the drive simulator as a process:
#  1. COM1, TURN ON; the line drops (`drop`) and comes back (`restore`):
#     REFRESH reaches the drive again, without a restart.
#  2. The simulator is killed and a new one starts on the same link path:
#     REFRESH shows the new drive's readings; EXIT sends the reset order
#     last and the program exits 0.
#  3. A cycle run cut by a drop, the line back: the operator stops the motor
#     with the output frequency slider, then EXIT.
#  4. EXIT right after a drop, nothing dismissed: exit status 0.
# With SCREENSHOTS=DIR set, the panel is photographed during a loss and after.
#
# usage: line_recovery.sh BIN_DIR
set -uo pipefail
BIN=${1:?bin dir}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/kestra-e2e-line.XXXXXX")
PIDS=()
cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  [ -n "${KEEP_E2E:-}" ] || rm -rf "$WORK"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  echo "--- simulator output"; tail -20 "$WORK"/sim*.out 2>/dev/null
  echo "--- program output"; tail -20 "$WORK"/kestra*.out 2>/dev/null
  exit 1
}
command -v Xvfb >/dev/null && command -v xdotool >/dev/null && command -v xclip >/dev/null ||
  fail "Xvfb, xdotool and xclip are needed"

for n in $(seq 150 199); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { DISPLAY_NUM=$n; break; }
done
export DISPLAY=":${DISPLAY_NUM:?no free display}"
Xvfb "$DISPLAY" -screen 0 1280x1024x24 -nolisten tcp >"$WORK/xvfb.out" 2>&1 &
PIDS+=($!)
for _ in $(seq 100); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.05; done
xdotool getmouselocation >/dev/null 2>&1 || fail "Xvfb did not start"
unset QT_QPA_PLATFORM
LINK="$WORK/com1"

# A simulator on the link, fed fault lines through a fifo: start_sim NAME
start_sim() {
  rm -f "$WORK/$1.in"; mkfifo "$WORK/$1.in"
  sleep 600 >"$WORK/$1.in" &
  PIDS+=($!)
  "$BIN/kestra-drive-sim" --link "$LINK" --trace "$WORK/$1.trace" <"$WORK/$1.in" >"$WORK/$1.out" 2>&1 &
  SIM=$!
  PIDS+=($SIM)
  for _ in $(seq 100); do [ -e "$LINK" ] && break; sleep 0.05; done
  [ -e "$LINK" ] || fail "simulator $1 did not make its link"
  exec {SIMFD}>"$WORK/$1.in"
}
say() { echo "$1" >&"$SIMFD"; sleep 0.2; }
start_app() {
  KESTRA_COM1="$LINK" "$BIN/kestra" >"$WORK/kestra$1.out" 2>&1 &
  APP=$!
  PIDS+=($APP)
  BAUD=$(window "SET COM PORT") || fail "no port selection window"
  click "$BAUD" $(centre 2400 240 2055 735)                  # GO    COM1
  PANEL=$(window "KESTRA") || fail "no control panel after COM1"
}
window() {
  local id
  for _ in $(seq 200); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.05
  done
  return 1
}
click() { xdotool mousemove --window "$1" $(( $2 / 15 )) $(( $3 / 15 )) click 1; sleep 0.3; }
centre() { echo $(( $1 + $3 / 2 )) $(( $2 + $4 / 2 )); }
# The text of a panel box, copied out as an operator would.
box() { # left top width height
  click "$PANEL" $(centre "$1" "$2" "$3" "$4")
  xdotool key --window "$PANEL" ctrl+a ctrl+c
  sleep 0.1
  xclip -o -selection clipboard 2>/dev/null
}
shoot() {
  [ -n "${SCREENSHOTS:-}" ] || return 0
  mkdir -p "$SCREENSHOTS"; import -window root "$SCREENSHOTS/$1.png" 2>/dev/null || echo "screenshot $1 failed"
}
bytes_of() { awk '$2 == "rx" { printf "%s ", $3 }' "$WORK/$1.trace"; }
wait_for_bytes() { # sim pattern seconds
  for _ in $(seq $(( $3 * 10 ))); do bytes_of "$1" | grep -Eq "$2" && return 0; sleep 0.1; done
  return 1
}
status_of() { box 240 360 2895 495; }
wait_for_status() { # pattern seconds
  for _ in $(seq $(( $2 * 2 ))); do status_of | grep -Eq "$1" && return 0; sleep 0.2; done
  return 1
}
refresh() { click "$PANEL" $(centre 5160 120 1095 495); }
exit_app() { # what: the program must end with status 0
  click "$PANEL" $(centre 5160 840 1095 495)                 # EXIT
  for _ in $(seq 100); do kill -0 "$APP" 2>/dev/null || break; sleep 0.05; done
  kill -0 "$APP" 2>/dev/null && fail "$1: the program did not end after EXIT"
  wait "$APP"; local status=$?
  [ "$status" -eq 0 ] || fail "$1: the program exited with status $status"
}

# 1. drop and restore
start_sim a
start_app 1
click "$PANEL" $(centre 3720 840 1095 495)                   # TURN ON
wait_for_bytes a "206 85 .*212 15 20 $" 5 || fail "TURN ON did not reach the drive: $(bytes_of a)"
say drop
refresh
wait_for_status "COM1 LOST" 5 || fail "the drop was not shown: $(status_of)"
[ "$(box 480 1080 2295 495)" = "NOT LIVE" ] || fail "the current box kept an old reading"
shoot lost
say restore
wait_for_status "COM1 BACK" 5 || fail "the line did not come back: $(status_of)"
shoot back
N=$(bytes_of a | wc -w)
refresh
wait_for_bytes a "2 16 27 $" 3 || fail "REFRESH after the restore did not reach the drive: $(bytes_of a)"
[ "$(bytes_of a | wc -w)" -eq $((N + 3)) ] || fail "more than REFRESH went out: $(bytes_of a)"

# 2. a new simulator on the same link path
kill "$SIM"; wait "$SIM" 2>/dev/null; exec {SIMFD}>&-
start_sim b
say "set 16 200"; say "set 27 133"                           # 252 mA, 60 degrees
wait_for_status "COM1 BACK" 8 || fail "the new drive's line was not opened: $(status_of)"
refresh
wait_for_bytes b "^2 16 27 $" 5 || fail "REFRESH did not reach the new drive: $(bytes_of b)"
CURRENT=$(box 480 1080 2295 495); TEMPERATURE=$(box 480 2040 2295 450)
[ "$CURRENT" = "252  [mA]" ] && [ "$TEMPERATURE" = "60" ] ||
  fail "the new drive's readings are not shown: '$CURRENT' '$TEMPERATURE'"
shoot new-drive
exit_app "after a new drive"
bytes_of b | grep -Eq "207 170 $" || fail "EXIT did not end with the reset order: $(bytes_of b)"

# 3. a cycle run cut by a drop, then the line back: stop the motor from the panel
say "release all"
sleep 1                                                      # EXIT's reset: the drive is silent for 1 s
start_app 3
click "$PANEL" $(centre 3720 840 1095 495)                   # TURN ON
click "$PANEL" $(centre 3720 1560 1095 495)                  # GO CYCLE
CYCLE=$(window "RUNNING CYCLES") || fail "no cycle window"
for x in 960 3000 5160 7200; do
  click "$CYCLE" $(centre $x 1080 495 375); xdotool key --window "$CYCLE" ctrl+a; xdotool type --window "$CYCLE" "0.5"
done
click "$CYCLE" $(centre 8640 0 2895 495)                     # RUN
wait_for_bytes b "222 1 203 50 " 20 || fail "phase 2 did not start: $(bytes_of b)"
say drop
for _ in $(seq 50); do xdotool search --onlyvisible --name "^RUNNING CYCLES\$" >/dev/null 2>&1 || break; sleep 0.1; done
say restore
wait_for_status "COM1 BACK" 5 || fail "the line did not come back after the run: $(status_of)"
click "$PANEL" 7560 1260                                      # OUTPUT FREQUENCY slider's thumb, near 0 Hz
xdotool key --window "$PANEL" Home                            # and to 0 Hz
wait_for_bytes b "203 0 11 $" 5 || fail "the output frequency slider did not write 0: $(bytes_of b)"
exit_app "after the cut run"
bytes_of b | grep -Eq "203 0 11 207 170 $" || fail "unexpected end of the line: $(bytes_of b)"

# 4. EXIT right after a drop, nothing dismissed
start_app 4
say drop
sleep 0.5
exit_app "right after a drop"

"$BIN/kestra-drive-sim" --check "$WORK/b.trace" --tolerance-ms 10 || fail "trace check"
echo "line recovery passed"
