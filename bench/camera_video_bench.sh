#!/usr/bin/env bash
# The camera library's live video, CPU per painted frame, against the floor of the same run
# (tjDecompress2 of the same 704x576 JPEGs in the benchmark's process), for a 704x576 window
# (1:1) and a 353x289 one (camdemo's pane), with this build's libKqLPRSDK and, when a
# reference build's bin folder is given, with that build's library under the same benchmark
# program (LD_LIBRARY_PATH), alternating run by run; prints every run and the medians.
#
#   bench/camera_video_bench.sh [REFERENCE_BIN_DIR|-] [RUNS] [SECONDS]   (default -, 5, 4)
#
# Runs in a private network namespace when root (the camera is on 127.0.0.1 there) and on a
# virtual X display of its own when DISPLAY is not set. CPU counted: the benchmark process,
# all threads (the link's receive thread, decode, paint requests); the X server's and
# parksim's work are left out.
set -euo pipefail
. "$(dirname "$0")/bench_build.sh"
bench_build bench_CameraVideoBench parksim
reference=${1:--}
runs=${2:-5}
seconds=${3:-4}
if [ "$(id -u)" -eq 0 ] && [ "${KQ_BENCH_INSIDE:-}" != 1 ]; then
  export KQ_BENCH_INSIDE=1
  exec unshare -n "$0" "$@"
fi
[ "${KQ_BENCH_INSIDE:-}" = 1 ] && ip link set lo up
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
sides="new"
[ "$reference" != - ] && sides="reference new"
results=$(mktemp)
trap 'rm -f "$results"' EXIT
for run in $(seq "$runs"); do
  for size in 704x576 353x289; do
    for side in $sides; do
      lib=$build/bin
      [ "$side" = reference ] && lib=$reference
      out=$(LD_LIBRARY_PATH=$lib KQ_BIN_DIR=$build/bin "$build/bin/bench_CameraVideoBench" "$seconds" "$size")
      library=$(sed -n 's/^library CPU per frame: \([0-9.]*\) ms.*/\1/p' <<<"$out")
      floor=$(sed -n 's/^tjDecompress2 CPU per frame: \([0-9.]*\) ms.*/\1/p' <<<"$out")
      ratio=$(sed -n 's/^ratio library \/ tjDecompress2: \([0-9.]*\)/\1/p' <<<"$out")
      fps=$(sed -n 's/.* = \([0-9.]*\) fps.*/\1/p' <<<"$out")
      echo "run $run $size $side: $library ms per frame, floor $floor ms, ratio $ratio, $fps fps"
      echo "$size $side $library $floor $ratio" >>"$results"
    done
  done
done
median() { sort -g | awk '{v[NR]=$1} END {print (NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2)}'; }
echo "medians of $runs runs, $seconds s each:"
for size in 704x576 353x289; do
  for side in $sides; do
    library=$(awk -v s="$size" -v d="$side" '$1==s && $2==d {print $3}' "$results" | median)
    floor=$(awk -v s="$size" -v d="$side" '$1==s && $2==d {print $4}' "$results" | median)
    ratio=$(awk -v s="$size" -v d="$side" '$1==s && $2==d {print $5}' "$results" | median)
    echo "  window $size, $side library: $library ms per frame, tjDecompress2 $floor ms, ratio $ratio"
  done
done
