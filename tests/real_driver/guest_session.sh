#!/bin/bash
# The test guest's session, run as its first process from the session disk
# (/io): installs the package, then for each port in /io/cases ("NAME
# DEVICE" a line) starts kestra on it with a line record and clicks it
# through as an operator: GO COM1, TURN ON, RD of register 29, ten REFRESH
# SCREEN clicks, a short cycle run, EXIT. What the panel showed and each
# step's outcome go to /io/out/NAME.*; the guest resets itself at the end
# whatever happened, which ends the emulator and gives the host its disk back.
set -uo pipefail
IO=/io
OUT=$IO/out
mkdir -p "$OUT"
# The console is the host's log of the session.
exec >/dev/console 2>&1
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8
export XDG_RUNTIME_DIR=/tmp/runtime-root
mkdir -p -m 700 "$XDG_RUNTIME_DIR"

# The session disk unmounted whole, so the host reads every finding from it;
# then the machine is reset at once, which ends the emulator (-no-reboot).
power_off() {
  cd /
  sync
  umount "$IO" || { echo "guest: the session disk stayed mounted"; sync; }
  echo b >/proc/sysrq-trigger
  sleep 30
}
trap power_off EXIT

echo "guest: $(uname -r), $(nproc) CPUs"
mount -t devpts devpts /dev/pts 2>/dev/null || true
mkdir -p /dev/shm && mount -t tmpfs tmpfs /dev/shm 2>/dev/null || true
# The kernel's own device events load the drivers the hardware asks for
# (xHCI, ftdi_sio), as on any Debian machine.
/lib/systemd/systemd-udevd --daemon >/dev/null 2>&1 || true
udevadm trigger --action=add >/dev/null 2>&1 || true
udevadm settle --timeout=30 >/dev/null 2>&1 || true
dpkg -i "$IO/kestra.deb" >"$OUT/dpkg.log" 2>&1 || { echo "guest: dpkg -i failed"; tail -5 "$OUT/dpkg.log"; exit 1; }
echo "guest: installed $(dpkg-query -W -f='${Package} ${Version}' kestra)"
dmesg | grep -Ei 'ttyS1|ttyUSB|ftdi' | sed 's/^/guest: dmesg: /'

BIN=/usr/bin
source "$IO/x_session.sh"
WINDOW_TRIES=1200                                            # a window may take a while to map under emulation
# Boxes and buttons of the panel, in twips: left top width height.
ADDBOX="5160 1800 615 285"; DATBOX="5760 1800 615 285"
STATUSBOX="240 360 2895 495"; CURRENTBOX="480 1080 2295 495"; TEMPBOX="480 2040 2295 450"

