"""The display tool and the white list window as a user meets them in ledconf: open a board
found by "查找", set the first line with "第一行 固定显示" (the simulated board then shows the
text), then import a white list in "白名单下载" through the file dialog and download it: the
summary box "提示信息" says how many cards the board took."""

import os
import sys

import kqatspi as ui

TITLE = "Orvel显示屏配置工具v20210518.1.0"
BOARD = "127.0.0.2"


def first_line(park):
    lines = park.board(BOARD).get("lines") or []
    return lines[0] if lines and lines[0] else {}


def main():
    bin_dir = ui.bin_dir()
    park = ui.ParkSim(bin_dir, ["--board", BOARD], os.environ["KQ_E2E_TMP"])
    prog = ui.Program([os.path.join(bin_dir, "ledconf")])
    try:
        main_window = prog.window(TITLE)
        table = ui.find(main_window, None, "设备列表")
        ui.press(ui.find(main_window, "push button", "查找"))
        ui.wait_for(lambda: len(ui.table_rows(table)) == 1, what="the board in the list")
        ui.select_row(table, 0)
        ui.press(ui.find(main_window, "push button", "显示屏参数设置"))

        # The display tool: its own window, with the board's link coming up.
        fixed = ui.find(prog.app, "push button", "第一行 固定显示")
        ui.find(prog.app, "label", "连接状态:已连接")
        text = "测试一行AB"
        ui.set_text(ui.find(prog.app, "text", "第一行"), text)
        ui.press(fixed)
        shown = ui.wait_for(lambda: first_line(park) if first_line(park).get("text") == text
                            else None, what="the board showing the first line")
        assert shown.get("mode") == "25", shown
        command = ui.text_of(ui.find(prog.app, "text", "指令"))
        assert command.startswith("AA55") and command[6:10] == "80D5", command

        # The white list window: import through the file dialog, then download.
        ui.press(ui.find(prog.app, "push button", "白名单下载"))
        ui.press(ui.find(prog.app, "push button", "导入车牌"))
        plates = os.path.join(os.environ["KQ_FIXTURES"], "whitelist", "plates.xlsx")
        dialog = ui.wait_for(lambda: next((w for w in ui.children(prog.app)
                                           if ui.find_now(w, "push button", "Open")
                                           or ui.find_now(w, "push button", "打开")), None),
                             what="the file dialog")
        name = ui.wait_for(lambda: next((acc for acc in ui.find_all(dialog, "text")
                                         if ui.is_showing(acc) and acc.getState().contains(
                                             ui.pyatspi.STATE_EDITABLE)
                                         and "name" in (acc.name or "").lower()), None),
                           what="the file name edit")
        ui.set_text(name, plates)
        ui.press(ui.find_now(dialog, "push button", "Open")
                 or ui.find_now(dialog, "push button", "打开"))
        ui.find(prog.app, "label", " 共 8 个")
        ui.press(ui.find(prog.app, "push button", "下载车牌"))
        summary = ui.wait_for(
            lambda: next((acc for acc in ui.find_all(prog.app, "label")
                          if "成功下载ID卡" in (acc.name or "") and ui.is_showing(acc)), None),
            timeout=60, what="the summary box")
        assert "成功下载ID卡 6 张,失败下载ID卡 0 张" in summary.name, summary.name
        cards = park.board(BOARD).get("cards", {})
        assert cards.get("count") == 6, cards
    finally:
        prog.stop()
        park.stop()
    print("ok")


if __name__ == "__main__":
    sys.exit(main())
