#!/usr/bin/env bash
# The tool windows on the GUI thread, against a parksim board on loopback (bench_ToolWindowsBench):
#   stall  the event loop's longest stall during a white list download of PLATES plates
#          (aim: below 50 ms)
#   idle   CPU time and voluntary context switches with the display tool open (link up) for
#          SECONDS, then minimised for SECONDS
# Each runs RUNS times; the medians are printed.
#
#   bench/tools_bench.sh [RUNS] [PLATES] [SECONDS]      (defaults 5 10000 10)
#
# Uses the build in $BUILD_DIR (default build/), building what is missing.
set -euo pipefail
. "$(dirname "$0")/bench_build.sh"
runs=${1:-5}
plates=${2:-10000}
seconds=${3:-10}
bench_build bench_ToolWindowsBench parksim
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export KQ_LOG_DIR="$tmp/log" QT_QPA_PLATFORM=offscreen

median() { sort -n | awk '{v[NR]=$1} END {if (NR) print (NR % 2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2)}'; }
field() { grep -o " $1=[0-9.]*" | cut -d= -f2; }

for i in $(seq "$runs"); do
  "$build/bin/bench_ToolWindowsBench" stall --plates "$plates" | tee -a "$tmp/stall"
  "$build/bin/bench_ToolWindowsBench" idle --seconds "$seconds" | tee -a "$tmp/idle"
done
echo
echo "median over $runs runs:"
echo "  download of $plates plates: longest GUI stall $(grep '^stall' "$tmp/stall" | field longest_stall_ms | median) ms" \
  "(GUI thread busy at most $(grep '^stall' "$tmp/stall" | field longest_busy_ms | median) ms at a stretch)," \
  "download $(grep '^stall' "$tmp/stall" | field download_ms | median) ms"
for state in shown minimised; do
  echo "  display tool $state: CPU $(grep "^idle $state" "$tmp/idle" | field cpu_ms | median) ms per $seconds s," \
    "$(grep "^idle $state" "$tmp/idle" | field switches_per_s | median) switches/s" \
    "(GUI thread $(grep "^idle $state" "$tmp/idle" | field gui_switches_per_s | median)/s)"
done
