#!/usr/bin/env bash
# The TREND window as an operator meets it in a real X server, with the
# drive simulator as a process and a line record kept:
#  1. Ctrl+T on the panel and TREND in the panel's right-click menu open it;
#     Ctrl+W puts it away and gives the keyboard back to the panel, where
#     Ctrl+T opens it again with no click; "About KESTRA" in the same menu
#     names the version.
#  2. Ctrl+T on the cycle window opens it during a run, and again after
#     Ctrl+W, from the keyboard alone; the run goes through
#     its phases, the drive falls silent for a while (`silent on`/`off`) and
#     the line drops (`drop`) and comes back (`restore`): the window shows
#     the four traces, the phases shaded and the loss marked.
#  3. The record's readings as a table: its header names the units, and the
#     silent spell's reads are there as missing readings.
# With SCREENSHOTS=DIR set, the TREND window is photographed at the end.
#
# usage: trend.sh BIN_DIR
set -uo pipefail
BIN=${1:?bin dir}
source "$(dirname "${BASH_SOURCE[0]}")/x_session.sh"
make_work kestra-e2e-trend "${KEEP_E2E:-}"
need Xvfb; need xdotool; need xclip; need convert
start_x
start_sim sim
exec {SIMFD}>"$WORK/sim.in"
say() { echo "$1" >&"$SIMFD"; sleep 0.2; }
RECORD="$WORK/line.txt"
KESTRA_TRACE="$RECORD" start_kestra
TRACE=$RECORD # what program_bytes reads: the program's own record

BAUD=$(window "SET COM PORT") || fail "no port selection window"
click "$BAUD" $(centre 2400 240 2055 735)                    # GO    COM1
PANEL=$(window "KESTRA") || fail "no control panel"
click "$PANEL" $(centre 3720 840 1095 495)                   # TURN ON
wait_for_bytes "206 85 .*212 15 20 $" 5 || fail "TURN ON did not reach the drive: $(program_bytes)"

WINDOW_TRIES=60
# A right click on the panel's background, then the menu's Nth item by the keyboard.
menu_item() { # n
  xdotool mousemove --window "$PANEL" $(( 6600 / 15 )) $(( 1200 / 15 )) click 3
  sleep 0.4
  for _ in $(seq "$1"); do xdotool key Down; done
  xdotool key Return
  sleep 0.3
}
# Ctrl+W on the TREND window; the keyboard goes back to the window TREND
# was asked from.
put_trend_away() { # trend window, the window it was asked from
  click "$1" 12000 240 # the note beside the buttons: the window becomes the active one
  keys "$1" ctrl+w
  window_gone TREND 30 || fail "Ctrl+W did not put the TREND window away"
  has_focus "$2" || fail "the keyboard did not go back to window $2 when TREND was put away (it is on $(command xdotool getwindowfocus))"
}

# 1. the ways in
xdotool search --onlyvisible --name "^TREND\$" >/dev/null 2>&1 && fail "a TREND window before it was asked for"
keys "$PANEL" ctrl+t                                         # the panel has the keyboard since TURN ON
TRENDW=$(window TREND) || fail "Ctrl+T on the panel did not open the TREND window"
put_trend_away "$TRENDW" "$PANEL"
keys "$PANEL" ctrl+t
TRENDW=$(window TREND) || fail "Ctrl+T on the panel, right after Ctrl+W, did not open the TREND window"
put_trend_away "$TRENDW" "$PANEL"
menu_item 1
TRENDW=$(window TREND) || fail "TREND in the panel's menu did not open the TREND window"
put_trend_away "$TRENDW" "$PANEL"
menu_item 2
ABOUT=$(window "About KESTRA") || fail "About KESTRA in the panel's menu showed nothing"
: | xclip -selection clipboard
click "$ABOUT" 1500 300
keys "$ABOUT" ctrl+a ctrl+c
sleep 0.3
ABOUT_TEXT=$(xclip -o -selection clipboard 2>/dev/null)
VERSION=$(sed -n 's/^project(kestra$//; s/^  VERSION \([0-9.]*\)$/\1/p' "$(dirname "${BASH_SOURCE[0]}")/../../CMakeLists.txt")
grep -q "KESTRA $VERSION" <<<"$ABOUT_TEXT" || fail "About does not name version $VERSION: $ABOUT_TEXT"
grep -q "COM1: $LINK (the drive's line)" <<<"$ABOUT_TEXT" || fail "About does not name COM1's device: $ABOUT_TEXT"
grep -q "Line record: $RECORD" <<<"$ABOUT_TEXT" || fail "About does not name the record: $ABOUT_TEXT"
keys "$ABOUT" Return
window_gone "About KESTRA" 30 || fail "the About box did not go"

