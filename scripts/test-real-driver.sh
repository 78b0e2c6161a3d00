#!/usr/bin/env bash
# The built package's kestra in a virtual machine, on serial ports driven by
# the guest kernel's own drivers: an emulated 16550A (ttyS1, Linux's 8250
# driver) and an emulated FTDI USB adapter (ttyUSB0, ftdi_sio on xHCI). The
# far end of each port is a host pseudo-terminal with the drive simulator on
# it. In the guest, for each port: TURN ON, RD of a register, ten REFRESH
# SCREEN clicks, a short cycle run, EXIT, with the program's line record on.
# The verdict takes both ends: the panel's texts as the guest read them, the
# program's record against the simulator's trace, at least 20 ms between the
# program's bytes, the reset order last; the answer timing is printed.
#
# Everything comes from Debian's packages (installed here when missing) and
# is cached in $KESTRA_REAL_DRIVER_CACHE (default /var/cache/kestra-real-driver):
# the guest's root (the package's dependencies, Xvfb, xdotool, xclip, Debian's
# kernel) is made once by mmdebstrap and kept as an ext4 image; a run boots it
# with every write thrown away and hands the package over on a small disk of
# its own, which brings the guest's findings back.
#
#   scripts/test-real-driver.sh            build the package (scripts/package.sh), then test
#   KESTRA_PACKAGE=FILE.deb scripts/test-real-driver.sh
#                                          the same with another build of the package in the guest
#   scripts/test-real-driver.sh --probe    only say whether this machine can run the test:
#                                          exit 0, or exit 3 with the reason
#
# Exit: 0 passed, 1 failed, 3 cannot run here (the reason is printed).
# KEEP_REAL_DRIVER=1 keeps the run's folder (printed) for a look afterwards.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
ROOT_DIR=$PWD
CACHE=${KESTRA_REAL_DRIVER_CACHE:-/var/cache/kestra-real-driver}
BUILD_DIR=${BUILD_DIR:-build}
# Raised whenever what goes into the cached root changes, so an old one is made anew.
ROOT_FORMAT=1
HOST_PACKAGES=(qemu-system-x86 mmdebstrap e2fsprogs)
GUEST_PACKAGES=(linux-image-amd64 udev kmod mount xvfb xdotool xclip procps)
CASES=(16550 usb)
declare -A GUEST_DEVICE=([16550]=/dev/ttyS1 [usb]=/dev/ttyUSB0)
# A boot under KVM shows the kernel's first line at once; one that has not
# within this time is stalled (on the build machine it always is).
KVM_PROBE_S=10
# The guest's whole session, boot to reset, under TCG; far above the
# minute or two it takes, and only there so that a hung guest cannot hang CI.
GUEST_TIMEOUT_S=900

say() { echo "real-driver: $*"; }
cannot() { say "SKIPPED: $*"; exit 3; }

PROBE=
case "${1:-}" in
  --probe) PROBE=1 ;;
  "") ;;
  *) echo "usage: scripts/test-real-driver.sh [--probe]" >&2; exit 2 ;;
esac

# --- what this machine needs -------------------------------------------------

[ "$(uname -m)" = x86_64 ] || cannot "the guest is an x86-64 Debian; this machine is $(uname -m)"
[ "$(id -u)" -eq 0 ] || cannot "making the guest's root and its disk images needs root (mmdebstrap, mkfs.ext4 -d keeping owners)"
[ -r /etc/os-release ] && . /etc/os-release
[ "${ID:-}" = debian ] || cannot "the guest is made from Debian's archive with this machine's apt sources; this is ${PRETTY_NAME:-not Debian}"

install_host_packages() {
  local missing=() p
  for p in "${HOST_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  say "installing ${missing[*]}"
  for _ in 1 2 3; do   # another engineer's apt may hold the lock for a moment
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" \
      && return 0
    sleep 10
  done
  return 1
}
install_host_packages >/tmp/kestra-real-driver-apt.$$ 2>&1 \
  || { tail -5 /tmp/kestra-real-driver-apt.$$; rm -f /tmp/kestra-real-driver-apt.$$; cannot "could not install ${HOST_PACKAGES[*]} from the package archive"; }
