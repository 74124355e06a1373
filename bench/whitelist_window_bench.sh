#!/usr/bin/env bash
# The white list download from the window beside the same download by `ledctl whitelist`, to
# a parksim board (no state file) on loopback, for 1,000, 10,000 and 100,000 plates:
#   window  bench_ToolWindowsBench stall --plates N: download_ms, from the click on the
#           download button to the summary box (the import before it is left out)
#   ledctl  `ledctl whitelist --ip BOARD FILE` on a list of the same plates and dates, whole
#           process (start, import, download, summary), wall time; and `ledctl whitelist check`
#           of the same file (start and import alone), whose median is subtracted to give
#           ledctl's download alone
# Runs interleaved, RUNS times each (default 5), each against a fresh board (an empty card
# store), all inside a network namespace of the script's own (needs unshare: root); prints
# the medians and the ratio window / ledctl download.
#
#   bench/whitelist_window_bench.sh [RUNS] [SIZES]      (defaults 5 "1000 10000 100000")
#
# Uses the build in $BUILD_DIR (default build/), building what is missing.
set -euo pipefail
. "$(dirname "$0")/bench_build.sh"
runs=${1:-5}
sizes=${2:-1000 10000 100000}
bench_build bench_ToolWindowsBench parksim ledctl
if [ "${KQ_IN_NAMESPACE:-}" != 1 ]; then
  exec unshare -n env KQ_IN_NAMESPACE=1 bash ${KQ_BENCH_TRACE:+-x} "$0" "$@"
fi
ip link set lo up
tmp=$(mktemp -d)
sim=
trap '[ -n "$sim" ] && kill "$sim" 2>/dev/null; rm -rf "$tmp"' EXIT
export KQ_LOG_DIR="$tmp/log" QT_QPA_PLATFORM=offscreen
board=127.79.200.2

median() { sort -n | awk '{v[NR]=$1} END {if (NR) print (NR % 2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2)}'; }
field() { grep -o " $1=[0-9.]*" | cut -d= -f2; }
now_ms() { date +%s%3N; }

start_board() {
  "$build/bin/parksim" --no-group --no-stdin --board "$board,capacity=100000" >"$tmp/sim.out" 2>&1 &
  sim=$!
  for _ in $(seq 100); do grep -q ready "$tmp/sim.out" 2>/dev/null && return 0; sleep 0.05; done
  echo "parksim did not start" >&2
  exit 1
}
stop_board() { kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true; sim=; }

printf '%8s %12s %12s %12s %14s %8s\n' plates window_ms ledctl_ms check_ms ledctl_dl_ms ratio
for n in $sizes; do
  # The list the window benchmark makes for itself: plates 粤B00000.., one pair of dates.
  list="$tmp/plates_$n.csv"
  {
    printf '车牌号码,起始日期,截止日期\r\n'
    for ((i = 0; i < n; i++)); do printf '粤B%05d,2021-05-18,2030-12-31\r\n' "$i"; done
  } >"$list"
  : >"$tmp/window" >"$tmp/ledctl" >"$tmp/check"
  for _ in $(seq "$runs"); do
    "$build/bin/bench_ToolWindowsBench" stall --plates "$n" --board 127.79.201.2 |
      grep '^stall' | field download_ms >>"$tmp/window"
    start_board
    t0=$(now_ms)
    "$build/bin/ledctl" whitelist --ip "$board" "$list" >"$tmp/out" 2>&1 || { cat "$tmp/out" >&2; exit 1; }
    echo $(($(now_ms) - t0)) >>"$tmp/ledctl"
    stop_board
    t0=$(now_ms)
    "$build/bin/ledctl" whitelist check "$list" >/dev/null
    echo $(($(now_ms) - t0)) >>"$tmp/check"
  done
  w=$(median <"$tmp/window")
  l=$(median <"$tmp/ledctl")
  c=$(median <"$tmp/check")
  awk -v n="$n" -v w="$w" -v l="$l" -v c="$c" \
    'BEGIN {d = l - c; printf "%8d %12.0f %12.0f %12.0f %14.0f %8.2f\n", n, w, l, c, d, (d > 0 ? w / d : 0)}'
done
