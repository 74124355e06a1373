#!/usr/bin/env bash
# camdemo's live video with two simulated cameras at 25 fps into both panes against one pane
# alone (frames painted per second, CPU) and the GUI thread's longest stall with a plate every
# 200 ms per camera. Needs root (private network namespace); makes a virtual X display when
# DISPLAY is not set.
#   bench/camdemo_bench.sh [RUNS] [SECONDS]      (default 3 runs of 5 s)
set -euo pipefail
. "$(dirname "$0")/bench_build.sh"
bench_build bench_CamDemoVideo
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$build/bin/bench_CamDemoVideo" "$@"
fi
exec "$build/bin/bench_CamDemoVideo" "$@"
