#!/usr/bin/env bash
# The line lost and back, as an operator meets it in a real X server with
# the drive simulator as a process:
#  1. COM1, TURN ON; the line drops (`drop`) and comes back (`restore`):
#     the panel reads status, current and temperature again by itself, and
#     REFRESH reaches the drive again, without a restart.
#  2. The simulator is killed and a new one starts on the same link path:
#     the panel reads it by itself, REFRESH shows the new drive's readings;
#     EXIT sends the reset order last and the program exits 0.
#  3. A cycle run cut by a drop: the cycle window stays open; the line back,
#     the operator stops the motor with the output frequency slider, then EXIT.
#  4. EXIT right after a drop, nothing dismissed: exit status 0.
#  5. SIGTERM, SIGHUP and SIGINT end the program as EXIT does: the reset order
#     last, exit status 0, and the port's lock file gone.
# With SCREENSHOTS=DIR set, the panel is photographed during a loss and after.
#
# usage: line_recovery.sh BIN_DIR
set -uo pipefail
BIN=${1:?bin dir}
source "$(dirname "${BASH_SOURCE[0]}")/x_session.sh"
make_work kestra-e2e-line "${KEEP_E2E:-}"
need Xvfb; need xdotool; need xclip
start_x

# A drive on the link, NAME's trace the one read from now on, fault lines
# said through a descriptor held open on its fifo.
new_drive() { # name
  TRACE="$WORK/$1.trace"
  start_sim "sim-$1" --trace "$TRACE"
  exec {SIMFD}>"$WORK/sim-$1.in"
}
say() { echo "$1" >&"$SIMFD"; sleep 0.2; }
start_app() {
  start_kestra "$1"
  BAUD=$(window "SET COM PORT") || fail "no port selection window"
  click "$BAUD" $(centre 2400 240 2055 735)                  # GO    COM1
  PANEL=$(window "KESTRA") || fail "no control panel after COM1"
}
# The text of a panel box.
box() { box_text "$PANEL" "$1" "$2" "$3" "$4" 0.1; } # left top width height
# With SCREENSHOTS=DIR set, the whole screen is photographed.
shoot_screen() {
  [ -n "${SCREENSHOTS:-}" ] || return 0
  mkdir -p "$SCREENSHOTS"; import -window root "$SCREENSHOTS/$1.png" 2>/dev/null || echo "screenshot $1 failed"
}
status_of() { box 240 360 2895 495; }
wait_for_status() { # pattern seconds
  for _ in $(seq $(( $2 * 2 ))); do status_of | grep -Eq "$1" && return 0; sleep 0.2; done
  return 1
}
refresh() { click "$PANEL" $(centre 5160 120 1095 495); }
exit_app() { # what: the program must end with status 0
  click "$PANEL" $(centre 5160 840 1095 495)                 # EXIT
  wait_for_exit
  kill -0 "$APP" 2>/dev/null && fail "$1: the program did not end after EXIT"
  wait "$APP"; local status=$?
  [ "$status" -eq 0 ] || fail "$1: the program exited with status $status"
}

# 1. drop and restore
new_drive a
start_app 1
click "$PANEL" $(centre 3720 840 1095 495)                   # TURN ON
wait_for_bytes "206 85 .*212 15 20 $" 5 || fail "TURN ON did not reach the drive: $(program_bytes)"
say drop
refresh
wait_for_status "COM1 LOST" 5 || fail "the drop was not shown: $(status_of)"
[ "$(box 480 1080 2295 495)" = "NOT LIVE" ] || fail "the current box kept an old reading"
shoot_screen lost
say restore
wait_for_bytes "2 16 27 $" 5 || fail "the panel did not read the drive again once back: $(program_bytes)"
wait_for_status "Drive OK & ON" 3 || fail "the status read once back is not shown: $(status_of)"
shoot_screen back
N=$(program_bytes | wc -w)
refresh
wait_for_bytes "2 16 27 $" 3 || fail "REFRESH after the restore did not reach the drive: $(program_bytes)"
[ "$(program_bytes | wc -w)" -eq $((N + 3)) ] || fail "more than REFRESH went out: $(program_bytes)"