rm -f /tmp/kestra-real-driver-apt.$$
for tool in qemu-system-x86_64 mmdebstrap mkfs.ext4 debugfs; do
  command -v "$tool" >/dev/null || cannot "$tool is not on the path after installing ${HOST_PACKAGES[*]}"
done
if ! mkdir -p "$CACHE" 2>/dev/null || [ ! -w "$CACHE" ]; then say "FAIL: the cache folder $CACHE cannot be written"; exit 1; fi
if [ -n "$PROBE" ]; then
  if [ -r /dev/kvm ] && [ -w /dev/kvm ]; then say "can run here (KVM is tried first, TCG otherwise)"
  else say "can run here (no usable /dev/kvm: TCG)"; fi
  exit 0
fi

# --- the package, and the guest's root made for its dependencies ------------

scripts/package.sh --no-check >"$CACHE/package.log.$$" 2>&1 \
  || { tail -20 "$CACHE/package.log.$$"; rm -f "$CACHE/package.log.$$"; say "FAIL: the package did not build"; exit 1; }
DEB=$(tail -1 "$CACHE/package.log.$$"); rm -f "$CACHE/package.log.$$"
[ -f "$DEB" ] || { say "FAIL: no package in $BUILD_DIR/package"; exit 1; }
# Another build of the program (the simulator is still this tree's).
if [ -n "${KESTRA_PACKAGE:-}" ]; then
  DEB=$(realpath "$KESTRA_PACKAGE") && [ -f "$DEB" ] || { say "FAIL: no package $KESTRA_PACKAGE"; exit 1; }
fi
BIN=$ROOT_DIR/$BUILD_DIR/bin
SIM=$BIN/kestra-drive-sim
say "package $DEB"

# The package's dependencies by name, the first of each set of alternatives.
DEPENDS=$(dpkg-deb -f "$DEB" Depends | tr ',' '\n' | sed 's/|.*//; s/(.*)//; s/[[:space:]]//g' | grep . | sort -u | tr '\n' ' ')
SOURCES=/etc/apt/sources.list.d/debian.sources
[ -f "$SOURCES" ] || SOURCES=/etc/apt/sources.list
SUITE=${VERSION_CODENAME:-bookworm}
# PID 1 of the guest: the session's own disk, then the script on it. Nothing
# else runs (no service manager), so the session has the guest to itself.
GUEST_INIT='#!/bin/sh
mount -t tmpfs tmpfs /tmp
mkdir -p /io
if ! mount /dev/vdb /io; then echo "guest: the session disk is missing"; echo b >/proc/sysrq-trigger; sleep 60; fi
cp /io/guest_session.sh /tmp/
exec /bin/bash /tmp/guest_session.sh'
KEY=$(printf '%s\n' "$ROOT_FORMAT" "$SUITE" "${GUEST_PACKAGES[*]}" "$DEPENDS" "$GUEST_INIT" | sha256sum | cut -c1-16)
GUEST=$CACHE/guest-$KEY

