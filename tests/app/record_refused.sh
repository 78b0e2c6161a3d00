#!/usr/bin/env bash
# The real program with KESTRA_TRACE pointing where no file can be made:
# one message on standard error, and the program keeps running.
set -u
BIN=$1
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
KESTRA_TRACE="$WORK/no-such-folder/line.txt" QT_QPA_PLATFORM=offscreen \
  timeout -s TERM 3 "$BIN/kestra" 2>"$WORK/stderr" >/dev/null
status=$?
cat "$WORK/stderr"
if [ "$status" -ne 124 ]; then
  echo "FAIL: the program ended by itself (status $status) instead of running on" >&2
  exit 1
fi
count=$(grep -c "kestra: Cannot open the line record $WORK/no-such-folder/line.txt: No such file or directory. The program runs on without a record." "$WORK/stderr")
if [ "$count" -ne 1 ]; then
  echo "FAIL: the refusal was told $count times on standard error, not once" >&2
  exit 1
fi
echo "PASS: told once, still running after 3 s"
