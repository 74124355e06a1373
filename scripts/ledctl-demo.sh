#!/usr/bin/env bash
# A short demonstration of ledctl, the command line for display boards and advertising boards.
# Usage: scripts/ledctl-demo.sh PATH-TO-LEDCTL
set -uo pipefail
ledctl=${1:?usage: ledctl-demo.sh PATH-TO-LEDCTL}

show() {
    local caption=$1; shift
    printf '\n# %s\n$ ledctl %s\n' "$caption" "$*"
    "$ledctl" "$@" 2>&1
    local rc=$?
    [ "$rc" -eq 0 ] || printf '(exit status %d)\n' "$rc"
}

echo "ledctl: protocol tools for LED display and voice controllers and advertising boards"
show "Checksum of the heartbeat body" crc 00FE0000
show "A frame built from control byte, command and payload" frame 80 02 00
show "The display tool's fixed text for line 1 (UTF-8 in, GBK in the frame)" display text 1 fixed 欢迎光临
show "Line 2 in white on a full-colour screen" display color 2 白 --screen full
show "Set the controller's clock" display time "2021-05-16 09:05:07"
show "Volume 5: the setting, its spoken announcement and its recorded phrases" display volume 5
show "Phrase codes of a voice text (an amount of money read aloud)" voice 欢迎光临,n112.5,元
show "The plate field of a white list record" plate 京A12345
show "The advertising board's heartbeat" adv heartbeat
show "What a frame holds" decode AA550180D5000A4125BBB6D3ADB9E2C1D9A5F1AF
show "A damaged frame is reported, and the exit status says so" decode --json AA550180020001009204AF
show "Bad input gets one line on stderr and exit status 2" frame 80 D6 ABC
printf '\nMore: %s --help\n' "$ledctl"
