#!/usr/bin/env bash
# Installs what is missing, builds, starts the drive simulator on a
# pseudo-terminal, points COM1 at it and starts the program. Closing the
# program stops the simulator; the run's trace and the simulator's log are
# kept, and where they are is printed. For a real drive, set KESTRA_COM1 (or
# KESTRA_COM2) to its device yourself, e.g. KESTRA_COM1=/dev/ttyUSB0, and run
# build/bin/kestra directly.
#
# The program records the line into the run's folder (line.txt), and the
# commands that check and draw the record are printed.
# KESTRA_TRACE=FILE records into FILE instead; KESTRA_TRACE= records nothing.
#
# KESTRA_SIM_PATH picks how the simulated port hands the drive's answers
# over (see kestra-drive-sim --help): instant (the default, a
# pseudo-terminal), 16550 (an on-board UART: answers ~28 ms after the
# request), usb or usb:MS (a USB adapter's latency timer, 16 ms by default:
# 11-27 ms), delay:MS (a fixed delay); add +echo (e.g. 16550+echo) for a
# drive that sends every write byte back.
set -euo pipefail
cd "$(dirname "$0")/.."

# The program's windows need a display; without one Qt would abort.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display: set DISPLAY (or run under xvfb-run) to see the windows; not starting the program." >&2
  exit 1
fi
# Only what the program, the simulator and the plot need; the tests are
# scripts/test.sh's (built here too when GoogleTest is already installed).
scripts/install-deps.sh --programs
TESTS=OFF
dpkg-query -W -f='${Status}' libgtest-dev 2>/dev/null | grep -q "install ok installed" && TESTS=ON
BUILD_TARGETS="kestra kestra-drive-sim kestra-plot" scripts/build.sh -DKESTRA_TESTS=$TESTS

# Absolute, so that the commands printed at the end work from anywhere.
BIN="$(pwd)/${BUILD_DIR:-build}/bin"
RUN_DIR="$(mktemp -d "${TMPDIR:-/tmp}/kestra-run.XXXXXX")"
LINK="$RUN_DIR/com1"

# The simulator serves until told to stop; its standard input stays open
# (a fifo) so that fault lines can be sent to it: echo silent on > $RUN_DIR/faults
mkfifo "$RUN_DIR/faults"
sleep infinity > "$RUN_DIR/faults" &
HOLDER=$!
SIM_PATH="${KESTRA_SIM_PATH:-instant}"
SIM_ARGS=(--path "${SIM_PATH%+echo}")
[ "$SIM_PATH" != "${SIM_PATH%+echo}" ] && SIM_ARGS+=(--echo-writes)
"$BIN/kestra-drive-sim" --link "$LINK" --trace "$RUN_DIR/trace.txt" "${SIM_ARGS[@]}" < "$RUN_DIR/faults" > "$RUN_DIR/sim.log" 2>&1 &
SIM=$!
# The run's trace and simulator log stay for a look afterwards.
cleanup() {
  kill "$SIM" 2>/dev/null || true
  wait "$SIM" 2>/dev/null || true
  kill "$HOLDER" 2>/dev/null || true
  rm -f "$RUN_DIR/faults"
  echo "This run's line trace: $RUN_DIR/trace.txt (check it: $BIN/kestra-drive-sim --check $RUN_DIR/trace.txt)"
  echo "Simulator log: $RUN_DIR/sim.log"
}
trap cleanup EXIT

for _ in $(seq 50); do
  [ -L "$LINK" ] && break
  sleep 0.1
done
if [ ! -L "$LINK" ]; then
  echo "The drive simulator did not start:" >&2
  cat "$RUN_DIR/sim.log" >&2
  exit 1
fi
echo "Drive simulator on $LINK (COM1), receive path $SIM_PATH. Fault lines: echo 'help' > $RUN_DIR/faults"
# The line record: by default into the run's folder.
RECORD=${KESTRA_TRACE-$RUN_DIR/line.txt}
[ -n "$RECORD" ] && RECORD=$(realpath -m "$RECORD")
status=0
KESTRA_COM1="$LINK" KESTRA_TRACE="$RECORD" "$BIN/kestra" || status=$?
if [ -n "$RECORD" ] && [ -s "$RECORD" ]; then
  echo "Line record: $RECORD"
  echo "  check it: $BIN/kestra-drive-sim --check $RECORD"
  echo "  draw it:  $BIN/kestra-plot $RECORD    (writes ${RECORD%.*}.png)"
fi
exit "$status"
