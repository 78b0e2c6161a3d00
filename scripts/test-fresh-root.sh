#!/usr/bin/env bash
# The README's test command as a newcomer runs it: a git clone on a freshly
# made Debian root (bookworm, minbase and git, nothing else), then
# scripts/test.sh in the clone, which has to install every package it needs
# by itself. Run before handing in; not part of CI, which runs on a machine
# that already has everything.
#
# Each run unpacks a new root from a tarball that mmdebstrap makes once a day
# from this machine's apt sources, gives it a /dev of its own (no serial port
# of the machine in it), and runs in mount and PID namespaces of its own, so
# that nothing it mounts or starts outlives it. The downloaded packages are
# kept between runs; the package lists and everything else are new each time.
#
#   scripts/test-fresh-root.sh             five runs of the committed HEAD of this checkout
#   scripts/test-fresh-root.sh --runs N    N runs
#   scripts/test-fresh-root.sh --repo PATH --rev REV
#                                          another repository or commit (a branch, a tag, a hash)
#   scripts/test-fresh-root.sh --keep      keep the last run's root for a look (printed)
#
# Stops at the first run that fails. Exit: 0 every run passed, 1 a run
# failed, 2 wrong usage, 3 cannot run here (the reason is printed).
set -euo pipefail
# Read whole before anything runs: a check takes half an hour, and a pull or
# a checkout meanwhile must not change the script under a running shell.
{
cd "$(dirname "$0")/.."
CACHE=${KESTRA_FRESH_ROOT_CACHE:-/var/cache/kestra-fresh-root}
SUITE=bookworm
# Raised whenever what goes into the cached root changes, so an old one is made anew.
ROOT_FORMAT=1
HOST_PACKAGES=(mmdebstrap git)
# A whole run takes minutes; this is only there so that a hung one cannot
# hang the check.
RUN_TIMEOUT_S=7200
# Lines of a failed run's log shown: enough for ctest's summary and the
# output of the test before it.
TAIL_LINES=60
# What apt and mmdebstrap say when the archive is out of reach, as
# scripts/test-real-driver.sh reads them.
NETWORK_ERRORS="Temporary failure resolving|Could not resolve|Failed to fetch|Connection failed|Unable to connect|Network is unreachable"

say() { echo "fresh root: $*"; }
cannot() { say "SKIPPED: $*"; exit 3; }
usage() {
  echo "usage: scripts/test-fresh-root.sh [--runs N] [--keep] [--repo PATH] [--rev REV]" >&2
  exit 2
}

RUNS=5
KEEP=
REPO=$PWD
REV=HEAD
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) [ $# -ge 2 ] || usage; RUNS=$2; shift 2 ;;
    --keep) KEEP=1; shift ;;
    --repo) [ $# -ge 2 ] || usage; REPO=$2; shift 2 ;;
    --rev) [ $# -ge 2 ] || usage; REV=$2; shift 2 ;;
    *) usage ;;
  esac
done
[[ $RUNS =~ ^[1-9][0-9]*$ ]] || usage

# --- what this machine needs -------------------------------------------------

[ "$(id -u)" -eq 0 ] || cannot "making and entering a root needs root (mmdebstrap, mounts, chroot)"
# shellcheck source=/dev/null
[ -r /etc/os-release ] && . /etc/os-release
[ "${ID:-}" = debian ] || cannot "the root is made from Debian's archive with this machine's apt sources; this is ${PRETTY_NAME:-not Debian}"

install_host_packages() {
  local missing=() p
  for p in "${HOST_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  say "installing ${missing[*]}" >&3
  for _ in 1 2 3; do   # another engineer's apt may hold the lock for a moment
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" \
      && return 0
    sleep 10
  done
  return 1
}
APT_LOG=$(mktemp "${TMPDIR:-/tmp}/kestra-fresh-root-apt.XXXXXX")
# apt's own chatter goes to a log, shown only when it fails.
if ! install_host_packages 3>&1 >"$APT_LOG" 2>&1; then
  tail -5 "$APT_LOG"; rm -f "$APT_LOG"
  cannot "could not install ${HOST_PACKAGES[*]} from the package archive"
fi
rm -f "$APT_LOG"
for tool in mmdebstrap git unshare chroot findmnt; do
  command -v "$tool" >/dev/null || cannot "$tool is not on the path after installing ${HOST_PACKAGES[*]}"
done
if ! mkdir -p "$CACHE"/{roots,logs,apt-archives/partial} 2>/dev/null || [ ! -w "$CACHE" ]; then
  say "FAIL: the cache folder $CACHE cannot be written"; exit 1
fi

# --- the commit under test ---------------------------------------------------

# Resolved once, so every run tests the same commit even when the checkout
# gets new ones meanwhile; what is not committed is never part of it.
ORIGIN=$(git -C "$REPO" rev-parse --path-format=absolute --git-common-dir 2>/dev/null) \
  || { say "FAIL: $REPO is not a git repository"; exit 2; }
