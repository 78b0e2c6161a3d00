#!/usr/bin/env bash
# Builds the Debian package from the build tree (build/, as scripts/test.sh
# leaves it; only the two programs are built if they are not yet) and checks
# it: control fields, dependencies, installed files, desktop entry, lintian,
# and the installed program started under Xvfb. The package is left in
# build/package/kestra_<version>_<arch>.deb.
#
#   scripts/package.sh            build and check, unpacked into a scratch root
#   scripts/package.sh --system   also apt-get install it, start /usr/bin/kestra,
#                                 apt-get remove it (root or sudo; CI does this)
#   scripts/package.sh --clean-machine
#                                 check as above, then install it on a minimal
#                                 Debian made with debootstrap (root, network,
#                                 a minute or two; not in CI)
#   scripts/package.sh --no-check build only
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build}
MODE=${1:-}

cmake -S . -B "$BUILD_DIR" -G Ninja >/dev/null
cmake --build "$BUILD_DIR" -j"${KESTRA_BUILD_JOBS:-$(nproc)}" --target kestra kestra-drive-sim kestra-plot
rm -rf "$BUILD_DIR/package"
cpack --config "$BUILD_DIR/CPackConfig.cmake" -G DEB -B "$BUILD_DIR/package" >/dev/null
VERSION=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$BUILD_DIR/CPackConfig.cmake")
DEB=$(ls "$BUILD_DIR"/package/kestra_"$VERSION"_*.deb)
echo "built $DEB"

case "$MODE" in
  --no-check) ;;
  --system) tests/package/check_package.sh "$DEB" "$VERSION" --system ;;
  --clean-machine)
    tests/package/check_package.sh "$DEB" "$VERSION"
    tests/package/clean_machine.sh "$DEB" ;;
  "") tests/package/check_package.sh "$DEB" "$VERSION" ;;
  *) echo "usage: scripts/package.sh [--system | --clean-machine | --no-check]" >&2; exit 2 ;;
esac
echo "$DEB"
