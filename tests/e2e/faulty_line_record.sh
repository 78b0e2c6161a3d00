#!/usr/bin/env bash
# One session of the built program, recorded with KESTRA_TRACE, against the
# drive simulator as a process with its own trace, through every fault the
# simulator has: write echoes 45 ms after each byte, answers 60 ms late, a
# 45 ms outlier every 10th read, a busy drive that loses the read after a
# 70 ms answer, two-byte answers 10 ms apart, a latency schedule 9 then 28
# then 9 ms, a drive silent every 4th read, and the line's strays and
# spreads: noise bytes at random times (single, in bursts, always 0), every
# answer sent again 25 ms later, answer times spread over 0-250, 10-27 (with
# noise, and a USB adapter with noise) and 150-240 ms, and echoes 400 ms
# late. Under each, the operator refreshes the panel, reads a register by
# number and writes one. Last, a cycle run on a drive that slows down
# slowly, on a line that picks up zeros: no direction is written while the
# motor turns. Then
# `kestra-drive-sim --check RECORD --against TRACE` pairs every reading of the
# record with what the drive sent for that read: none may be another
# exchange's byte, and the record's pacing must pass.
#
# usage: faulty_line_record.sh BIN_DIR   (KEEP_E2E=1 keeps the work folder)
set -uo pipefail
BIN=${1:?bin dir}
source "$(dirname "${BASH_SOURCE[0]}")/x_session.sh"
make_work kestra-e2e-record "${KEEP_E2E:-}"
need Xvfb; need xdotool
RECORD="$WORK/record.txt"
start_x
start_sim sim --trace "$TRACE"
KESTRA_TRACE="$RECORD" start_kestra
WINDOW_TRIES=600                                             # a window may take up to 30 s to map here

sim() { echo "$1" >"$WORK/sim.in"; }
count_reads() { awk '$2 == "an"' "$TRACE" 2>/dev/null | wc -l; }
ADDBOX="5160 1800 615 285"; DATBOX="5760 1800 615 285"
refresh() { click "$PANEL" $(centre 5160 120 1095 495); }   # REFRESH SCREEN
rd() { click "$PANEL" $(centre 5160 1560 615 255); }          # RD
wr() { click "$PANEL" $(centre 5760 1560 615 255); }          # WR
# Up to SECONDS for the drive to have taken N more reads than BEFORE.
wait_for_reads() { # before n seconds
  for _ in $(seq $(( $3 * 10 ))); do
    [ "$(count_reads)" -ge $(( $1 + $2 )) ] && return 0
    sleep 0.1
  done
  return 1
}

BAUD=$(window "SET COM PORT") || fail "no port selection window"
sleep 0.5                                                    # mapped is not yet taking clicks
click "$BAUD" $(centre 2400 240 2055 735)                    # GO    COM1
PANEL=$(window "KESTRA") || fail "no control panel after COM1"
sleep 0.5
retype "$PANEL" $ADDBOX "22"

faults=(
  "echo 45"
  "late 60"
  "outlier 10 45"
  "late 70|busy on"
  # The first second part comes after its read's window, too soon to answer
  # the next read. Further apart, it can land where the next read's answer
  # could: timing cannot tell the two apart the first time (the ledger's
  # rule 7), which the virtual-time table covers part by part.
  "double 10"
  "schedule 30:9,30:28,9"
  "silent every 4"
  "noise random 40"
  "noise random 100 burst 4"
  "noise random 60 byte 0"
  "repeat 25"
  "spread 0 250"
  "spread 2 19|noise random 80"
  "path usb|noise random 80"
  "spread 142 232"
  "echo 400"
)
value=0
for fault in "${faults[@]}"; do
  IFS='|' read -ra commands <<<"$fault"
  for c in "${commands[@]}"; do sim "$c"; done
  sleep 0.2
  click "$PANEL" $(centre 3720 840 1095 495)                 # TURN ON: a write, then a refresh
  for _ in 1 2 3 4 5 6; do
    before=$(count_reads)
    refresh
    wait_for_reads "$before" 3 10 || fail "REFRESH under '$fault' did not read"
  done
  value=$(( value + 1 ))
  retype "$PANEL" $DATBOX "$value"
  before=$(count_reads)
  wr                                                         # a write, read back
  wait_for_reads "$before" 1 10 || fail "WR under '$fault' did not read back"
  before=$(count_reads)
  rd
  wait_for_reads "$before" 1 10 || fail "RD under '$fault' did not read"
  sleep 0.5
  sim "normal"
  sim "path instant"
