#!/usr/bin/env bash
# JpgPane against djpeg: paints a 1920 x 1080 JPEG into a 960 x 540 window with
# JpgPane_showPic and, in the same run and alternating with it, lets djpeg decode the same file;
# prints the medians and their ratio (aim: showPic at most 1.5 x djpeg).
#
#   bench/jpgpane_bench.sh [RUNS]      (default 40)
#
# Uses the build in $BUILD_DIR (default build/), building jpgpane_bench when it is missing, and
# a virtual X display of its own when DISPLAY is not set.
set -euo pipefail
. "$(dirname "$0")/bench_build.sh"
bench_build jpgpane_bench
command -v djpeg >/dev/null || { echo "djpeg is missing (package libjpeg-turbo-progs)" >&2; exit 1; }
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 2560x1600x24" "$build/bin/jpgpane_bench" "$@"
fi
exec "$build/bin/jpgpane_bench" "$@"
