#!/usr/bin/env bash
# Builds everything and runs all tests with CTest. Extra arguments go to ctest
# (for example: scripts/test.sh -R Protocol). Tests that paint get a virtual X display, kept up
# between test programs (-noreset) so that it never refuses one while resetting.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
"$root/scripts/build.sh"
cd "$build"
jobs=$(nproc)
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 2560x1600x24 -noreset" ctest --output-on-failure -j "$jobs" "$@"
fi
exec ctest --output-on-failure -j "$jobs" "$@"
