#!/bin/sh
# The toolkit's programs, ledctl's modules and the camera libraries never look for a library in
# the folder they are run from: run from a folder holding a broken file under the name of every
# library they load (directly or through another), each still starts.
# Usage: no_current_folder_libraries.sh BIN_DIR
set -u
bin=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for f in ledconf camdemo parksim ledctl kq_rawsearchd ledctl_search.so ledctl_net.so \
         ledctl_camera.so libKqLPRSDK.so.1 libice_ipcsdk.so.1 libdraw.so.1; do
  [ -e "$bin/$f" ] && ldd "$bin/$f" | awk '$2 == "=>" { print $1 }'
done | sort -u | while read -r lib; do : > "$work/$lib"; done
[ -n "$(ls "$work")" ] || { echo "no library names found"; exit 1; }

status=0
run() { # NAME COMMAND...: must start and end with status 0
  name=$1; shift
  if ! out=$(cd "$work" && "$@" 2>&1); then
    echo "FAIL: $name: $out"; status=1
  else
    echo "ok: $name"
  fi
}
run "ledconf --version" "$bin/ledconf" --version
run "camdemo --version" "$bin/camdemo" --version
run "parksim --version" "$bin/parksim" --version
run "kq_rawsearchd --version" "$bin/kq_rawsearchd" --version
run "ledctl crc 00" "$bin/ledctl" crc 00
for command in report send camera; do
  run "ledctl $command --help (its module)" "$bin/ledctl" "$command" --help
done
exit $status
