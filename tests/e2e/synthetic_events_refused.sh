#!/usr/bin/env bash
# The end-to-end helpers let no script send a synthetic key or click: each
# xdotool command that would is refused before it runs, and the rest reach
# xdotool as written (a stand-in xdotool here, which only notes its
# arguments, so no X server is needed).
set -uo pipefail
STUB=$(mktemp -d "${TMPDIR:-/tmp}/kestra-synthetic.XXXXXX")
trap 'rm -rf "$STUB"' EXIT
cat >"$STUB/xdotool" <<'STAND_IN'
#!/bin/sh
echo "$*" >>"$(dirname "$0")/calls"
STAND_IN
chmod +x "$STUB/xdotool"
export PATH="$STUB:$PATH"
HELPERS="$(dirname "${BASH_SOURCE[0]}")/x_session.sh"
failures=0
# Runs the words through the helpers' xdotool in a shell of its own.
run() { bash -c 'source "$1"; WORK=$2; shift 2; xdotool "$@"' _ "$HELPERS" "$STUB" "$@" >/dev/null 2>&1; }

for refused in "key --window 42 ctrl+t" "type --window 42 2" "keyup --window 42 a" "click --window 42 1" \
               "mousemove --window 42 10 10 click --window 42 1" "search --name X key --window %1 Return"; do
  : >"$STUB/calls"
  # shellcheck disable=SC2086 # the words are meant to split
  if run $refused || [ -s "$STUB/calls" ]; then
    echo "FAIL: xdotool $refused was not refused before it ran"; failures=$((failures + 1))
  fi
done
for allowed in "mousemove --window 42 10 10 click 1" "key ctrl+t" "type 0.5" "search --onlyvisible --name ^TREND\$" \
               "windowmove 42 0 0" "search --name X mousemove --window %1 5 5 click 1"; do
  : >"$STUB/calls"
  # shellcheck disable=SC2086
  if ! run $allowed || [ "$(cat "$STUB/calls")" != "$allowed" ]; then
    echo "FAIL: xdotool $allowed did not reach xdotool as written: $(cat "$STUB/calls")"; failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ] || exit 1
echo "PASS"
