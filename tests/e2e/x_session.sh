# shellcheck shell=bash
# The program in an X server of its own against the drive simulator as a
# process, as the end-to-end tests and the picture scripts drive it. Sourced
# by bash, with BIN set to the folder of the built programs.
#
# Places on a window are twips from its client area's corner, as in the
# window tables (15 twips to a pixel).

# A work folder, and everything started from it ended with the script.
# KEEP, when not empty, keeps the folder for a look after a failure.
make_work() { # name-prefix [KEEP]
  WORK=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
  KEEP_WORK=${2:-}
  LINK="$WORK/com1"
  TRACE="$WORK/trace.txt"
  PIDS=()
  trap cleanup EXIT
}
# `|| true`: a script under set -e must still reach the removal.
cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  [ -n "$KEEP_WORK" ] || rm -rf "$WORK"
}
# Says what went wrong with the ends of the simulators' and programs' logs.
# A script that reports otherwise defines its own fail after sourcing this.
# On standard error: a helper failing inside $(...) is still heard.
fail() {
  {
    echo "FAIL: $*"
    echo "--- simulator output"; tail -20 "$WORK"/sim*.out 2>/dev/null || true
    echo "--- program output"; tail -20 "$WORK"/kestra*.out 2>/dev/null || true
  } >&2
  exit 1
}
need() { command -v "$1" >/dev/null || fail "$1 is not installed"; }

# Xvfb on a display of its own. Xvfb picks a free display itself and writes
# its number once it listens, so sessions started at the same moment (tests,
# the picture scripts, another developer's run) never take the same one and
# never talk to each other's server; Qt then draws into it rather than
# offscreen.
start_x() {
  local numberFile="$WORK/xvfb.display" n=
  : >"$numberFile"
  # -noreset: by default the server resets when its last client leaves, and a
  # client that connects meanwhile (the program, right after the check below)
  # is turned away; on a loaded machine that takes long enough to be hit.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$numberFile" >"$WORK/xvfb.out" 2>&1 &
  local xvfb=$!
  PIDS+=($xvfb)
  for _ in $(seq 200); do
    n=$(head -1 "$numberFile" 2>/dev/null)
    [ -n "$n" ] && break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.05
  done
  [ -n "$n" ] || fail "Xvfb did not start: $(tail -3 "$WORK/xvfb.out" 2>/dev/null)"
  DISPLAY_NUM=$n
  export DISPLAY=":$n"
  # The program's settings (the last port) stay in the session's folder.
  export XDG_CONFIG_HOME="$WORK/config"
  xdotool getmouselocation >/dev/null 2>&1 || fail "Xvfb did not start"
  unset QT_QPA_PLATFORM
}

# A simulator on LINK reading fault lines from the fifo $WORK/NAME.in, which
# a sleeping writer holds open so that the simulator never sees its end;
# its output goes to $WORK/NAME.out. Waits for the link to name a live
# device: a link left by a killed simulator does not count.
start_sim() { # name [simulator options]
  local name=$1; shift
  rm -f "$WORK/$name.in"; mkfifo "$WORK/$name.in"
  sleep 600 >"$WORK/$name.in" &
  PIDS+=($!)
  "$BIN/kestra-drive-sim" --link "$LINK" "$@" <"$WORK/$name.in" >"$WORK/$name.out" 2>&1 &
  SIM=$!
  PIDS+=($SIM)
  for _ in $(seq 100); do [ -L "$LINK" ] && [ -e "$LINK" ] && break; sleep 0.05; done
  [ -L "$LINK" ] && [ -e "$LINK" ] || fail "simulator $name did not make its link"
}
# The program with COM1 on LINK, its output in $WORK/kestraSUFFIX.out.
start_kestra() { # [suffix]
  KESTRA_COM1="$LINK" "$BIN/kestra" >"$WORK/kestra${1:-}.out" 2>&1 &
  APP=$!
  PIDS+=($APP)
}
# Up to 5 s for the program to end.
wait_for_exit() { for _ in $(seq 100); do kill -0 "$APP" 2>/dev/null || break; sleep 0.05; done; }

