#!/usr/bin/env bash
# The program's own arguments and its start without a display, as a shell sees them.
# usage: command_line.sh BIN_DIR
set -uo pipefail
KESTRA="${1:?bin dir}/kestra"
fail() { echo "FAIL: $*" >&2; exit 1; }
OUT=$(mktemp); ERR=$(mktemp); trap 'rm -f "$OUT" "$ERR"' EXIT

# case | arguments | environment to drop | status | stdout pattern | stderr lines
while IFS='|' read -r name args drop status pattern errlines; do
  [ -z "$name" ] && continue
  unset_args=()
  for v in $drop; do unset_args+=(-u "$v"); done
  # shellcheck disable=SC2086
  env "${unset_args[@]}" "$KESTRA" $args >"$OUT" 2>"$ERR" </dev/null
  got=$?
  [ "$got" -eq "$status" ] || fail "$name: status $got, not $status ($(cat "$ERR"))"
  grep -Eq "$pattern" "$OUT" "$ERR" || fail "$name: no '$pattern' in: $(cat "$OUT" "$ERR")"
  [ "$(wc -l <"$ERR")" -eq "$errlines" ] || fail "$name: $(wc -l <"$ERR") lines on stderr, not $errlines: $(cat "$ERR")"
done <<'CASES'
version|--version||0|^kestra [0-9]+\.[0-9]+\.[0-9]+$|0
version, short|-v||0|^kestra [0-9]+\.[0-9]+\.[0-9]+$|0
help|--help||0|^usage: kestra|0
help, short|-h||0|KESTRA_TRACE|0
no display||DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM|1|DISPLAY.*WAYLAND_DISPLAY|1
CASES
echo "command line: all cases passed"
