#!/usr/bin/env bash
# Runs one end-to-end test script (python, using kqatspi.py) the way a user meets the program:
# in a private network namespace of its own (only "lo", multicast routed there, so the device
# search reaches simulated boards and nothing else), on its own virtual X server, on a private
# D-Bus session bus with the accessibility bus, and Qt's accessibility bridge on.
#   run_e2e.sh SCRIPT [ARGS...]
# Exit status 77 (skipped) where it cannot make the namespace (not root) or a tool is missing.
set -euo pipefail
script=$1; shift
here=$(cd "$(dirname "$0")" && pwd)

skip() { echo "SKIPPED: $*" >&2; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "needs a private network namespace (run as root)"
for tool in unshare ip dbus-run-session xvfb-run /usr/bin/python3; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/setup.sh installs it)"
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || skip "python3-pyatspi is not installed"

if [ "${KQ_E2E_INSIDE:-}" != 1 ]; then
  export KQ_E2E_INSIDE=1
  exec unshare -n "$0" "$script" "$@"
fi

ip link set lo up
ip link set lo multicast on
ip route replace 224.0.0.0/4 dev lo

export PYTHONPATH="$here${PYTHONPATH:+:$PYTHONPATH}"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 NO_AT_BRIDGE=0
export KQ_E2E_TMP=$(mktemp -d)
# The program's own settings and data stay in the test's folder.
export XDG_CONFIG_HOME=$KQ_E2E_TMP/config XDG_DATA_HOME=$KQ_E2E_TMP/data HOME=$KQ_E2E_TMP
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
trap 'rm -rf "$KQ_E2E_TMP"' EXIT
status=0
# The session bus starts inside the X server's environment: the accessibility services it
# starts on demand then know the display, which generating key presses needs.
# The screen: 1280x1024 unless the test asks for another (KQ_E2E_SCREEN, e.g. 1920x1080x24).
# The search for a free display number starts at a number of this run's own: tests started
# together would otherwise all try the first free one, and one of two that take it at once fails
# to start its server.
xvfb-run -n $((100 + $$ % 800)) -a -s "-screen 0 ${KQ_E2E_SCREEN:-1280x1024x24}" \
  dbus-run-session -- /usr/bin/python3 "$script" "$@" || status=$?
exit $status
