"""Frameless windows dragged by their title with real pointer events (xdotool) under two window
managers: the main window and the white list window move by exactly the pointer's distance,
from the first press on (a stale idea of where the window was made them jump before)."""

import os
import shutil
import subprocess
import sys

import kqatspi as ui

TITLE = "Orvel显示屏配置工具v20210518.1.0"
BOARD = "127.0.0.2"
GRAB = (60, 18)  # a point of the title picture, from the window's top-left corner


def window_named(pid, title):
    """The X window of the program's visible top-level window with that title (window managers
    add frame windows of their own, and Qt hidden helper windows: the title tells them apart)."""
    def find():
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid),
                              "--name", ""], capture_output=True, text=True).stdout
        for window_id in out.split():
            name = subprocess.run(["xdotool", "getwindowname", window_id], capture_output=True,
                                  text=True).stdout.strip()
            if name == title:
                return window_id
        return None
    return ui.wait_for(find, what="the X window %r" % title)


def check_drags(window_id, what, distances):
    for distance in distances:
        before = ui.x_position(window_id)
        ui.drag((before[0] + GRAB[0], before[1] + GRAB[1]), distance)
        expected = (before[0] + distance[0], before[1] + distance[1])
        after = ui.wait_for(lambda: ui.x_position(window_id)
                            if ui.x_position(window_id) == expected else None,
                            timeout=5, what="%s at %s after a drag by %s from %s (now at %s)" % (
                                what, expected, distance, before, ui.x_position(window_id)))
        ui.log(what, "dragged by", distance, "from", before, "to", after)


def run_under(wm_name, bin_dir, tmp, white_list):
    wm = ui.WindowManager(wm_name)
    park = ui.ParkSim(bin_dir, ["--board", BOARD], tmp, name="park-" + wm_name)
    prog = ui.Program([os.path.join(bin_dir, "ledconf")])
    try:
        window = prog.window(TITLE)
        main_id = window_named(prog.process.pid, TITLE)
        check_drags(main_id, wm_name + ": main window", [(-100, -80), (50, 30)])
        if not white_list:
            return

        table = ui.find(window, None, "设备列表")
        ui.press(ui.find(window, "push button", "查找"))
        ui.wait_for(lambda: len(ui.table_rows(table)) == 1, what="the board in the list")
        ui.select_row(table, 0)
        ui.press(ui.find(window, "push button", "显示屏参数设置"))
        ui.find(prog.app, "label", "连接状态:已连接")
        ui.press(ui.find(prog.app, "push button", "白名单下载"))
        ui.find(prog.app, "push button", "导入车牌")
        tool_id = window_named(prog.process.pid, "白名单下载")
        check_drags(tool_id, wm_name + ": white list window", [(50, 30), (-40, -20)])
    finally:
        prog.stop()
        park.stop()
        wm.stop()


def main():
    for tool in ("xdotool", "openbox", "fluxbox", "xprop"):
        if not shutil.which(tool):
            print("SKIPPED: %s is not installed (scripts/setup.sh installs it)" % tool,
                  file=sys.stderr)
            return 77
    tmp = os.environ["KQ_E2E_TMP"]
    # The white list window (a modal window over the display tool) under the first only: the
    # way there through the accessibility interface is what takes the time.
    run_under("openbox", ui.bin_dir(), tmp, white_list=True)
    run_under("fluxbox", ui.bin_dir(), tmp, white_list=False)
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
