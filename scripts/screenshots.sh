#!/usr/bin/env bash
# Makes the README's pictures of the windows: builds, starts an X server of
# its own (Xvfb) with the drive simulator and the program, clicks through as
# an operator does and photographs each window on the way into
# docs/screenshots/:
#   port-selection.png        the port selection window at start
#   panel.png                 the panel after TURN ON and one slider click
#   cycle.png                 the cycle window during a run
#   panel-during-run.png      the panel beside it, with the live readouts
#   panel-read-back-failed.png  the panel after a slider's read-back got no answer
#
# usage: scripts/screenshots.sh [OUT_DIR]   (BUILD_DIR, JOBS as for a build)
set -euo pipefail
cd "$(dirname "$0")/.."
OUT=${1:-docs/screenshots}
BUILD=${BUILD_DIR:-build}
for tool in Xvfb xdotool import cmake; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/install-deps.sh" >&2; exit 1; }
done
cmake -S . -B "$BUILD" -G Ninja >/dev/null
cmake --build "$BUILD" -j"${JOBS:-4}" --target kestra kestra-drive-sim >/dev/null
BIN="$BUILD/bin"
mkdir -p "$OUT"

WORK=$(mktemp -d "${TMPDIR:-/tmp}/kestra-shots.XXXXXX")
PIDS=()
cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() {
  echo "screenshots: $*" >&2
  tail -5 "$WORK/sim.out" "$WORK/kestra.out" >&2 2>/dev/null || true
  exit 1
}

# A display nobody uses.
DISPLAY_NUM=
for n in $(seq 150 199); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { DISPLAY_NUM=$n; break; }
done
[ -n "$DISPLAY_NUM" ] || fail "no free display between :150 and :199"
export DISPLAY=":$DISPLAY_NUM"
Xvfb "$DISPLAY" -screen 0 1280x1024x24 -nolisten tcp >"$WORK/xvfb.out" 2>&1 &
PIDS+=($!)
for _ in $(seq 100); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.05; done
xdotool getmouselocation >/dev/null 2>&1 || fail "Xvfb did not start"
unset QT_QPA_PLATFORM

# The simulator reads fault lines from a fifo held open for it.
mkfifo "$WORK/faults"
sleep 600 >"$WORK/faults" &
PIDS+=($!)
"$BIN/kestra-drive-sim" --link "$WORK/com1" --trace "$WORK/trace.txt" <"$WORK/faults" >"$WORK/sim.out" 2>&1 &
PIDS+=($!)
for _ in $(seq 100); do [ -L "$WORK/com1" ] && break; sleep 0.05; done
[ -L "$WORK/com1" ] || fail "the simulator did not make its link"
fault() { echo "$1" >"$WORK/faults"; sleep 0.2; }

KESTRA_COM1="$WORK/com1" "$BIN/kestra" >"$WORK/kestra.out" 2>&1 &
APP=$!
PIDS+=($APP)

window() { # title
  local id
  for _ in $(seq 200); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.05
  done
  return 1
}
# Places are in twips from the client area's corner, as in the window tables.
click() { # window x_twips y_twips
  xdotool mousemove --window "$1" $(( $2 / 15 )) $(( $3 / 15 )) click 1
  sleep 0.3
}
centre() { echo $(( $1 + $3 / 2 )) $(( $2 + $4 / 2 )); }
retype() { # window left top width height text
  click "$1" $(centre "$2" "$3" "$4" "$5")
  xdotool key --window "$1" ctrl+a
  xdotool type --window "$1" --delay 30 "$6"
}
# The mouse goes out of the way first, so no hover highlight or tooltip is photographed.
shoot() { # window name
  xdotool mousemove 1270 1010
  sleep 0.4
  import -window "$1" "$OUT/$2.png" || fail "could not photograph $2"
  echo "$OUT/$2.png"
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
shoot "$BAUD" port-selection
click "$BAUD" $(centre 2400 240 2055 735)                    # GO    COM1
PANEL=$(window "KESTRA") || fail "no control panel"
click "$PANEL" $(centre 3720 840 1095 495)                   # TURN ON
wait_for_bytes "206 85 .*212 15 20 $" 5 || fail "TURN ON did not reach the drive"
click "$PANEL" $((7560 + 450)) $((360 + 240))                # acceleration track, left of the thumb
wait_for_bytes "212 10 20 $" 5 || fail "the acceleration slider did not write"
shoot "$PANEL" panel

click "$PANEL" $(centre 3720 1560 1095 495)                  # GO CYCLE
CYCLE=$(window "RUNNING CYCLES") || fail "no cycle window"
for box in "960 1080" "3000 1080" "5160 1080" "7200 1080"; do   # t1 .. t4
  retype "$CYCLE" $box 495 375 "1"
done
click "$CYCLE" $(centre 8640 0 2895 495)                     # RUN
wait_for_bytes "222 1 203 50 " 20 || fail "the run did not reach phase 2"
sleep 1.5
shoot "$CYCLE" cycle
shoot "$PANEL" panel-during-run
click "$CYCLE" $(centre 8640 600 2895 495)                   # STOP AND EXIT
for _ in $(seq 300); do
  xdotool search --onlyvisible --name "^RUNNING CYCLES\$" >/dev/null 2>&1 || break
  sleep 0.1
done

# A drive that stops answering: the output frequency slider's read-back fails.
fault "silent on"
click "$PANEL" $((7440 + 2800)) $((1080 + 240))              # output frequency track, right of the thumb
sleep 0.5
shoot "$PANEL" panel-read-back-failed
fault "silent off"

click "$PANEL" $(centre 5160 840 1095 495)                   # EXIT
for _ in $(seq 100); do kill -0 "$APP" 2>/dev/null || break; sleep 0.05; done
