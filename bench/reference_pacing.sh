#!/usr/bin/env bash
# The C reference keeps the line's rules, or the program's figures beside it
# would be measured against a floor no program may reach: on the simulator,
# every byte at least 20 ms after the one before (the simulator's checker),
# a read's answer taken whole with the quiet guard after it before the next
# byte, and the plan's reads answered in the order it sends them.
#
# usage: reference_pacing.sh BIN_DIR
set -uo pipefail
BIN=${1:?bin dir}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/kestra-reference.XXXXXX")
PIDS=()
cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; echo "--- trace"; head -40 "$WORK/trace.txt"; exit 1; }

"$BIN/kestra-drive-sim" --link "$WORK/com1" --trace "$WORK/trace.txt" </dev/null >"$WORK/sim.out" 2>&1 &
PIDS+=($!)
for _ in $(seq 100); do [ -e "$WORK/com1" ] && break; sleep 0.05; done
[ -e "$WORK/com1" ] || fail "the simulator made no link"

# A read of the ramp rate (register 20), a write of 15 to it, a read again.
printf '20 1\n212 0\n15 0\n20 1\n' >"$WORK/plan.txt"
"$BIN/kestra-bench-reference" "$WORK/com1" "$WORK/plan.txt" &
REF=$!
PIDS+=($REF)
sleep 1
kill -0 "$REF" 2>/dev/null || fail "the reference ended by itself"
kill "$REF"
wait "$REF" || fail "the reference did not end cleanly"


"$BIN/kestra-drive-sim" --check "$WORK/trace.txt" || fail "the reference broke the 20 ms rule"
# A wrong plan or an unanswered read shows as a missing answer; a byte sent
# within the guard after an answer as a short gap. Two character times: 8333 us.
awk '
  $2 == "rx" { if (last == "tx" && $1 - txUs < 8333) short++; rx++ }
  $2 == "an" { reads++ }
  $2 == "tx" { tx++; txUs = $1; if ($3 != 15) wrong++ }
  $2 == "rx" || $2 == "tx" { last = $2 }
  END {
    if (rx < 8) { print "only " rx " bytes sent in a second"; exit 1 }
    if (tx < reads - 1) { print tx " answers to " reads " reads"; exit 1 }
    if (wrong) { print wrong " answers other than the 15 written"; exit 1 }
    if (short) { print short " bytes sent within the guard after an answer"; exit 1 }
    print rx " bytes sent, " tx " answers, none within the guard"
  }' "$WORK/trace.txt" || fail "the reference's windows"
