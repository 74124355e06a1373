#!/usr/bin/env bash
# The white list tool's card download of 1,000 plates against a minimal client replaying the
# same frames to the same parksim board, interleaved in one run (bench_DownloadReplayBench):
# prints the medians of RUNS repetitions each, the time per exchange and the ratio tool/replay
# (aim: at most 1.5).
#
#   bench/download_bench.sh [RUNS]      (default 9)
#
# Uses the build in $BUILD_DIR (default build/), building what is missing. Only loopback
# addresses are used (127.79.x.2).
set -euo pipefail
. "$(dirname "$0")/bench_build.sh"
runs=${1:-9}
bench_build bench_DownloadReplayBench parksim
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$build/bin/bench_DownloadReplayBench" --benchmark_repetitions="$runs" \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
  --benchmark_format=json >"$tmp/bench.json"
python3 - "$tmp/bench.json" <<'PY'
import json, sys
data = json.load(open(sys.argv[1]))
med = {}
for b in data["benchmarks"]:
    if b.get("aggregate_name") == "median":
        name = b["run_name"].split("/")[0]
        scale = {"ns": 1e-6, "us": 1e-3, "ms": 1, "s": 1e3}[b["time_unit"]]
        med[name] = (b["real_time"] * scale, b.get("per_exchange", 0) * 1e6, b.get("start", 0) * 1e3)
for name, (ms, per, start) in sorted(med.items()):
    extra = f", of it {start:.2f} ms to the start packet" if start else ""
    print(f"{name:18s} median {ms:7.2f} ms, {per:6.1f} us per exchange{extra}")
if "BM_ToolDownload" in med and "BM_ReplayClient" in med:
    print(f"tool / replay client: {med['BM_ToolDownload'][0] / med['BM_ReplayClient'][0]:.2f}")
PY
