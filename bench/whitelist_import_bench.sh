#!/usr/bin/env bash
# The white list import of big files: `ledctl whitelist check FILE` (start, import, the check of
# every row, the summary; no board) on
#   an .xls of 65,535 plates (the largest sheet of the format with its header row), beside
#     python3-xlrd reading the same workbook (bench/whitelist_floor.py xls)
#   a UTF-8 .csv of 1,000,000 plates, beside Python's csv module keeping every row with its
#     dates parsed (bench/whitelist_floor.py csv)
# The files are made in a temporary folder first (bench/make_whitelist.py: plates as shared
# strings and date cells in the .xls). Wall time, user CPU time and peak resident size of each
# process (GNU time), this build and, when given, a reference ledctl and the floor, interleaved,
# RUNS times (default 5); prints the medians, and for the .csv the peak per row.
#
#   bench/whitelist_import_bench.sh [REFERENCE_LEDCTL] [RUNS]
#
# Uses the build in $BUILD_DIR (default build/), building what is missing (ledctl needs
# kq_xlsread beside it). Needs python3-xlwt and python3-xlrd (scripts/setup.sh).
set -euo pipefail
. "$(dirname "$0")/bench_build.sh"
reference=${1:-}
runs=${2:-5}
bench_build ledctl kq_xlsread
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export KQ_LOG_DIR="$tmp/log"
python=/usr/bin/python3
"$python" "$root/bench/make_whitelist.py" xls "$tmp/plates.xls" 65535
"$python" "$root/bench/make_whitelist.py" csv "$tmp/plates.csv" 1000000

median() { sort -n | awk '{v[NR]=$1} END {if (NR) print (NR % 2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2)}'; }
measure() { # measure NAME COMMAND...: one run, "wall user KiB" appended to $tmp/NAME
  local name=$1
  shift
  /usr/bin/time -f '%e %U %M' -o "$tmp/time" "$@" >/dev/null 2>&1 || true
  cat "$tmp/time" >>"$tmp/$name"
}
for kind in xls csv; do
  file="$tmp/plates.$kind"
  rows=$([ $kind = xls ] && echo 65535 || echo 1000000)
  names=(this)
  [ -n "$reference" ] && names+=(reference)
  names+=(floor)
  for name in "${names[@]}"; do : >"$tmp/$kind-$name"; done
  for _ in $(seq "$runs"); do
    measure "$kind-this" "$build/bin/ledctl" whitelist check "$file"
    [ -n "$reference" ] && measure "$kind-reference" "$reference" whitelist check "$file"
    measure "$kind-floor" "$python" "$root/bench/whitelist_floor.py" $kind "$file"
  done
  echo ".$kind, $rows rows (medians of $runs):"
  for name in "${names[@]}"; do
    wall=$(awk '{print $1}' "$tmp/$kind-$name" | median)
    user=$(awk '{print $2}' "$tmp/$kind-$name" | median)
    kib=$(awk '{print $3}' "$tmp/$kind-$name" | median)
    awk -v n="$name" -v w="$wall" -v u="$user" -v k="$kib" -v r="$rows" \
      'BEGIN {printf "  %-10s %6.2f s wall %6.2f s user %7.1f MiB peak (%.0f B per row)\n", n, w, u, k / 1024, k * 1024 / r}'
  done
done
