#!/usr/bin/env bash
# Checks the Debian package as a user meets it: its control fields, that its
# dependencies resolve from the archive alone and pull in no build package,
# the files it installs (unpacked into a scratch root with dpkg -x), the
# desktop entry (desktop-file-validate), lintian (no errors), and the
# installed kestra started under Xvfb up to its port selection window, which
# is then closed as its close box would: the program must exit 0.
# With --system it is also installed with apt-get, started from /usr/bin and
# removed again (root or sudo needed).
#
# usage: check_package.sh DEB VERSION [--system]
set -euo pipefail
DEB=$(realpath "${1:?deb file}")
VERSION=${2:?version}
SYSTEM=${3:-}
HERE=$(cd "$(dirname "$0")" && pwd)
WORK=$(mktemp -d "${TMPDIR:-/tmp}/kestra-package.XXXXXX")
PIDS=()
INSTALLED=""
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  if [ -n "$INSTALLED" ]; then
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get remove -y -qq kestra >/dev/null 2>&1 || true
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT
. "$HERE/common.sh"

# --- control fields
step "control fields"
field() { dpkg-deb -f "$DEB" "$1"; }
[ "$(field Package)" = kestra ] || fail "package name is $(field Package)"
[ "$(field Version)" = "$VERSION" ] || fail "version $(field Version), the project is $VERSION"
[ "$(field Section)" = electronics ] || fail "section is $(field Section)"
[ -n "$(field Description)" ] || fail "no description"
[ -n "$(field Maintainer)" ] || fail "no maintainer"
DEPENDS=$(field Depends)
echo "Depends: $DEPENDS"
tr ',|' '\n\n' <<<"$DEPENDS" | sed 's/^ *//; s/ .*//' | sort -u >"$WORK/depends"
for lib in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6serialport6 qt6-qpa-plugins fonts-liberation; do
  grep -qxF "$lib" "$WORK/depends" || fail "Depends lacks $lib"
done
! grep -E -- '-dev$' "$WORK/depends" || fail "Depends names a development package"

# --- what apt would install on a machine that has nothing installed at all:
# an empty package status, the archive's lists. It must resolve, and pull in
# no compiler, build tool or development package.
step "dependencies on an empty machine"
: >"$WORK/empty-status"
# Images that ship without the archive's lists get them first.
ls /var/lib/apt/lists/*_Packages* >/dev/null 2>&1 || $SUDO apt-get update -qq
if ! apt-get -s -o Dir::State::status="$WORK/empty-status" install "$DEB" >"$WORK/apt-sim" 2>&1; then
  cat "$WORK/apt-sim" >&2
  fail "the dependencies do not resolve from the archive (apt-get update first?)"
fi
sed -n 's/^Inst \([^ ]*\) .*/\1/p' "$WORK/apt-sim" | sort >"$WORK/pulled"
echo "$(wc -l <"$WORK/pulled") packages, kestra included"
grep -qx kestra "$WORK/pulled" || fail "apt would not install kestra itself"
if grep -E "$BUILD_PACKAGES" "$WORK/pulled"; then fail "installing the package would pull in the build packages above"; fi

# --- the files, unpacked; the package installs into /usr
step "installed files"
ROOT="$WORK/root"
dpkg -x "$DEB" "$ROOT"
(cd "$ROOT/usr" && find . -type f -o -type l | sed 's|^\./||' | sort) >"$WORK/files"
[ "$(cd "$ROOT" && find . -mindepth 1 -maxdepth 1)" = ./usr ] || fail "the package installs outside /usr"
sed 's|^|usr/|' "$WORK/files"
check_install_tree "$ROOT/usr" "$WORK/files"
for b in kestra kestra-drive-sim; do
  file -b "$ROOT/usr/bin/$b" | grep -q ', stripped' || fail "usr/bin/$b is not stripped"
done
for page in kestra kestra-drive-sim; do
  zcat "$ROOT/usr/share/man/man1/$page.1.gz" | grep -q "^\.TH .*\"kestra $VERSION\"" || fail "man page $page does not carry version $VERSION"
done
zcat "$ROOT/usr/share/doc/kestra/changelog.gz" | head -1 | grep -q "^kestra ($VERSION) " || fail "the changelog's first entry is not $VERSION"
zcat "$ROOT/usr/share/doc/kestra/changelog.gz" | grep -qF " -- $(field Maintainer)  " || fail "the changelog's entry is not signed by the maintainer"
"$ROOT/usr/bin/kestra-drive-sim" --help >/dev/null || fail "the installed kestra-drive-sim --help failed"

# --- lintian: warnings are reported, errors fail
step "lintian"
lintian --display-info "$DEB" 2>&1 | grep -v '^running with root privileges' | tee "$WORK/lintian" || true
if grep -q '^E:' "$WORK/lintian"; then fail "lintian reports errors"; fi
echo "lintian: $(grep -c '^E:' "$WORK/lintian" || true) errors, $(grep -c '^W:' "$WORK/lintian" || true) warnings, $(grep -c '^I:' "$WORK/lintian" || true) info"

# --- the installed program under Xvfb, up to its port selection window
# The program as a desktop starts it: no port variables, a real display.
desktop_run() { # PROGRAM
  mkdir -p -m 700 "$WORK/runtime"
  exec env -u QT_QPA_PLATFORM -u KESTRA_COM1 -u KESTRA_COM2 DISPLAY="$XVFB_DISPLAY" XDG_RUNTIME_DIR="$WORK/runtime" "$1"
}

step "unpacked kestra under Xvfb"
start_xvfb
port_window_round "${KESTRA_PACKAGE_SCREENSHOT:-}" desktop_run "$ROOT/usr/bin/kestra"

if [ "$SYSTEM" = --system ]; then
  step "apt-get install, run, apt-get remove"
  if dpkg-query -W -f='${Status}' kestra 2>/dev/null | grep -q "install ok installed"; then
    fail "kestra is installed on this machine already; remove it first (apt-get remove kestra)"
  fi
  INSTALLED=yes
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q "$DEB" >"$WORK/apt-install" 2>&1 \
    || { cat "$WORK/apt-install" >&2; fail "apt-get install failed"; }
  grep -E '^(Unpacking|Setting up) kestra' "$WORK/apt-install"
  for f in "${INSTALLED_FILES[@]}"; do [ -e "/usr/$f" ] || fail "/usr/$f is missing after apt-get install"; done
  port_window_round "${KESTRA_PACKAGE_SYSTEM_SCREENSHOT:-}" desktop_run /usr/bin/kestra
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get remove -y -q kestra >"$WORK/apt-remove" 2>&1 \
    || { cat "$WORK/apt-remove" >&2; fail "apt-get remove failed"; }
  grep -E '^Removing kestra' "$WORK/apt-remove"
  INSTALLED=""
  for f in "${INSTALLED_FILES[@]}"; do [ ! -e "/usr/$f" ] || fail "/usr/$f is still there after apt-get remove"; done
  ! dpkg-query -W -f='${Status}' kestra 2>/dev/null | grep -q "ok installed" || fail "dpkg still lists kestra as installed"
  echo "installed, started, removed"
fi
echo "package OK: $(basename "$DEB")"
