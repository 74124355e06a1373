#!/usr/bin/env bash
# Builds the libFuzzer targets (clang; ASan + UBSan) into build-fuzz/ and runs each with its seed
# corpus for SECONDS seconds (default 20). Fails on a crash, a leak, a run over the time-out
# (-timeout, default 10 s), one over the memory limit, or any sanitizer report; the input that
# did it is kept in build-fuzz/runs/<target>/ (crash-*, leak-*, timeout-*, oom-*) with the
# run's log. Usage: scripts/fuzz.sh [SECONDS] [TARGET...]
#   FUZZ_JOBS=N     targets run at once (default: half the processors)
#   FUZZ_TIMEOUT=S  the time-out of one run (default 10)
#   BUILD_DIR=DIR   the build folder (default build-fuzz)
# See docs/fuzzing.md.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-fuzz}
seconds=${1:-20}
[ $# -gt 0 ] && shift
case $seconds in '' | *[!0-9]*) echo "fuzz: SECONDS must be a number, not '$seconds'" >&2; exit 2 ;; esac
jobs=${FUZZ_JOBS:-$(( $(nproc) / 2 > 0 ? $(nproc) / 2 : 1 ))}
timeout=${FUZZ_TIMEOUT:-10}

"$root/scripts/setup.sh"
started=$(date +%s)
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DLEDCONF_FUZZ=ON -DLEDCONF_TESTS=OFF \
  -DLEDCONF_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target fuzzers --parallel "$(nproc)"
built=$(date +%s)

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for source in "$root"/fuzz/fuzz_*.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi

# One target: a fresh folder for what it finds, the seeds read as they are (new inputs go to
# the run's own corpus folder, never into the repository).
run_one() {
  local target=$1 out=$build/runs/$1
  rm -rf "$out"
  mkdir -p "$out/corpus"
  local options=(-max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb=2560
    -malloc_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$out/")
  [ -f "$root/fuzz/$target.dict" ] && options+=(-dict="$root/fuzz/$target.dict")
  if ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 \
     LSAN_OPTIONS=suppressions="$root/fuzz/lsan.supp":print_suppressions=0 \
     UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
     "$build/fuzz/$target" "${options[@]}" "$out/corpus" "$root/fuzz/corpus/$target" \
       >"$out/log" 2>&1; then
    echo "fuzz: $target: ok ($(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$out/log" | grep -o '[0-9]*$') runs)"
  else
    echo "fuzz: $target: FAILED; its log and the input are in $out" >&2
    grep -E 'ERROR|SUMMARY|Test unit written|==[0-9]+==' "$out/log" | head -20 >&2 || true
    return 1
  fi
}

failed=0
pids=()
names=()
for target in "${targets[@]}"; do
  if [ ! -x "$build/fuzz/$target" ]; then
    echo "fuzz: no target $target" >&2
    failed=1
    continue
  fi
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do sleep 0.2; done
  run_one "$target" &
  pids+=($!)
  names+=("$target")
done
for i in "${!pids[@]}"; do
  wait "${pids[$i]}" || failed=1
done
finished=$(date +%s)
echo "fuzz: build $((built - started)) s, runs $((finished - built)) s (${#targets[@]} targets, $seconds s each, $jobs at once)"
exit $failed
