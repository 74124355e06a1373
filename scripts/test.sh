#!/usr/bin/env bash
# Builds everything and runs all tests with CTest. Extra arguments go to ctest
# (for example: scripts/test.sh -R Protocol). Tests that paint get a virtual X display, kept up
# between test programs (-noreset) so that it never refuses one while resetting.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
# Tests and benchmarks on, whatever an earlier run.sh left in the build folder's cache.
"$root/scripts/build.sh" -DLEDCONF_TESTS=ON -DLEDCONF_BENCH=ON
cd "$build"
jobs=$(nproc)
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 2560x1600x24 -noreset" ctest --output-on-failure --no-tests=error -j "$jobs" "$@"
fi
exec ctest --output-on-failure --no-tests=error -j "$jobs" "$@"
