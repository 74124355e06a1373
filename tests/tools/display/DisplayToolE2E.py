"""The display tool and the white list window as a user meets them in ledconf: open a board
found by "查找", set the first line with "第一行 固定显示" (the simulated board then shows the
text), then import a white list in "白名单下载" through the file dialog and download it: the
summary box "提示信息" says how many cards the board took. In either language (KQ_E2E_LANG): the
names are the interface's, the texts sent to the board stay as typed."""

import os

import kqatspi as ui

BOARD = "127.0.0.2"


def first_line(park):
    lines = park.board(BOARD).get("lines") or []
    return lines[0] if lines and lines[0] else {}


def main():
    with ui.session(["--board", BOARD], ["ledconf"], ui.LEDCONF_TITLE) as (park, prog, main_window):
        table = ui.find(main_window, None, ui.T("设备列表"))
        ui.press(ui.find(main_window, "push button", ui.T("查找")))
        ui.wait_for(lambda: len(ui.table_rows(table)) == 1, what="the board in the list")
        ui.select_row(table, 0)
        ui.press(ui.find(main_window, "push button", ui.T("显示屏参数设置")))

        # The display tool: its own window, with the board's link coming up.
        fixed = ui.find(prog.app, "push button", ui.T("第一行 固定显示"))
        ui.find(prog.app, "label", ui.T("连接状态:已连接"))
        text = "测试一行AB"
        ui.set_text(ui.find(prog.app, "text", ui.T("第一行")), text)
        ui.press(fixed)
        shown = ui.wait_for(lambda: first_line(park) if first_line(park).get("text") == text
                            else None, what="the board showing the first line")
        assert shown.get("mode") == "25", shown
        command = ui.text_of(ui.find(prog.app, "text", ui.T("指令")))
        assert command.startswith("AA55") and command[6:10] == "80D5", command

        # The white list window: import through the file dialog, then download.
        ui.press(ui.find(prog.app, "push button", ui.T("白名单下载")))
        ui.press(ui.find(prog.app, "push button", ui.T("导入车牌")))
        plates = os.path.join(os.environ["KQ_FIXTURES"], "whitelist", "plates.xlsx")
        # Qt's own dialog, in the interface's language (Qt's Chinese texts for zh).
        def open_button(root):
            return next((acc for acc in ui.find_all(root, "push button")
                         if (acc.name or "").replace("&", "").startswith(("Open", "打开"))), None)
        dialog = ui.wait_for(lambda: next((w for w in ui.children(prog.app) if open_button(w)),
                                          None), what="the file dialog")
        if ui.LANG != "en":
            # Qt's Chinese texts are loaded: the dialog speaks Chinese too.
            assert not ui.find_now(dialog, "push button", "Cancel"), "an English Cancel button"
        name = ui.wait_for(lambda: next((acc for acc in ui.find_all(dialog, "text")
                                         if ui.is_showing(acc) and acc.getState().contains(
                                             ui.pyatspi.STATE_EDITABLE)
                                         and ("name" in (acc.name or "").lower()
                                              or "文件名" in (acc.name or ""))), None),
                           what="the file name edit")
        ui.set_text(name, plates)
        ui.press(open_button(dialog))
        ui.find(prog.app, "label", ui.T(" 共 %1 个", 8))
        ui.press(ui.find(prog.app, "push button", ui.T("下载车牌")))
        counts = ("6 ID cards downloaded, 0 ID cards failed" if ui.LANG == "en"
                  else "成功下载ID卡 6 张,失败下载ID卡 0 张")
        summary = ui.wait_for(
            lambda: next((acc for acc in ui.find_all(prog.app, "label")
                          if counts in (acc.name or "") and ui.is_showing(acc)), None),
            timeout=60, what="the summary box")
        assert counts in summary.name, summary.name
        cards = park.board(BOARD).get("cards", {})
        assert cards.get("count") == 6, cards
    print("ok")


if __name__ == "__main__":
    ui.run(main)