COMMIT=$(git -C "$REPO" rev-parse --verify --quiet "$REV^{commit}") \
  || { say "FAIL: no commit $REV in $REPO"; exit 2; }
# A clone brings branches and tags along, nothing else.
[ -n "$(git -C "$REPO" for-each-ref --count=1 --contains "$COMMIT" refs/heads refs/tags)" ] \
  || { say "FAIL: $REV ($COMMIT) is on no branch or tag of $REPO, so no clone has it"; exit 2; }
say "testing $(git -C "$REPO" log -1 --format='%h %s' "$COMMIT" | cut -c1-100)"

# --- the root, made once a day -----------------------------------------------

SOURCES=/etc/apt/sources.list.d/debian.sources
[ -f "$SOURCES" ] || SOURCES=/etc/apt/sources.list
# The archive moves on (security updates), so a root is good for the day it was made.
DAY=$(date -u +%Y%m%d)
KEY=$( { printf '%s\n' "$ROOT_FORMAT" "$SUITE" minbase git; cat "$SOURCES"; } | sha256sum | cut -c1-16)
TARBALL=$CACHE/root-$DAY-$KEY.tar

make_root() {
  local making=$CACHE/making-$KEY.tar log=$CACHE/mmdebstrap.log
  rm -f "$making"
  say "making the root ($SUITE, minbase and git, from $SOURCES), a minute or two"
  if ! mmdebstrap --mode=root --variant=minbase --include=git "$SUITE" "$making" "$SOURCES" >"$log" 2>&1; then
    tail -15 "$log"
    rm -f "$making"
    if grep -Eq "$NETWORK_ERRORS" "$log"; then
      cannot "the package archive cannot be reached (log: $log)"
    fi
    say "FAIL: mmdebstrap could not make the root (log: $log)"; exit 1
  fi
  rm -f "$CACHE"/root-*.tar   # one root is kept: today's
  mv "$making" "$TARBALL"
}

exec 9>"$CACHE/lock"
flock 9
if [ -f "$TARBALL" ]; then say "root cached in $TARBALL"; else make_root; fi
flock -u 9

# --- one run: a new root, its own /dev, a clone, scripts/test.sh -------------

# Runs as PID 1 of the run's namespaces, on the host's side of the chroot:
# mounts the root's /proc, /dev, /tmp, the apt archive and the repository
# (read-only), then the clone and the test inside. Every mount here is private
# to the namespace and goes with it.
# shellcheck disable=SC2317   # called in the namespace, through declare -f
in_namespace() { # root origin archives commit timeout
  local r=$1 origin=$2 archives=$3 commit=$4 timeout_s=$5 d
  mount -t proc -o nosuid,nodev,noexec proc "$r/proc"
  # A /dev of its own, with the host's harmless nodes only.
  mount -t tmpfs -o nosuid,noexec,mode=755,size=16m kestra-dev "$r/dev"
  for d in null zero full random urandom tty; do
    : >"$r/dev/$d"
    mount --bind "/dev/$d" "$r/dev/$d"
  done
  mkdir "$r/dev/pts" "$r/dev/shm"
  # A pseudo-terminal instance of its own: the tests' ptys, no one else's.
  mount -t devpts -o newinstance,ptmxmode=0666,mode=0620,gid=5,nosuid,noexec kestra-pts "$r/dev/pts"
  ln -s pts/ptmx "$r/dev/ptmx"
  mount -t tmpfs -o nosuid,nodev,mode=1777 kestra-shm "$r/dev/shm"
  ln -s /proc/self/fd "$r/dev/fd"
  ln -s /proc/self/fd/0 "$r/dev/stdin"
  ln -s /proc/self/fd/1 "$r/dev/stdout"
  ln -s /proc/self/fd/2 "$r/dev/stderr"
  mount -t tmpfs -o nosuid,nodev,mode=1777 kestra-tmp "$r/tmp"
  mount --bind "$archives" "$r/var/cache/apt/archives"
  mkdir "$r/srv/kestra.git"
  mount --bind "$origin" "$r/srv/kestra.git"
  mount -o remount,bind,ro "$r/srv/kestra.git"
  # What a fresh machine's root shell has, and nothing of this one's.
  timeout --kill-after=30 "$timeout_s" chroot "$r" /usr/bin/env -i HOME=/root TERM=dumb LANG=C.UTF-8 \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    /bin/bash -c "$IN_ROOT" in-root "$commit"
}

# Inside the root: the README's test command, in a clone.
# shellcheck disable=SC2016   # expanded in the root, not here
IN_ROOT='set -euo pipefail
echo "--- /dev in the root"
ls /dev
if ls /dev | grep -E "^tty(S|USB|ACM)"; then
  echo "a serial port of the machine is in the root: no test may open one" >&2
  exit 90
