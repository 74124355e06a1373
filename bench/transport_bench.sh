#!/usr/bin/env bash
# The UDP transport on loopback, in one run:
#   (a) queueing a frame to its datagram on the wire          BM_QueueToWire
#   (b) send to acknowledgement processed, against parksim     BM_SendToAckParksim
#       (and against an in-process device thread)              BM_SendToAckProcessed
#   (c) the same round trip by a minimal UDP ping-pong         BM_PingPongFloor
#   (d) CPU time and voluntary context switches of a process holding one open sender with
#       heartbeat, idle for 10 s (silent device, then an echoing device)
# (a) to (c) run interleaved in random order, RUNS repetitions each; the medians are printed
# with the ratio (b)/(c) (aim: at most 3). (d) runs three times each; medians are printed.
#
#   bench/transport_bench.sh [RUNS]      (default 9)
#
# Uses the build in $BUILD_DIR (default build/), building what is missing. Only loopback
# addresses are used (127.77.x.x).
set -euo pipefail
. "$(dirname "$0")/bench_build.sh"
runs=${1:-9}
bench_build bench_TransportBench bench_TransportIdle parksim

tmp=$(mktemp -d)
board=127.77.250.2
export KQ_LOG_DIR="$tmp/log"
"$build/bin/parksim" --board "$board" --no-group --no-stdin >"$tmp/parksim.out" 2>&1 &
parksim=$!
trap 'kill $parksim 2>/dev/null || true; wait $parksim 2>/dev/null || true; rm -rf "$tmp"' EXIT
for _ in $(seq 100); do
  grep -q '^ready' "$tmp/parksim.out" 2>/dev/null && break
  sleep 0.05
done
grep -q '^ready' "$tmp/parksim.out" || { echo "parksim did not start:"; cat "$tmp/parksim.out"; exit 1; }

KQ_PARKSIM_BOARD=$board "$build/bin/bench_TransportBench" \
  --benchmark_repetitions="$runs" --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true --benchmark_format=json >"$tmp/bench.json"

python3 - "$tmp/bench.json" <<'PY'
import json, sys
data = json.load(open(sys.argv[1]))
med = {}
for b in data["benchmarks"]:
    if b.get("aggregate_name") == "median":
        name = b["run_name"].replace("/real_time", "")
        med[name] = b["real_time"] * {"ns": 1e-3, "us": 1, "ms": 1e3}[b["time_unit"]]
for name in sorted(med):
    print(f"{name:28s} median {med[name]:9.1f} us")
floor = med.get("BM_PingPongFloor")
for name, what in (("BM_SendToAckParksim/1", "waiting in the event loop"),
                   ("BM_SendToAckParksim/0", "spinning the event loop")):
    if name in med and floor:
        print(f"(b)/(c) parksim round trip ({what}) / ping-pong floor: {med[name] / floor:.2f}")
PY

echo "(d) idle process with one sender and heartbeat, 10 s:"
for mode in silent echo; do
  extra=()
  [ "$mode" = echo ] && extra=(--echo --device 127.77.251.2)
  for _ in 1 2 3; do "$build/bin/bench_TransportIdle" --seconds 10 "${extra[@]}"; done >"$tmp/idle.$mode"
  python3 - "$tmp/idle.$mode" "$mode" <<'PY'
import statistics, sys
rows = [l.split("|")[0].split() for l in open(sys.argv[1]) if l.strip()]
cpu = statistics.median(float(r[r.index("cpu_ms") + 1]) for r in rows)
per_s = statistics.median(float(r[r.index("per_s") + 1]) for r in rows)
print(f"  device {sys.argv[2]:6s}: median cpu {cpu:.1f} ms, voluntary switches {per_s:.2f}/s (5 heartbeats in 10 s)")
PY
  cat "$tmp/idle.$mode" | sed 's/^/    /'
done
