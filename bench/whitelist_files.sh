#!/usr/bin/env bash
# The white list import against the full-size hostile files (tests/fixtures/whitelist/hostile/
# make_hostile.py --big): peak memory and wall time of `ledctl whitelist` reading each file,
# for this build's ledctl and, side by side in the same run, a reference ledctl (an older
# build), each run RUNS times; prints the medians. The files hold only a header row or the
# board never answers: the board address is 127.0.0.1 inside a network namespace of the
# script's own (no traffic leaves it; a download attempt adds its 4.6 s reply wait).
#
#   bench/whitelist_files.sh [REFERENCE_LEDCTL] [RUNS]      (default: none, 3)
#
# Uses the build in $BUILD_DIR (default build/). Needs unshare (root) and GNU time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
reference=${1:-}
runs=${2:-3}
limit=${LIMIT_S:-300}
[ -x "$build/bin/ledctl" ] || cmake --build "$build" --target ledctl kq_xlsread
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
python3 "$root/tests/fixtures/whitelist/hostile/make_hostile.py" --big "$tmp"
measure() { # measure LEDCTL FILE -> "seconds KiB" (median of runs)
  for _ in $(seq "$runs"); do
    /usr/bin/time -f '%e %M' -o "$tmp/time" unshare -n sh -c \
      "ip link set lo up; timeout $limit '$1' whitelist --ip 127.0.0.1 '$2' >/dev/null 2>&1" || true
    cat "$tmp/time"
  done | sort -n | awk '{a[NR]=$0} END {print a[int((NR+1)/2)]}'
}
printf '%-26s %22s %22s\n' file "this build (s, MiB)" "reference (s, MiB)"
for f in "$tmp"/*; do
  read -r s k < <(measure "$build/bin/ledctl" "$f")
  line=$(printf '%-26s %12s %9d' "$(basename "$f")" "$s" $((k / 1024)))
  if [ -n "$reference" ]; then
    read -r rs rk < <(measure "$reference" "$f")
    line+=$(printf ' %12s %9d' "$rs" $((rk / 1024)))
  fi
  echo "$line"
done
