#!/usr/bin/env bash
# Installs the package on a machine that has none of the build packages: a
# minimal Debian of this machine's release, made with debootstrap in a
# scratch folder and entered with chroot. There it installs with apt-get
# from the archive alone, the installed kestra opens its port selection
# window on an Xvfb display of this machine (reached through X's abstract
# socket, so nothing is mounted into the chroot) and closes with exit status
# 0, and apt-get remove takes it away again. Needs root and the network;
# takes a minute or two and downloads about 100 MB, so CI leaves it out.
#
# usage: clean_machine.sh DEB
set -euo pipefail
DEB=$(realpath "${1:?deb file}")
HERE=$(cd "$(dirname "$0")" && pwd)
[ "$(id -u)" -eq 0 ] || { echo "clean_machine.sh: needs root (debootstrap, chroot)" >&2; exit 2; }
WORK=$(mktemp -d "${TMPDIR:-/tmp}/kestra-clean-machine.XXXXXX")
PIDS=()
. "$HERE/common.sh"
ROOT="$WORK/root"
cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  # Nothing is mounted into the root; should anything be, leave it standing.
  if grep -qF " $ROOT/" /proc/mounts; then
    echo "left $WORK in place: something is mounted under it" >&2
  else
    rm -rf "$WORK"
  fi
}
trap cleanup EXIT
in_root() { chroot "$ROOT" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root DEBIAN_FRONTEND=noninteractive "$@"; }

if ! command -v debootstrap >/dev/null; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap >/dev/null
fi
. /etc/os-release
RELEASE=${VERSION_CODENAME:?no release name in /etc/os-release}
MIRROR=${KESTRA_DEBIAN_MIRROR:-http://deb.debian.org/debian}

step "minimal $RELEASE in $ROOT"
debootstrap --variant=minbase "$RELEASE" "$ROOT" "$MIRROR" >"$WORK/debootstrap.log" 2>&1 \
  || { tail -20 "$WORK/debootstrap.log" >&2; fail "debootstrap failed"; }
cp /etc/resolv.conf "$ROOT/etc/resolv.conf"
in_root dpkg-query -W -f='${Package}\n' | sort >"$WORK/before"
echo "$(wc -l <"$WORK/before") packages"

step "apt-get install"
cp "$DEB" "$ROOT/tmp/"
in_root apt-get update -qq >"$WORK/apt.log" 2>&1 || { cat "$WORK/apt.log" >&2; fail "apt-get update failed"; }
in_root apt-get install -y -q "/tmp/$(basename "$DEB")" >>"$WORK/apt.log" 2>&1 \
  || { cat "$WORK/apt.log" >&2; fail "apt-get install failed"; }
grep -E 'newly installed|^(Unpacking|Setting up) kestra' "$WORK/apt.log"
in_root dpkg-query -W -f='${Package}\n' | sort >"$WORK/after"
if comm -13 "$WORK/before" "$WORK/after" | grep -E "$BUILD_PACKAGES"; then
  fail "installing the package brought in the build packages above"
fi
[ -x "$ROOT/usr/bin/kestra" ] || fail "no /usr/bin/kestra after apt-get install"

step "the installed kestra under Xvfb"
start_xvfb
port_window_round "${KESTRA_PACKAGE_CLEAN_SCREENSHOT:-}" \
  chroot "$ROOT" /usr/bin/env -i PATH=/usr/bin:/bin HOME=/root DISPLAY="$XVFB_DISPLAY" /usr/bin/kestra

step "apt-get remove"
in_root apt-get remove -y -q kestra >"$WORK/remove.log" 2>&1 || { cat "$WORK/remove.log" >&2; fail "apt-get remove failed"; }
grep -E '^Removing kestra' "$WORK/remove.log"
[ ! -e "$ROOT/usr/bin/kestra" ] || fail "/usr/bin/kestra is still there after apt-get remove"
! in_root dpkg-query -W -f='${Status}' kestra 2>/dev/null | grep -q "ok installed" || fail "dpkg still lists kestra as installed"
echo "clean machine OK: installed from the archive alone, started, removed"