done

# A cycle run on a drive that slows down at 8 Hz/s whatever it is told, on a
# line that picks up a zero every 0.4 s on average (a dozen in each slow-down
# from 50 Hz): each slow-down, rest and speed is decided on two readings in a
# row that agree, never on a stray 0. (Far denser noise leaves the line out
# of step more than in it, and a run then ends at its bounds; the readings'
# table in virtual time covers that.)
sim "decel 8"
click "$PANEL" $(centre 3720 840 1095 495)                   # TURN ON
click "$PANEL" $(centre 3720 1560 1095 495)                  # GO CYCLE
CYCLE=$(window "RUNNING CYCLES") || fail "no cycle window after GO CYCLE"
# t1 and t3 of 2 s: a slow-down ends at a reading of 1 count (up to 9.4 Hz),
# and this drive needs 1.2 s from there to rest before the next phase's
# direction; t2 and t4 of 0.2 s.
for box in "960 2" "3000 0.2" "5160 2" "7200 0.2"; do
  read -r left time <<<"$box"
  retype "$CYCLE" "$left" 1080 495 375 "$time"
done
click "$CYCLE" $(centre 8640 0 2895 495)                     # RUN
# The zeros once the run is under way: the status read that arms it is one
# reading, which a stray 0 (drive off) would make refuse to start.
wait_for_bytes "203 50 " 20 || fail "the run did not command its first speed: $(program_bytes | tail -c 200)"
sim "noise random 400 byte 0"
# A whole cycle: both directions.
wait_for_bytes "222 1 .*222 0 " 90 || fail "no whole cycle on a slow drive with noise: $(program_bytes | tail -c 200)"
click "$CYCLE" $(centre 8640 600 2895 495)                   # STOP AND EXIT
wait_for_bytes "222 0 $" 60 || fail "the stop sequence did not end with direction 0: $(program_bytes | tail -c 200)"
sim "normal"
sim "decel off"
sleep 0.3
grep -q "direction changed while turning" "$WORK/sim.out" && fail "a direction change while turning: $(grep 'direction changed' "$WORK/sim.out")"

click "$PANEL" $(centre 5160 840 1095 495)                   # EXIT
wait_for_exit
kill -0 "$APP" 2>/dev/null && fail "the program did not end after EXIT"
wait "$APP"
STATUS=$?
[ "$STATUS" -eq 0 ] || fail "the program exited with status $STATUS"
sleep 0.3

[ -s "$RECORD" ] || fail "no record at $RECORD"
"$BIN/kestra-drive-sim" --check "$RECORD" --against "$TRACE" >"$WORK/check.out" 2>&1
CHECKED=$?
cat "$WORK/check.out"
[ "$CHECKED" -eq 0 ] || fail "the check of the record against the trace failed (exit $CHECKED)"
line=$(grep -E '^readings: [0-9]+ taken, [0-9]+ another exchange' "$WORK/check.out") || fail "no readings line"
taken=$(echo "$line" | awk '{ print $2 }')
wrong=$(echo "$line" | awk '{ print $4 }')
[ "$wrong" -eq 0 ] || fail "$wrong readings were another exchange's byte"
[ "$taken" -ge 150 ] || fail "only $taken readings in the record"
echo "faulty-line record passed: $line"
