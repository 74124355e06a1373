#!/usr/bin/env bash
# Builds the project and runs the product.
#   scripts/run.sh                 ledconf with a simulated car park (parksim)
#   scripts/run.sh --real          ledconf on this machine's own networks (real devices)
#   scripts/run.sh --ledctl [ARG]  the ledctl demonstration, or ledctl with the arguments
# The simulated car park and ledconf run together in a private network namespace (only "lo",
# multicast routed there), so the search finds the simulated devices and nothing leaves the
# machine. That needs root or unprivileged user namespaces (unshare -rn).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
bin=$build/bin

if [ "${KQ_RUN_INSIDE:-}" != 1 ]; then
  "$root/scripts/build.sh" -DLEDCONF_TESTS=OFF -DLEDCONF_BENCH=OFF
fi

if [ "${1:-}" = --ledctl ]; then
  shift
  if [ $# -gt 0 ]; then exec "$bin/ledctl" "$@"; fi
  exec "$root/scripts/ledctl-demo.sh" "$bin/ledctl"
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cat >&2 <<'TEXT'
ledconf is a window program and this session has no display.
- On a desktop, run scripts/run.sh in a terminal there; from another machine use ssh -X.
- On a virtual display (nothing to look at, but it runs): xvfb-run -a scripts/run.sh
- Pictures of every window, taken on a virtual display: scripts/screenshots.sh
- Without any display, the command line does what ledconf does: scripts/run.sh --ledctl
TEXT
  exit 1
fi

if [ "${1:-}" = --real ]; then
  exec "$bin/ledconf"
fi

if [ "${KQ_RUN_INSIDE:-}" != 1 ]; then
  export KQ_RUN_INSIDE=1
  if [ "$(id -u)" -eq 0 ]; then
    exec unshare -n "$0" "$@"
  elif unshare -rn true 2>/dev/null; then
    exec unshare -rn "$0" "$@"
  fi
  echo "run.sh: cannot make a private network namespace here (needs root, or" >&2
  echo "unprivileged user namespaces); scripts/run.sh --real runs ledconf on your networks." >&2
  exit 1
fi

ip link set lo up
ip link set lo multicast on
ip route replace 224.0.0.0/4 dev lo

# The car park: two display boards, a parking board; advertising boards and cameras where this
# parksim simulates them.
park=(--board 127.0.0.2 --board 127.0.0.3,edition=02 --board 127.0.0.4,type=00,lane=00010002)
help=$("$bin/parksim" --help)
if grep -q -- '--adboard' <<<"$help"; then park+=(--adboard 127.0.0.5); fi
if grep -q -- '--kqcam' <<<"$help"; then park+=(--kqcam 127.0.0.6); fi
state=$(mktemp -d)
trap 'kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true; rm -rf "$state"' EXIT
"$bin/parksim" "${park[@]}" --no-stdin --state "$state/park.json" > "$state/parksim.log" &
sim=$!
for _ in $(seq 100); do grep -q '^ready' "$state/parksim.log" && break; sleep 0.1; done
echo "run.sh: simulated car park: ${park[*]} (press 查找 in ledconf)"
"$bin/ledconf"
