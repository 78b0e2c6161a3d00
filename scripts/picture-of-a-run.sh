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
for tool in Xvfb xdotool; do command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 1; }; done
WORK=$(mktemp -d "${TMPDIR:-/tmp}/kestra-picture.XXXXXX")
PIDS=()
cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

for n in $(seq 150 199); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { DISPLAY_NUM=$n; break; }
done
export DISPLAY=":${DISPLAY_NUM:?no free display}"
Xvfb "$DISPLAY" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
PIDS+=($!)
for _ in $(seq 100); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.05; done
unset QT_QPA_PLATFORM

mkfifo "$WORK/sim.in"
sleep 600 >"$WORK/sim.in" &
PIDS+=($!)
"$BIN/kestra-drive-sim" --link "$WORK/com1" <"$WORK/sim.in" >"$WORK/sim.out" 2>&1 &
PIDS+=($!)
for _ in $(seq 100); do [ -L "$WORK/com1" ] && break; sleep 0.05; done

RECORD="$WORK/line.txt"
KESTRA_COM1="$WORK/com1" KESTRA_TRACE="$RECORD" "$BIN/kestra" >"$WORK/kestra.out" 2>&1 &
APP=$!
PIDS+=($APP)

window() {
  for _ in $(seq 200); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.05
  done
  return 1
}
click() { xdotool mousemove --window "$1" $(( $2 / 15 )) $(( $3 / 15 )) click 1; sleep 0.3; } # window x y (twips)
centre() { echo $(( $1 + $3 / 2 )) $(( $2 + $4 / 2 )); }
retype() {
  click "$1" $(centre "$2" "$3" "$4" "$5")
  xdotool key --window "$1" ctrl+a
  xdotool type --window "$1" --delay 30 "$6"
}
# The record is written a few times a second: enough to follow the run.
sent() { awk '$2 == "rx" { printf "%s ", $3 }' "$RECORD" 2>/dev/null; }
wait_for() { for _ in $(seq $(( $2 * 10 ))); do sent | grep -Eq "$1" && return 0; sleep 0.1; done; echo "timed out waiting for $1" >&2; exit 1; }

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
for _ in $(seq 100); do kill -0 "$APP" 2>/dev/null || break; sleep 0.05; done

[ -z "$KEEP" ] || cp "$RECORD" "$KEEP"
"$BIN/kestra-drive-sim" --check "$RECORD"
mkdir -p "$(dirname "$PICTURE")"
"$BIN/kestra-plot" "$RECORD" "$PICTURE"
