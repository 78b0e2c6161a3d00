#!/usr/bin/env bash
# The install rules: `cmake --install BUILD_DIR --prefix P` puts the two
# programs under P/bin, the desktop entry, the icon, the manual pages and the
# README with its pictures under P/share, and nothing of the tests or the
# benchmark; the install manifest lists exactly what landed.
#
# usage: install_rules.sh BUILD_DIR
set -euo pipefail
BUILD=$(realpath "${1:?build dir}")
HERE=$(cd "$(dirname "$0")" && pwd)
WORK=$(mktemp -d "${TMPDIR:-/tmp}/kestra-install.XXXXXX")
PIDS=()
trap 'rm -rf "$WORK"' EXIT
. "$HERE/common.sh"

PREFIX="$WORK/prefix"
cmake --install "$BUILD" --prefix "$PREFIX" >"$WORK/install.log" || { cat "$WORK/install.log" >&2; fail "cmake --install failed"; }
(cd "$PREFIX" && find . -type f -o -type l | sed 's|^\./||' | sort) >"$WORK/files"
cat "$WORK/files"
check_install_tree "$PREFIX" "$WORK/files"
sed "s|^$PREFIX/||" "$BUILD/install_manifest.txt" | sort >"$WORK/manifest"
diff -u "$WORK/manifest" "$WORK/files" || fail "the install manifest and the installed files differ"
if grep -Ei '(^|/)(tests?|bench|fuzz)[^/]*' "$WORK/manifest"; then fail "tests or benchmarks installed (above)"; fi
echo "install rules OK: $(wc -l <"$WORK/files") files"