# One port: the verdicts as NAME.panel lines "what=text", the end as NAME.result.
session() { # name device
  local name=$1 device=$2
  TRACE=$OUT/$name.record
  local panel=$OUT/$name.panel
  : >"$panel"
  # The bytes sent so far can be thousands: the last of them tell enough.
  fail() { local what="$*"; [ ${#what} -le 400 ] || what="${what:0:200} ... ${what: -160}"
           echo "FAIL: $what" >"$OUT/$name.result"; echo "guest: $name: FAIL: $what"; tail -5 "$WORK/kestra.out" 2>/dev/null; kill "$APP" 2>/dev/null; return 1; }
  for _ in $(seq 100); do [ -c "$device" ] && break; sleep 0.1; done
  [ -c "$device" ] || { fail "$device is not there"; return 1; }
  echo "guest: $name on $device, driver $(basename "$(readlink -f /sys/class/tty/"${device#/dev/}"/device/driver)")"
  KESTRA_COM1=$device KESTRA_TRACE=$TRACE "$BIN/kestra" >"$WORK/kestra.out" 2>&1 &
  APP=$!
  PIDS+=($APP)

  local baud panelwin cycle
  baud=$(window "SET COM PORT") || { fail "no port selection window"; return 1; }
  sleep 1                                                    # mapped is not yet taking clicks
  click "$baud" $(centre 2400 240 2055 735)                  # GO    COM1
  panelwin=$(window "KESTRA") || { fail "no control panel after COM1"; return 1; }
  sleep 1
  click "$panelwin" $(centre 3720 840 1095 495)              # TURN ON
  wait_for_bytes "206 85 .*212 15 20 $" 10 || { fail "TURN ON did not reach the drive: $(program_bytes)"; return 1; }
  sleep 0.5
  echo "status=$(box_text "$panelwin" $STATUSBOX 0.5)" >>"$panel"

  retype "$panelwin" $ADDBOX "29"
  click "$panelwin" $(centre 5160 1560 615 255)              # RD
  wait_for_bytes " 29 $" 10 || { fail "RD did not read register 29: $(program_bytes)"; return 1; }
  sleep 0.5
  echo "rd29=$(box_text "$panelwin" $DATBOX 0.5)" >>"$panel"
  echo "sent_before_rd29=$(program_bytes | wc -w)" >>"$panel"

  local before
  before=$(program_bytes | grep -o "2 16 27 " | wc -l)
  for _ in $(seq 10); do
    click "$panelwin" $(centre 5160 120 1095 495)            # REFRESH SCREEN
    sleep 0.2
  done
  for _ in $(seq 100); do
    [ "$(program_bytes | grep -o "2 16 27 " | wc -l)" -ge $((before + 10)) ] && break
    sleep 0.1
  done
  echo "refreshes=$(( $(program_bytes | grep -o "2 16 27 " | wc -l) - before ))" >>"$panel"
  sleep 0.5
  echo "status_after_refresh=$(box_text "$panelwin" $STATUSBOX 0.5)" >>"$panel"
  echo "sent_before_refresh=$(program_bytes | wc -w)" >>"$panel"
  echo "current=$(box_text "$panelwin" $CURRENTBOX 0.5)" >>"$panel"
  echo "temperature=$(box_text "$panelwin" $TEMPBOX 0.5)" >>"$panel"

  click "$panelwin" $(centre 3720 1560 1095 495)             # GO CYCLE
  cycle=$(window "RUNNING CYCLES") || { fail "no cycle window after GO CYCLE"; return 1; }
  sleep 1
  for left in 960 3000 5160 7200; do retype "$cycle" $left 1080 495 375 "0.2"; done
  click "$cycle" $(centre 8640 0 2895 495)                   # RUN
  # One whole cycle: both directions, back at rest, phase 1 again.
  wait_for_bytes "222 1 203 50 .*203 45 .*212 3 203 0 .*203 0 " 90 || { fail "no whole cycle: $(program_bytes)"; return 1; }
  click "$cycle" $(centre 8640 600 2895 495)                 # STOP AND EXIT
  wait_for_bytes "222 0 $" 60 || { fail "the stop sequence did not end with direction 0: $(program_bytes)"; return 1; }
  window_gone "RUNNING CYCLES" 100 || { fail "the cycle window stayed after the stop"; return 1; }
  click "$panelwin" $(centre 5160 840 1095 495)              # EXIT
  for _ in $(seq 200); do kill -0 "$APP" 2>/dev/null || break; sleep 0.05; done
  kill -0 "$APP" 2>/dev/null && { fail "the program did not end within 10 s of EXIT"; return 1; }
  wait "$APP"
  local status=$?
  [ "$status" -eq 0 ] || { fail "the program exited with status $status"; return 1; }
  echo "ended" >"$OUT/$name.result"
  echo "guest: $name: session ended, $(program_bytes | wc -w) bytes sent"
}

make_work kestra-guest
trap 'cleanup; power_off' EXIT
need Xvfb; need xdotool; need xclip
start_x
while read -r name device <&3; do
  [ -n "$name" ] && session "$name" "$device"
done 3<"$IO/cases"
echo "guest: done"
