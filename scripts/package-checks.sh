#!/bin/bash
# Runs inside the throwaway root of scripts/package-test.sh (as root, in a network namespace of
# its own): installs the package and tries it as a user would. One line per check; status 1
# when any failed.
#   package-checks.sh PACKAGE.deb
set -uo pipefail
deb=$1
failed=0
pass() { echo "package-checks: ok: $*"; }
fail() { echo "package-checks: FAILED: $*" >&2; failed=1; }
check() { local what=$1; shift; if "$@"; then pass "$what"; else fail "$what"; fi; }

ip link set lo up
ip link set lo multicast on
ip route replace 224.0.0.0/4 dev lo
work=$(mktemp -d)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done; }
trap cleanup EXIT

# --- install --- (no man-db index rebuild in the throwaway root: it only costs time)
rm -f /var/lib/man-db/auto-update
if ! dpkg -i "$deb" > "$work/dpkg.log" 2>&1; then
  cat "$work/dpkg.log" >&2
  fail "dpkg -i"; exit 1
fi
pass "dpkg -i $(basename "$deb")"
version=$(dpkg-deb -f "$deb" Version); version=${version%-*}

# --- conventions ---
for program in ledconf camdemo ledctl parksim; do
  check "$program --version" test "$("$program" --version 2>&1)" = "$program $version"
done
check "ledctl --help names the version" grep -q "^ledctl $version" <(ledctl --help)
ledctl --version --version >/dev/null 2>&1; rc=$?
check "ledctl --version --version: status 2" test "$rc" -eq 2
ledconf --frobnicate >/dev/null 2>"$work/usage"; rc=$?
check "ledconf with an unknown option: status 2, usage on stderr" \
  sh -c "[ $rc -eq 2 ] && grep -q '^Usage: ledconf' '$work/usage'"
check "man ledctl, man parksim" sh -c 'man -w ledctl >/dev/null && man -w parksim >/dev/null'
check "bash completion of ledctl" bash -c \
  'source /usr/share/bash-completion/completions/ledctl && complete -p ledctl >/dev/null'

# --- least privilege ---
helper=/usr/lib/ledconf/kq_rawsearchd
check "the helper has cap_net_raw, only it" sh -c \
  "getcap $helper | grep -q 'cap_net_raw=ep' && [ -z \"\$(getcap /usr/lib/ledconf/ledconf /usr/lib/ledconf/ledctl /usr/lib/ledconf/camdemo)\" ]"

# --- ledctl search against parksim ---
parksim --board 127.0.0.2 --no-stdin > "$work/park.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q '^ready' "$work/park.log" && break; sleep 0.1; done
check "ledctl search finds the simulated board" grep -q '127.0.0.2' \
  <(ledctl search --timeout 1500 --json 2>&1)

# --- the raw search as an unprivileged user, through the helper's capability ---
ip netns add far
ip link add card0 type veth peer name far0
ip link set far0 netns far
ip link set card0 up
ip addr add 10.1.0.1/24 dev card0
ip -n far link set far0 up
ip -n far addr add 10.1.0.5/24 dev far0
ip netns exec far parksim --qorcam far0,10.1.0.5,mac=0A1B2C3D4E5F --no-group --no-stdin \
  > "$work/far.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q '^ready' "$work/far.log" && break; sleep 0.1; done
nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all)
HOME=$work "${nobody[@]}" ledctl camera search --iface card0 --timeout 2000 > "$work/raw.json" 2>"$work/raw.err"
check "raw search as user nobody finds the camera (helper's capability)" \
  grep -q '10.1.0.5' "$work/raw.json"
check "... and ledctl itself runs without capabilities" \
  sh -c "! grep -q 'needs root or CAP_NET_RAW' '$work/raw.err'"
HOME=$work "${nobody[@]}" --bounding-set=-net_raw ledctl camera search --iface card0 --timeout 1000 \
  > /dev/null 2>"$work/denied.err"
check "without the capability: the hint as before" grep -q 'needs root or CAP_NET_RAW' "$work/denied.err"

# --- ledconf from its desktop entry, under Xvfb; SIGTERM ends it like its close button ---
exec_line=$(sed -n 's/^Exec=//p' /usr/share/applications/ledconf.desktop)
export HOME=$work/home XDG_DATA_HOME= XDG_CONFIG_HOME=
mkdir -p "$HOME"
# SIGTERM once it is up: its log folder has the first lines (at most 60 s).
logs=$HOME/.local/share/ledconf/ledconf/LogRecord
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c \
  "$exec_line & pid=\$!
   for _ in \$(seq 600); do ls '$logs'/*.txt >/dev/null 2>&1 && break; kill -0 \$pid || exit 90; sleep 0.1; done
   sleep 1; kill -0 \$pid || exit 91; kill -TERM \$pid; wait \$pid" \
  > "$work/ledconf.out" 2>&1
rc=$?
check "ledconf from its desktop entry ran and ended on SIGTERM with status 0 (was $rc)" test "$rc" -eq 0
check "its log is in the per-user data folder and says why it ended" \
  grep -rqa 'closing on SIGTERM' "$logs"
check "nothing was written beside the installed program" test ! -e /usr/lib/ledconf/LogRecord

# --- the C libraries from pkg-config ---
cc -o "$work/kqsharemem_example" /usr/share/doc/ledconf/examples/kqsharemem_example.c \
  $(pkg-config --cflags --libs kqsharemem) -ldl 2>"$work/cc.err"
check "kqsharemem example builds with pkg-config" test -x "$work/kqsharemem_example"
cc -o "$work/jpgpane_example" /usr/share/doc/ledconf/examples/jpgpane_example.c \
  $(pkg-config --cflags --libs jpgpane) -ldl 2>>"$work/cc.err"
check "jpgpane example builds with pkg-config" test -x "$work/jpgpane_example"

# --- purge ---
cleanup; pids=()
dpkg --purge ledconf > "$work/purge.log" 2>&1
check "dpkg --purge leaves no program behind" sh -c '[ ! -e /usr/lib/ledconf/ledconf ] && [ ! -e /usr/bin/ledctl ]'

[ "$failed" -eq 0 ] && echo "package-checks: all passed"
exit "$failed"