make_guest() {
  local making="$CACHE/making-$KEY" root size
  rm -rf "$making"; mkdir -p "$making"
  root="$making/root"
  local include
  include=$(echo "${GUEST_PACKAGES[*]} $DEPENDS" | tr -s ' ' ',' | sed 's/,$//')
  say "making the guest's root ($SUITE: $include) in $GUEST, a few minutes"
  if ! mmdebstrap --mode=root --variant=apt --include="$include" "$SUITE" "$root" "$SOURCES" >"$making/mmdebstrap.log" 2>&1; then
    tail -15 "$making/mmdebstrap.log"
    if grep -Eq "Temporary failure resolving|Could not resolve|Failed to fetch|Connection failed|Unable to connect|Network is unreachable" "$making/mmdebstrap.log"; then
      rm -rf "$making"; cannot "the package archive cannot be reached and no guest is cached in $CACHE"
    fi
    say "FAIL: mmdebstrap could not make the guest's root (log: $making/mmdebstrap.log)"; exit 1
  fi
  printf '%s\n' "$GUEST_INIT" >"$root/sbin/kestra-guest-init"
  chmod 755 "$root/sbin/kestra-guest-init"
  cp "$(ls "$root"/boot/vmlinuz-* | tail -1)" "$making/vmlinuz"
  cp "$(ls "$root"/boot/initrd.img-* | tail -1)" "$making/initrd.img"
  rm -rf "$root"/var/cache/apt/archives/*.deb "$root"/var/lib/apt/lists/*
  size=$(( $(du -sm "$root" | cut -f1) * 3 / 2 + 256 ))
  mkfs.ext4 -q -L kestra-guest -d "$root" "$making/root.img" "${size}M" >/dev/null || { say "FAIL: mkfs.ext4 -d of the guest's root"; exit 1; }
  rm -rf "$root"
  rm -rf "$CACHE"/guest-*   # one guest is kept: the one for today's dependencies
  mv "$making" "$GUEST"
}

exec 9>"$CACHE/lock"
flock 9
if [ -f "$GUEST/root.img" ]; then say "guest cached in $GUEST"; else make_guest; fi
flock -u 9

# --- one session: the simulators on the host, the guest on their far ends ---

WORK=$(mktemp -d "${TMPDIR:-/tmp}/kestra-real-driver.XXXXXX")
PIDS=()
cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  if [ -n "${KEEP_REAL_DRIVER:-}" ]; then say "kept $WORK"; else rm -rf "$WORK"; fi
}
trap cleanup EXIT
fail() {
  say "FAIL: $*"
  echo "--- guest console (end)"; tail -25 "$WORK/console.log" 2>/dev/null || true
  exit 1
}

# The session disk: the package, the guest's script and what it sources, the ports.
mkdir -p "$WORK/io"
cp "$DEB" "$WORK/io/kestra.deb"
cp tests/real_driver/guest_session.sh tests/e2e/x_session.sh "$WORK/io/"
for c in "${CASES[@]}"; do echo "$c ${GUEST_DEVICE[$c]}"; done >"$WORK/io/cases"
mkfs.ext4 -q -L kestra-session -d "$WORK/io" "$WORK/io.img" 128M >/dev/null || fail "mkfs.ext4 -d of the session disk"

# The simulator with its usual line model: each byte takes its 4.17 ms on
# each wire and the firmware its latency, so the answer is off the wire
# 11.3 ms after the request; the guest's emulated UART or adapter then adds
# its own FIFO timeout or latency timer, as the real one would. Nothing else
# may stand in between, so the receive path is "instant".
start_sims() {
  local c
  for c in "${CASES[@]}"; do
    rm -f "$WORK/$c.trace" "$WORK/$c.com"
    "$SIM" --link "$WORK/$c.com" --trace "$WORK/$c.trace" --path instant </dev/null >"$WORK/$c.sim.out" 2>&1 &
    PIDS+=($!)
    eval "SIM_$c=$!"
  done
  for c in "${CASES[@]}"; do
    for _ in $(seq 100); do [ -L "$WORK/$c.com" ] && [ -e "$WORK/$c.com" ] && break; sleep 0.05; done
    [ -e "$WORK/$c.com" ] || fail "the simulator for $c did not make its link: $(tail -3 "$WORK/$c.sim.out")"
  done
}
stop_sims() {
  local c pid
  for c in "${CASES[@]}"; do
    pid=$(eval echo "\$SIM_$c")
    kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
  done
}

boot() { # accel
  rm -f "$WORK/console.log"
  # The 16550 is the second on-board port (ttyS1, 0x2f8, irq 3); the first is the console.
  qemu-system-x86_64 -accel "$1" -m 1024 -smp 2 -nodefaults -display none -monitor none -no-reboot \
    -kernel "$GUEST/vmlinuz" -initrd "$GUEST/initrd.img" \
    -append "console=ttyS0 root=/dev/vda rw init=/sbin/kestra-guest-init panic=-1 loglevel=4" \
    -drive file="$GUEST/root.img",format=raw,if=virtio,snapshot=on \
    -drive file="$WORK/io.img",format=raw,if=virtio \
    -chardev file,id=console,path="$WORK/console.log" -serial chardev:console \
    -chardev serial,id=line16550,path="$WORK/16550.com" -device isa-serial,chardev=line16550 \
    -device qemu-xhci,id=xhci \
    -chardev serial,id=lineusb,path="$WORK/usb.com" -device usb-serial,bus=xhci.0,chardev=lineusb \
    >"$WORK/qemu.out" 2>&1 &
  QEMU=$!
  PIDS+=("$QEMU")
}

START=$(date +%s)
start_sims
ACCEL=
if [ -r /dev/kvm ] && [ -w /dev/kvm ]; then
  boot kvm
  for _ in $(seq $((KVM_PROBE_S * 10))); do
    grep -q "Linux version" "$WORK/console.log" 2>/dev/null && { ACCEL=kvm; break; }
    kill -0 "$QEMU" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$ACCEL" ]; then
    if kill -0 "$QEMU" 2>/dev/null; then
      say "KVM: the guest's kernel did not start within ${KVM_PROBE_S} s; falling back to TCG"
    else
      say "KVM: the emulator ended at once ($(tail -1 "$WORK/qemu.out" 2>/dev/null)); falling back to TCG"
    fi
    kill "$QEMU" 2>/dev/null; wait "$QEMU" 2>/dev/null
    stop_sims; start_sims   # fresh traces for the run that counts
  fi
else
  say "no usable /dev/kvm"
fi
if [ -z "$ACCEL" ]; then ACCEL=tcg; boot tcg; fi
say "guest booting under $(echo $ACCEL | tr a-z A-Z)"
for _ in $(seq $((GUEST_TIMEOUT_S * 10))); do
  kill -0 "$QEMU" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$QEMU" 2>/dev/null; then
  kill "$QEMU"; fail "the guest did not power off within $GUEST_TIMEOUT_S s"
fi
wait "$QEMU" 2>/dev/null
sleep 0.3
stop_sims
say "guest session took $(( $(date +%s) - START )) s under $ACCEL"
debugfs -R "rdump /out $WORK" "$WORK/io.img" >/dev/null 2>&1
grep -a '^guest: ' "$WORK/console.log" | sed 's/^/  | /'
[ -d "$WORK/out" ] || fail "the guest left no findings (qemu: $(tail -2 "$WORK/qemu.out"))"

# --- the verdict, from both ends ---------------------------------------------

# What the drive sent for its last read of that register among the program's
# first SENT bytes, from the trace's answer lines ("<us> an <n> <register>
# <value>", n counting the drive's received bytes from 0).
drive_answer() { # trace address sent
  awk -v a="$2" -v n="$3" '$2 == "an" && $3 < n && $4 == a { v = $5 } END { print v }' "$1"
}
program_tail() { awk '$2 == "rx" { a = b; b = $3 } END { print a, b }' "$1"; }

# What the panel shows for the drive's answers here: the current reading 212
# is 0 mA, the heatsink reading 110 is 9 degrees (its resting temperature).
declare -A CURRENT_TEXT=([212]="0  [mA]")
declare -A TEMPERATURE_TEXT=([110]="9")

FAILED=()
for c in "${CASES[@]}"; do
  echo "=== $c (${GUEST_DEVICE[$c]} in the guest)"
  problems=()
  result=$(cat "$WORK/out/$c.result" 2>/dev/null || echo "no result from the guest")
  [ "$result" = ended ] || problems+=("guest: $result")
  record=$WORK/out/$c.record trace=$WORK/$c.trace
  [ -s "$record" ] || problems+=("no line record from the program")
  [ -s "$trace" ] || problems+=("no trace from the simulator")
  if [ -s "$record" ] && [ -s "$trace" ]; then
    panel() { sed -n "s/^$1=//p" "$WORK/out/$c.panel" 2>/dev/null; }
    expect() { # what shown wanted
      [ "$2" = "$3" ] && echo "  panel $1: \"$2\"" || problems+=("panel $1: \"$2\", wanted \"$3\"")
    }
    expect status "$(panel status)" "Drive OK & ON"
    expect "RD 29" "$(panel rd29)" "$(drive_answer "$trace" 29 "$(panel sent_before_rd29)")"
    expect "REFRESH SCREEN clicks read" "$(panel refreshes)" 10
    expect "status after them" "$(panel status_after_refresh)" "Drive OK & ON"
    cur=$(drive_answer "$trace" 16 "$(panel sent_before_refresh)"); cur=${cur:-none}
    tmp=$(drive_answer "$trace" 27 "$(panel sent_before_refresh)"); tmp=${tmp:-none}
    expect "current (drive sent $cur)" "$(panel current)" "${CURRENT_TEXT[$cur]:-a current for $cur}"
    expect "temperature (drive sent $tmp)" "$(panel temperature)" "${TEMPERATURE_TEXT[$tmp]:-a temperature for $tmp}"

    # The record's pacing on the program's own clock, exactly, and each of its
    # readings against what the drive sent for that read. The program ended
    # with EXIT, so every read the drive took has its reading in the record.
    "$SIM" --check "$record" --against "$trace" --tolerance-ms 0 >"$WORK/$c.against" 2>&1
    against=$?
    readings=$(grep '^readings:' "$WORK/$c.against")
    reads=$(awk '$2 == "an"' "$trace" | wc -l)
    echo "  the program's record (guest clock, 20 ms exact): $(head -1 "$WORK/$c.against")"
    echo "  $readings (of $reads reads the drive took)"
    if [ "$against" -ne 0 ]; then
      problems+=("--check --against: $(grep -v '^answers' "$WORK/$c.against" | head -4 | tr '\n' ';')")
    fi
    [ "$(echo "$readings" | awk '{ print $2 }')" = "$reads" ] || problems+=("$readings, for $reads reads the drive took")
    # The host's stamps say when the emulator passed a byte on: when the
    # emulation falls behind, it passes bytes the guest wrote 20 ms apart on
    # together, so a short gap there that the record does not show is told,
    # not counted against the program.
    if "$SIM" --check "$trace" >"$WORK/$c.trace-check" 2>&1; then
      echo "  the simulator's trace (host clock):              $(head -1 "$WORK/$c.trace-check")"
    else
      echo "  the simulator's trace (host clock): $(grep -vc '^answers' "$WORK/$c.trace-check") place(s) where the emulator passed on bytes closer together than the guest wrote them; the first:"
      echo "    $(head -1 "$WORK/$c.trace-check")"
    fi
    echo "  answer timing in the guest, read byte handed to the driver to answer taken in:"
    echo "    $(grep '^answers' "$WORK/$c.against")"
    echo "  answer timing at the drive, read byte received to answer off the wire:"
    echo "    $(grep '^answers' "$WORK/$c.trace-check")"
    for end in "$record" "$trace"; do
      [ "$(program_tail "$end")" = "207 170" ] || problems+=("the reset order is not last in $(basename "$end"): ...$(program_tail "$end")")
    done
    [ ${#problems[@]} -eq 0 ] && echo "  the reset order (207 170) is last at both ends"
  fi
  if [ ${#problems[@]} -eq 0 ]; then
    say "$c: passed"
  else
    printf '  FAIL: %s\n' "${problems[@]}"
    say "$c: FAILED"
    FAILED+=("$c")
  fi
done

say "run took $(( $(date +%s) - START )) s in all under $ACCEL (guest from $GUEST)"
if [ ${#FAILED[@]} -gt 0 ]; then
  KEEP_REAL_DRIVER=1
  fail "${FAILED[*]}"
fi
say "PASSED on both paths (${CASES[*]}) under $ACCEL"