fi
echo "--- git clone ($(date +%T))"
cd /root
# -c safe.directory: the checkout may belong to another user of the machine.
git -c safe.directory=/srv/kestra.git clone file:///srv/kestra.git kestra
cd kestra
git -c advice.detachedHead=false checkout --detach "$1"
git log -1 --oneline
echo "--- scripts/test.sh ($(date +%T))"
scripts/test.sh'

RUN_PID=
ROOT=
remove_root() { # root
  # Nothing of the run is mounted on the host's side; should something be,
  # it is left alone rather than removed through.
  if findmnt -rn -o TARGET | grep -qF "$1"; then
    say "not removing $1: something is mounted under it"
    return 1
  fi
  rm -rf --one-file-system "$1"
}
# shellcheck disable=SC2317   # called by the trap
cleanup() {
  if [ -n "$RUN_PID" ]; then
    # unshare --kill-child takes the namespace's processes with it.
    kill -KILL "$RUN_PID" 2>/dev/null || true
    wait "$RUN_PID" 2>/dev/null || true
  fi
  if [ -n "$ROOT" ] && [ -d "$ROOT" ]; then remove_root "$ROOT" || true; fi
}
trap cleanup EXIT
trap 'echo; say "interrupted"; exit 130' INT TERM

# Roots of checks that were killed outright.
for d in "$CACHE"/roots/*; do
  [ -d "$d" ] || continue
  pid=${d##*/}; pid=${pid%%.*}
  kill -0 "$pid" 2>/dev/null || remove_root "$d" || true
done
# The logs of the last twenty checks are kept (their names sort by time).
old=("$CACHE"/logs/*/)
if [ -d "${old[0]}" ] && [ ${#old[@]} -gt 19 ]; then
  for d in "${old[@]:0:${#old[@]}-19}"; do rm -rf "$d"; done
fi
LOGS=$CACHE/logs/$(date +%Y%m%d-%H%M%S)-$(git -C "$REPO" rev-parse --short "$COMMIT")
mkdir -p "$LOGS"

minutes() { printf '%d min %02d s' $(($1 / 60)) $(($1 % 60)); }

PASSED=0
FAILED_RUN=
NETWORK=
for n in $(seq "$RUNS"); do
  ROOT=$CACHE/roots/$$.$n
  log=$LOGS/run-$n.log
  mkdir -p "$ROOT"
  # The root's own device nodes would be covered by its tmpfs /dev anyway.
  tar -xpf "$TARBALL" -C "$ROOT" --numeric-owner --exclude='./dev/*'
  # Name resolution for apt in the root, as on the machine it runs on.
  cp -L /etc/resolv.conf "$ROOT/etc/resolv.conf"
  say "run $n of $RUNS: started $(date +%H:%M:%S) (log $log)"
  start=$(date +%s)
  status=0
  # In the background so that the trap can end it; --kill-child ends the
  # namespace's first process with unshare, and the kernel the rest with it.
  # Private propagation: the run's mounts are never seen out here.
  unshare --mount --pid --fork --kill-child --propagation private \
    bash -c "set -euo pipefail; IN_ROOT=\$1; shift; $(declare -f in_namespace); in_namespace \"\$@\"" \
    in-namespace "$IN_ROOT" "$ROOT" "$ORIGIN" "$CACHE/apt-archives" "$COMMIT" "$RUN_TIMEOUT_S" \
    </dev/null >"$log" 2>&1 &
  RUN_PID=$!
  wait "$RUN_PID" || status=$?
  RUN_PID=
  took=$(( $(date +%s) - start ))
  if [ "$status" -eq 0 ]; then
    PASSED=$((PASSED + 1))
    say "run $n of $RUNS: passed in $(minutes "$took")"
  else
    [ "$status" -eq 124 ] && echo "--- the run did not end within $RUN_TIMEOUT_S s" >>"$log"
    say "run $n of $RUNS: FAILED (exit $status) after $(minutes "$took")"
    echo "--- the log's last $TAIL_LINES lines"
    tail -n "$TAIL_LINES" "$log" | sed 's/^/  | /'
    echo "--- full log: $log"
    grep -Eq "$NETWORK_ERRORS" "$log" && NETWORK=1
    FAILED_RUN=$n
  fi
  if [ "$n" -eq "$RUNS" ] || [ -n "$FAILED_RUN" ]; then
    if [ -n "$KEEP" ]; then
      if [ -d "$CACHE/kept" ]; then remove_root "$CACHE/kept"; fi
      mv "$ROOT" "$CACHE/kept"
      say "root of run $n kept in $CACHE/kept (chroot there for a look; the next --keep replaces it)"
    else
      remove_root "$ROOT"
    fi
  else
    remove_root "$ROOT"
  fi
  ROOT=
  [ -n "$FAILED_RUN" ] && break
done

if [ -n "$NETWORK" ]; then
  say "SKIPPED: the package archive could not be reached in run $FAILED_RUN"
  say "$PASSED of $RUNS runs passed"
  exit 3
fi
say "$PASSED of $RUNS runs passed"
[ -z "$FAILED_RUN" ] || exit 1
exit 0
}