# 2. a run with the window open from the cycle window
click "$PANEL" $(centre 3720 1560 1095 495)                  # GO CYCLE
CYCLE=$(window "RUNNING CYCLES") || fail "no cycle window"
for box in "960 1080" "3000 1080" "5160 1080" "7200 1080"; do # t1 .. t4
  retype "$CYCLE" $box 495 375 "2"
done
click "$CYCLE" $(centre 8640 0 2895 495)                     # RUN
wait_for_bytes "212 3 203 0 " 10 || fail "the run did not start"
keys "$CYCLE" ctrl+t                                         # the cycle window has the keyboard since RUN
TRENDW=$(window TREND) || fail "Ctrl+T on the cycle window did not open the TREND window during a run"
put_trend_away "$TRENDW" "$CYCLE"
keys "$CYCLE" ctrl+t
TRENDW=$(window TREND) || fail "Ctrl+T on the cycle window, right after Ctrl+W, did not open the TREND window during a run"
wait_for_bytes "222 1 203 50 " 30 || fail "the run did not reach phase 2"
sleep 1.5                                                    # W2 reached, phase 2 timed
say "silent on"
sleep 1.5
say "silent off"
wait_for_bytes "222 1 203 50 .*222 1 203 50 " 60 || fail "the run did not reach phase 2 again"
sleep 1
say drop
sleep 2.5
say restore
sleep 3
xdotool windowmove "$TRENDW" 0 0
xdotool windowraise "$TRENDW"
xdotool mousemove 1270 1010
sleep 1
SHOT="$WORK/trend.png"
import -window "$TRENDW" "$SHOT" 2>/dev/null || fail "could not photograph the TREND window"
[ -z "${SCREENSHOTS:-}" ] || { mkdir -p "$SCREENSHOTS"; cp "$SHOT" "$SCREENSHOTS/trend-during-run.png"; }
# Each trace's pen and each shade's fill, drawn without smoothing, by how
# many pixels of it the window holds: a legend's marker alone is far fewer.
pixels() { convert "$SHOT" -fill black +opaque "$1" -fill white -opaque "$1" -format "%[fx:int(mean*w*h)]" info:; }
for look in "commanded speed:#1f3b8c:300" "frequency reading:#c01c28:250" "current:#2a7f3a:250" \
            "temperature:#d96c00:250" "phase 1:#d6e6f5:3000" "phase 2:#d4eed0:3000" "phase 3:#fbefc4:3000" \
            "phase 4:#f7d9c6:3000" "line lost:#f4a6a6:1000"; do
  IFS=: read -r what colour least <<<"$look"
  n=$(pixels "$colour")
  [ "$n" -ge "$least" ] || fail "the TREND window shows too little of $what: $n pixels of $colour"
done

xdotool windowmove "$TRENDW" 600 600                         # off the panel's buttons
click "$PANEL" $(centre 5160 840 1095 495)                   # EXIT
wait_for_exit
kill -0 "$APP" 2>/dev/null && fail "the program did not end after EXIT"

# 3. the record's readings as a table
CSV="$WORK/readings.csv"
"$BIN/kestra-plot" --csv "$RECORD" "$CSV" >"$WORK/plot.out" 2>&1 || fail "kestra-plot --csv failed: $(cat "$WORK/plot.out")"
[ "$(head -1 "$CSV")" = "time [s],register,raw byte,value,unit,phase" ] || fail "the table's header: $(head -1 "$CSV")"
grep -Eq '^[0-9.]+,12,[0-9]+,[0-9.]+,Hz,2$' "$CSV" || fail "no frequency reading in phase 2"
grep -Eq '^[0-9.]+,16,-1,,mA,[1-4]$' "$CSV" || fail "the silent spell left no missing current reading in a phase"
echo "PASS"
