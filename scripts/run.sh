#!/usr/bin/env bash
# Builds the project and runs the product. For now that is a short demonstration of ledctl,
# the command line for scripting and checking frames by hand.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
"$root/scripts/build.sh" -DLEDCONF_TESTS=OFF -DLEDCONF_BENCH=OFF
bin=$build/bin
if [ $# -gt 0 ]; then exec "$bin/ledctl" "$@"; fi
"$root/scripts/ledctl-demo.sh" "$bin/ledctl"
