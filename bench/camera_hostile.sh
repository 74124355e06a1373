#!/usr/bin/env bash
# ledctl camera against misbehaving cameras, in a network namespace of its own:
#  (a) the time `ledctl camera plates` takes to give up on a camera that sends 10 bytes of its
#      greeting and holds the connection (the bound is the 3 s connect time), and the time to
#      end on SIGTERM sent 0.5 s into that wait;
#  (b) the peak memory (RSS) of `ledctl camera plates` while a camera floods it with 150 plates
#      of 2 x 2 MiB pictures and its output is not read (the test program
#      cli_LedctlHostileCameraTest measures it with wait4; bound: 100 MB).
# Medians of RUNS runs (default 5). Usage: bench/camera_hostile.sh [RUNS] (from a built tree).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${BUILD_DIR:-$root/build}/bin
runs=${1:-5}
if [ "${KQ_IN_NETNS:-}" != 1 ]; then
  exec unshare -n env KQ_IN_NETNS=1 "$0" "$@"
fi
ip link set lo up
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

python3 - <<'PY' &
import socket, struct, threading, time
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.41", 8041)); s.listen(8)
def hold(c):
    c.sendall(b"KQCW" + struct.pack("<I", 60) + b"\x02e")  # 10 bytes of a greeting
    time.sleep(120); c.close()
while True:
    c, _ = s.accept(); threading.Thread(target=hold, args=(c,), daemon=True).start()
PY
peer=$!
trap 'kill $peer 2>/dev/null || true' EXIT
for _ in $(seq 50); do python3 -c "import socket; socket.create_connection((\"127.0.0.41\", 8041), 1).close()" 2>/dev/null && break; sleep 0.2; done

give_up=()
for _ in $(seq "$runs"); do
  start=$(date +%s%N)
  "$bin/ledctl" camera plates 127.0.0.41:8041 >/dev/null 2>&1 || true
  give_up+=($(( ($(date +%s%N) - start) / 1000000 )))
done
signal=()
for _ in $(seq "$runs"); do
  start=$(date +%s%N)
  "$bin/ledctl" camera plates 127.0.0.41:8041 >/dev/null 2>&1 &
  pid=$!
  sleep 0.5
  kill -TERM $pid 2>/dev/null || true
  wait $pid || true
  signal+=($(( ($(date +%s%N) - start - 500000000) / 1000000 )))
done
echo "half greeting: gives up after $(printf '%s\n' "${give_up[@]}" | median) ms (runs: ${give_up[*]})"
echo "half greeting: ends $(printf '%s\n' "${signal[@]}" | median) ms after SIGTERM (runs: ${signal[*]})"
kill $peer 2>/dev/null || true

for family in kq qor; do
  peaks=()
  for _ in $(seq "$runs"); do
    peaks+=($("$bin/cli_LedctlHostileCameraTest" --gtest_filter='*PlateFlood*' 2>/dev/null |
              awk -v f="$family:" '$1 == f {print $4}'))
  done
  echo "plate flood ($family): peak RSS $(printf '%s\n' "${peaks[@]}" | median) MiB (runs: ${peaks[*]})"
done