# 2. a new simulator on the same link path
kill "$SIM"; wait "$SIM" 2>/dev/null; exec {SIMFD}>&-
new_drive b
say "set 16 200"; say "set 27 133"                           # 252 mA, 60 degrees
wait_for_bytes "^2 16 27 $" 8 || fail "the new drive was not read once its line was open: $(program_bytes)"
refresh
wait_for_bytes "^2 16 27 2 16 27 $" 5 || fail "REFRESH did not reach the new drive: $(program_bytes)"
CURRENT=$(box 480 1080 2295 495); TEMPERATURE=$(box 480 2040 2295 450)
[ "$CURRENT" = "252  [mA]" ] && [ "$TEMPERATURE" = "60" ] ||
  fail "the new drive's readings are not shown: '$CURRENT' '$TEMPERATURE'"
shoot_screen new-drive
exit_app "after a new drive"
program_bytes | grep -Eq "207 170 $" || fail "EXIT did not end with the reset order: $(program_bytes)"

# 3. a cycle run cut by a drop, then the line back: stop the motor from the panel
say "release all"
sleep 1                                                      # EXIT's reset: the drive is silent for 1 s
start_app 3
click "$PANEL" $(centre 3720 840 1095 495)                   # TURN ON
click "$PANEL" $(centre 3720 1560 1095 495)                  # GO CYCLE
CYCLE=$(window "RUNNING CYCLES") || fail "no cycle window"
for x in 960 3000 5160 7200; do retype "$CYCLE" $x 1080 495 375 "0.5"; done
click "$CYCLE" $(centre 8640 0 2895 495)                     # RUN
wait_for_bytes "222 1 203 50 " 20 || fail "phase 2 did not start: $(program_bytes)"
say drop
sleep 1
window "RUNNING CYCLES" >/dev/null || fail "the cycle window went with the line: LINE LOST ! is to be seen there"
shoot_screen run-line-lost
say restore
wait_for_bytes "2 16 27 $" 5 || fail "the panel did not read the drive again after the run: $(program_bytes)"
click "$PANEL" 7560 1260                                      # OUTPUT FREQUENCY slider's thumb, near 0 Hz
keys "$PANEL" Home                                            # and to 0 Hz
wait_for_bytes "203 0 11 $" 5 || fail "the output frequency slider did not write 0: $(program_bytes)"
exit_app "after the cut run"
program_bytes | grep -Eq "203 0 11 207 170 $" || fail "unexpected end of the line: $(program_bytes)"

# 4. EXIT right after a drop, nothing dismissed
start_app 4
say drop
sleep 0.5
exit_app "right after a drop"

# 5. the signals a desktop ends a program with. The port's lock file is named
# after the device path (here the link in $WORK); other programs' locks come
# and go on a shared machine, so only ours is looked at.
OURS=$(basename "$WORK")
our_locks() { ls /var/lock /run/lock /tmp 2>/dev/null | grep -F "LCK.." | grep -F "$OURS"; }
say restore                                                  # the drop of step 4
for signal in TERM HUP INT; do
  say "release all"
  sleep 1                                                    # the last reset: the drive is silent for 1 s
  start_app "-$signal"
  click "$PANEL" $(centre 3720 840 1095 495)                 # TURN ON
  wait_for_bytes "206 85 .*212 15 20 $" 5 || fail "$signal: TURN ON did not reach the drive: $(program_bytes)"
  LOCKED=$(our_locks)
  kill -"$signal" "$APP"
  wait_for_exit
  kill -0 "$APP" 2>/dev/null && fail "SIG$signal did not end the program"
  wait "$APP"; status=$?
  [ "$status" -eq 0 ] || fail "SIG$signal: the program exited with status $status"
  program_bytes | grep -Eq "207 170 $" || fail "SIG$signal did not end with the reset order: $(program_bytes)"
  [ -z "$(our_locks)" ] || fail "SIG$signal left the port's lock file: $(our_locks) (held while running: $LOCKED)"
done
echo "signals: ended as EXIT ends, lock while running: ${LOCKED:-none seen}"

"$BIN/kestra-drive-sim" --check "$WORK/b.trace" --tolerance-ms 10 || fail "trace check"
echo "line recovery passed"
