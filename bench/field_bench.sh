#!/bin/bash
# The field-work benchmarks: the search by address, batch time and ledctl report against 200
# parksim boards (bench/field_bench.py, in a network namespace of its own), then the report
# writer on its own (bench_FieldReportBench). Usage: bench/field_bench.sh [RUNS]
# (BUILD_DIR selects the build, default build/).
set -e
source "$(dirname "$0")/bench_build.sh"
runs=${1:-5}
bench_build ledctl parksim bench_FieldReportBench
if [ "$(id -u)" = 0 ]; then ns="unshare -n"; else ns="unshare -rn"; fi
$ns /usr/bin/python3 "$root/bench/field_bench.py" "$build/bin" "$runs"
"$build/bin/bench_FieldReportBench" --benchmark_repetitions="$runs" \
  --benchmark_report_aggregates_only=true
