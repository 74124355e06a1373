#!/usr/bin/env bash
# Takes the screenshots of docs/ledconf.md on a virtual display: builds (with the test helpers,
# which hold the screenshot tool), then drives ledconf against a simulated car park through the
# accessibility interface, in a private network namespace (needs root).
#   scripts/screenshots.sh [OUTPUT-FOLDER]     (default docs/images)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
out=$(realpath -m "${1:-$root/docs/images}")
mkdir -p "$out"
"$root/scripts/build.sh" -DLEDCONF_TESTS=ON
export KQ_BIN_DIR=$build/bin
exec "$root/tests/support/run_e2e.sh" "$root/scripts/screenshots.py" "$out"
