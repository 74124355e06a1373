#!/bin/bash
# ledctl's start-up and its device search, each beside its floor, interleaved in one run:
#   start-up   `ledctl crc 00` from its start to its end, beside `/bin/true`;
#   search     `ledctl search` against N parksim boards (50, then 400) from its start until the
#              N-th device line is printed (then it is ended with SIGTERM: the rest of its 3 s
#              answer window is left out), beside bench/floor/search_floor.c, a minimal C client
#              doing the same search (one request to the search group, a line per board that
#              answers, until all N are listed).
# Each run of a series starts every program once, in turn (floor, this build, and the reference
# build when given); prints the medians of RUNS runs and the ratios to the floor. Runs in a
# network namespace of its own (loopback only, multicast routed to it).
# Usage: bench/ledctl_bench.sh [RUNS] [REFERENCE_BIN_DIR]   (BUILD_DIR selects the build)
set -euo pipefail
source "$(dirname "$0")/bench_build.sh"
runs=${1:-7}
ref=${2:-}
if [ -z "${KQ_LEDCTL_BENCH_NS:-}" ]; then
  bench_build ledctl parksim search_floor spawn_timer
  if [ "$(id -u)" = 0 ]; then ns="unshare -n"; else ns="unshare -rn"; fi
  exec $ns env KQ_LEDCTL_BENCH_NS=1 "$0" "$@"
fi
ip link set lo up
ip link set lo multicast on
ip route replace 224.0.0.0/4 dev lo

bin=$build/bin
work=$(mktemp -d)
trap 'kill $park 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"' EXIT
export KQ_LOG_DIR=$work/log KQ_DATA_DIR=$work/data XDG_CACHE_HOME=$work/cache HOME=$work
park=

median() { sort -n | awk '{v[NR]=$1} END {if (NR==0) print "nan"; else if (NR%2) print v[(NR+1)/2]; else print (v[NR/2]+v[NR/2+1])/2}'; }

time_one() { "$bin/spawn_timer" "$@" || true; }

report() { # LABEL: the medians of the series in $work/floor, after and before
  local floor after before=
  floor=$(median < "$work/floor"); after=$(median < "$work/after")
  [ -n "$ref" ] && before=$(median < "$work/before")
  awk -v label="$1" -v f="$floor" -v a="$after" -v b="$before" 'BEGIN {
    line = sprintf("%-48s floor %7.2f ms   this build %7.2f ms (%.2f x)", label, f * 1000, a * 1000, a / f)
    if (b != "") line = line sprintf("   reference %7.2f ms (%.2f x)", b * 1000, b / f)
    print line }'
}

echo "medians of $runs runs; ratios to the floor (shared machine: figures move with its load)"

# Start-up alone.
: > "$work/floor"; : > "$work/after"; : > "$work/before"
for ((i = 0; i < runs; ++i)); do
  time_one 0 /bin/true >> "$work/floor"
  time_one 0 "$bin/ledctl" crc 00 >> "$work/after"
  [ -n "$ref" ] && time_one 0 "$ref/ledctl" crc 00 >> "$work/before"
done
report "ledctl crc 00 (floor: /bin/true)"

for boards in 50 400; do
  "$bin/parksim" --boards "$boards" --first 127.0.4.1 --no-stdin --exit-with-parent \
    > "$work/park.out" 2>&1 &
  park=$!
  for ((t = 0; t < 200; ++t)); do
    grep -q '^ready' "$work/park.out" 2>/dev/null && break
    sleep 0.05
  done
  grep -q '^ready' "$work/park.out" || { echo "parksim did not start"; exit 1; }
  : > "$work/floor"; : > "$work/after"; : > "$work/before"
  for ((i = 0; i < runs; ++i)); do
    time_one "$boards" "$bin/search_floor" "$boards" >> "$work/floor"
    time_one "$boards" "$bin/ledctl" search >> "$work/after"
    [ -n "$ref" ] && time_one "$boards" "$ref/ledctl" search >> "$work/before"
  done
  kill "$park"; wait "$park" 2>/dev/null || true; park=
  grep -c fail "$work/floor" "$work/after" "$work/before" | grep -v ':0$' \
    | sed 's/^/runs that did not list every board: /' || true
  sed -i '/fail/d' "$work/floor" "$work/after" "$work/before"
  report "ledctl search, $boards boards listed (floor: C client)"
done