# The window of that title, once it is mapped: up to WINDOW_TRIES x 50 ms.
WINDOW_TRIES=200
window() { # title
  local id
  for _ in $(seq "$WINDOW_TRIES"); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.05
  done
  return 1
}
# Up to TRIES x 0.1 s for the window of that title to go; 0 once it has.
window_gone() { # title tries
  for _ in $(seq "$2"); do
    xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  ! xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1
}
# Every key and click reaches the program as an operator's do: through the X
# server's test extension (XTEST), keys to the window that has the keyboard
# focus, clicks where the pointer is. xdotool's --window on key, type and
# click sends synthetic events to a window instead, which X clients may take
# otherwise than real ones (Qt did: after one synthetic Ctrl+T, real presses
# of T no longer reached the program), so a script that asks for one stops.
# mousemove --window moves the real pointer and stays allowed.
xdotool() {
  local command= word
  for word in "$@"; do
    case $word in
      key | keydown | keyup | type | click | mousedown | mouseup) command=$word ;;
      mousemove | mousemove_relative | search | sleep | get* | window* | set_* | behave* | exec) command= ;;
      --window)
        [ -z "$command" ] || fail "xdotool $command --window sends a synthetic event: press keys with keys or type_text, click with click"
        ;;
    esac
  done
  command xdotool "$@"
}

# Clicks a point of a window's client area; the pause lets the program act.
click() { # window x_twips y_twips
  xdotool mousemove --window "$1" $(( $2 / 15 )) $(( $3 / 15 )) click 1
  sleep 0.3
}
# Centre of a control, in twips: left top width height.
centre() { echo $(( $1 + $3 / 2 )) $(( $2 + $4 / 2 )); }
# Up to 2 s for the keyboard focus to be on the window (a click into it puts
# it there, with or without a window manager); 0 once it is.
has_focus() { # window
  for _ in $(seq 40); do
    [ "$(command xdotool getwindowfocus 2>/dev/null)" = "$1" ] && return 0
    sleep 0.05
  done
  return 1
}
# Keys pressed on the keyboard, into the window the operator has clicked into.
keys() { # window key...
  local window=$1
  shift
  has_focus "$window" || fail "keys $*: the keyboard focus is on $(command xdotool getwindowfocus 2>/dev/null), not on window $window"
  xdotool key --delay 30 "$@"
}
# Text typed on the keyboard into the window the operator has clicked into.
type_text() { # window text
  has_focus "$1" || fail "typing $2: the keyboard focus is on $(command xdotool getwindowfocus 2>/dev/null), not on window $1"
  xdotool type --delay 30 "$2"
}
# Replaces the text of a box: click into it, select all, type.
retype() { # window left top width height text
  click "$1" $(centre "$2" "$3" "$4" "$5")
  keys "$1" ctrl+a
  type_text "$1" "$6"
  sleep 0.1
}
# The text of a box as an operator would copy it out: click into it, select
# all, copy, read the clipboard after SETTLE seconds.
box_text() { # window left top width height [settle, 0.2 s]
  click "$1" $(centre "$2" "$3" "$4" "$5")
  keys "$1" ctrl+a ctrl+c
  sleep "${6:-0.2}"
  timeout 10 xclip -o -selection clipboard 2>/dev/null   # a program that no longer answers must not hang the test
}
# With SCREENSHOTS=DIR set, a test photographs the windows on the way.
shoot() { # window name
  [ -n "${SCREENSHOTS:-}" ] || return 0
  mkdir -p "$SCREENSHOTS"
  import -window "$1" "$SCREENSHOTS/$2.png" 2>/dev/null || echo "screenshot $2 failed"
}

# The bytes the program sent, as TRACE holds them (the drive's received
# bytes); none while the trace is not yet written.
program_bytes() { awk '$2 == "rx" { printf "%s ", $3 }' "$TRACE" 2>/dev/null; }
wait_for_bytes() { # pattern seconds
  for _ in $(seq $(( $2 * 10 ))); do
    program_bytes | grep -Eq "$1" && return 0
    sleep 0.1
  done
  return 1
}
