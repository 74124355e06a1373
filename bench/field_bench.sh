#!/bin/sh
# The field-work benchmarks: the search by address, batch time and ledctl report against 200
# parksim boards (bench/field_bench.py, in a network namespace of its own), then the report
# writer on its own (bench_FieldReportBench). Usage: bench/field_bench.sh [BUILD_DIR] [RUNS]
set -e
build=${1:-build}
runs=${2:-5}
here=$(cd "$(dirname "$0")" && pwd)
if [ "$(id -u)" = 0 ]; then ns="unshare -n"; else ns="unshare -rn"; fi
$ns /usr/bin/python3 "$here/field_bench.py" "$(cd "$build" && pwd)/bin" "$runs"
"$build/bin/bench_FieldReportBench" --benchmark_repetitions="$runs" \
  --benchmark_report_aggregates_only=true
