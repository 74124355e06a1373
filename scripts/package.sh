#!/usr/bin/env bash
# Builds the Debian packages into dist/ (or $DIST_DIR) and checks them: configures build/ (or
# $BUILD_DIR) for the install prefix /usr, builds, runs CPack (ledconf_*.deb and its
# ledconf-dbgsym_*.ddeb), then lintian, desktop-file-validate and appstreamcli on what the
# package holds. Extra arguments go to CMake. Install with: sudo apt install ./dist/ledconf_*.deb
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
dist=${DIST_DIR:-$root/dist}
"$root/scripts/setup.sh"
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_INSTALL_LIBDIR="lib/$multiarch" -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON "$@" >/dev/null
# Only what the package holds (a build folder with tests keeps them, but they need not be built).
cmake --build "$build" --parallel "$(nproc)" --target kq_package_parts
rm -rf "$dist" && mkdir -p "$dist"
(cd "$build" && cpack -G DEB -B "$dist/cpack" >/dev/null)
mv "$dist"/cpack/*.deb "$dist"/cpack/*.ddeb "$dist"/ 2>/dev/null || true
rm -rf "$dist/cpack"
deb=$(ls "$dist"/ledconf_*.deb)
echo "package: $deb"

# The checks: no lintian error, valid desktop entries and metainfo as installed.
status=0
lintian --fail-on error --no-tag-display-limit "$deb" || status=1
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
desktop-file-validate "$unpacked"/usr/share/applications/*.desktop || status=1
appstreamcli validate --no-net "$unpacked"/usr/share/metainfo/*.metainfo.xml || status=1
if [ "$status" -ne 0 ]; then
  echo "package: the checks above failed" >&2
  exit 1
fi
echo "package: lintian, desktop-file-validate and appstreamcli found no error"
