# Sourced by the package checks: messages, what counts as a build package,
# an Xvfb display of our own, and one round of the installed program up to
# its port selection window and out again. Needs WORK (a scratch folder),
# PIDS (an array the caller's cleanup kills) and HERE (this folder).

fail() { echo "FAIL: $*" >&2; exit 1; }
step() { echo "== $*"; }

# Packages only a build needs: none may come with the program.
BUILD_PACKAGES='(-dev|-dev-tools)$|^(cmake|ninja-build|gcc|g\+\+|gcc-[0-9]+|g\+\+-[0-9]+|cpp|cpp-[0-9]+|clang|clang-[0-9]+|build-essential|dpkg-dev|make|pkg-config|googletest)$'

# What an install holds, relative to its prefix; besides these, only the
# README's pictures under share/doc/kestra/docs/screenshots/.
INSTALLED_FILES=(
  bin/kestra
  bin/kestra-drive-sim
  bin/kestra-plot
  share/doc/kestra/docs/run.png
  share/applications/kestra.desktop
  share/icons/hicolor/scalable/apps/kestra.svg
  share/doc/kestra/README.md
  share/doc/kestra/copyright
  share/doc/kestra/changelog.gz
  share/man/man1/kestra.1.gz
  share/man/man1/kestra-drive-sim.1.gz
  share/man/man1/kestra-plot.1.gz
)
PICTURES='^share/doc/kestra/docs/screenshots/[^/]+\.png$'

# Checks the files installed under PREFIX (relative paths, one a line, in
# FILE_LIST): all of INSTALLED_FILES, nothing else but the pictures, programs
# executable, every picture the README shows present, the desktop entry valid
# and pointing at a program and an icon of the install.
check_install_tree() { # PREFIX FILE_LIST
  local prefix=$1 list=$2 f others img exec icon
  for f in "${INSTALLED_FILES[@]}"; do grep -qx "$f" "$list" || fail "$f is not installed"; done
  others=$(grep -vxF -f <(printf '%s\n' "${INSTALLED_FILES[@]}") "$list" | grep -Ev "$PICTURES" || true)
  [ -z "$others" ] || fail "unexpected files installed: $others"
  for f in kestra kestra-drive-sim kestra-plot; do [ -x "$prefix/bin/$f" ] || fail "bin/$f is not executable"; done
  for img in $(grep -o '](docs/[^)]*)' "$prefix/share/doc/kestra/README.md" | sed 's/^](//; s/)$//'); do
    [ -f "$prefix/share/doc/kestra/$img" ] || fail "the README shows $img, which is not installed"
  done
  for f in kestra kestra-drive-sim kestra-plot; do
    gzip -t "$prefix/share/man/man1/$f.1.gz" || fail "man page $f is not gzip"
  done
  desktop-file-validate "$prefix/share/applications/kestra.desktop" || fail "desktop-file-validate rejects kestra.desktop"
  exec=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$prefix/share/applications/kestra.desktop")
  [ -x "$prefix/bin/$exec" ] || fail "Exec=$exec is not an installed program"
  icon=$(sed -n 's/^Icon=//p' "$prefix/share/applications/kestra.desktop")
  [ -f "$prefix/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "Icon=$icon has no installed icon"
  echo "desktop entry valid; Exec=$exec Icon=$icon"
}

XVFB_DISPLAY=""
# Xvfb picks a free display itself and writes its number to fd 3.
start_xvfb() {
  exec 3>"$WORK/display"
  # -noreset: a server that resets as its last client leaves turns away one that connects meanwhile.
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset >"$WORK/xvfb.out" 2>&1 &
  PIDS+=($!)
  exec 3>&-
  for _ in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.05; done
  [ -s "$WORK/display" ] || fail "Xvfb did not start: $(cat "$WORK/xvfb.out")"
  XVFB_DISPLAY=":$(head -1 "$WORK/display")"
}

# Runs the command (with DISPLAY set to our display in its environment),
# waits for "SET COM PORT", optionally photographs the screen, then closes
# the window as its close box would. The program must exit 0.
port_window_round() { # SCREENSHOT|"" COMMAND...
  local shot=$1 id="" pid rc
  shift
  "$@" >"$WORK/kestra.out" 2>&1 &
  pid=$!
  for _ in $(seq 200); do
    id=$(DISPLAY="$XVFB_DISPLAY" xdotool search --onlyvisible --name '^SET COM PORT$' 2>/dev/null | head -1) || true
    [ -n "$id" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  [ -n "$id" ] || { kill "$pid" 2>/dev/null; cat "$WORK/kestra.out" >&2; fail "no \"SET COM PORT\" window from: $*"; }
  echo "\"SET COM PORT\" is window $id"
  if [ -n "$shot" ]; then sleep 0.3; DISPLAY="$XVFB_DISPLAY" import -window root "$shot"; echo "screenshot: $shot"; fi
  DISPLAY="$XVFB_DISPLAY" python3 "$HERE/close_window.py" "$id" || fail "could not send the close request"
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  if kill -0 "$pid" 2>/dev/null; then kill "$pid"; fail "still running 5 s after its window was closed: $*"; fi
  rc=0; wait "$pid" || rc=$?
  [ "$rc" -eq 0 ] || { cat "$WORK/kestra.out" >&2; fail "exit status $rc after its window was closed: $*"; }
  echo "closed; exit status 0"
}
