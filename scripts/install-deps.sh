#!/usr/bin/env bash
# Installs every Debian package the build, the program and the tests need,
# only when something is missing. Uses sudo when not root.
# --programs: only what building and running the programs needs (scripts/run.sh).
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-serialport-dev libgl-dev
  # kestra-plot and the TREND window: Qt Charts, whose CMake files need Qt OpenGL's, which it does not pull in
  qt6-charts-dev libqt6opengl6-dev
  fonts-liberation
)
if [ "${1:-}" != "--programs" ]; then
  PACKAGES+=(
    libgtest-dev libgmock-dev googletest
    clang libclang-rt-14-dev clang-format-14
    xvfb xdotool xclip x11-utils imagemagick
    dpkg-dev file desktop-file-utils lintian python3
  )
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
