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


def open_button(window):
    """The file dialog's open button ("打开" in the Chinese interface, with its mnemonic)."""
    for acc in ui.find_all(window, "push button"):
        name = (acc.name or "").replace("&", "")
        if name.startswith("打开") or name.startswith("Open"):
            return acc
    return None


def import_file(prog, path):
    """"导入车牌" and the file typed into the file dialog (Qt's own, in the interface's
    language: Qt's Chinese texts for zh)."""
    ui.press(ui.find(prog.app, "push button", ui.T("导入车牌")))
    dialog = ui.wait_for(lambda: next((w for w in ui.children(prog.app) if open_button(w)), None),
                         what="the file dialog")
    if ui.LANG != "en":
        assert not ui.find_now(dialog, "push button", "Cancel"), "an English Cancel button"
    name = ui.wait_for(lambda: next((acc for acc in ui.find_all(dialog, "text")
                                     if ui.is_showing(acc) and acc.getState().contains(
                                         ui.pyatspi.STATE_EDITABLE)
                                     and ("name" in (acc.name or "").lower()
                                          or "文件名" in (acc.name or ""))), None),
                       what="the file name edit")
    ui.set_text(name, path)
    ui.press(open_button(dialog))


def download(prog):
    """"下载车牌", then the summary box's text (the box is closed)."""
    ui.press(ui.find(prog.app, "push button", ui.T("下载车牌")))
    marker = "ID cards downloaded" if ui.LANG == "en" else "成功下载ID卡"
    summary = ui.wait_for(
        lambda: next((acc for acc in ui.find_all(prog.app, "label")
                      if marker in (acc.name or "") and ui.is_showing(acc)), None),
        timeout=60, what="the summary box")
    text = summary.name
    box = next(w for w in ui.children(prog.app)
               if any(acc.name == text for acc in ui.find_all(w, "label")))
    ui.press(ui.find_now(box, "push button", "确定") or ui.find_now(box, "push button", "OK"))
    ui.wait_for(lambda: not any(marker in (acc.name or "") and ui.is_showing(acc)
                                for acc in ui.find_all(prog.app, "label")),
                what="the summary box to close")
    return text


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
        plates = os.path.join(os.environ["KQ_FIXTURES"], "whitelist", "plates.xlsx")
        import_file(prog, plates)
        ui.find(prog.app, "label", ui.T(" 共 %1 个", 8))
        # rows 6 and 9 (dates that do not convert) are not downloaded: the summary counts them
        counts = ("6 ID cards downloaded, 2 ID cards failed" if ui.LANG == "en"
                  else "成功下载ID卡 6 张,失败下载ID卡 2 张")
        summary = download(prog)
        assert counts in summary, summary
        cards = park.board(BOARD).get("cards", {})
        assert cards.get("count") == 6, cards

        # A plate the board cannot store (more than 10 bytes) is listed with its reason and
        # counted as not downloaded, never dropped without a word.
        listed = os.path.join(os.environ["KQ_E2E_TMP"], "long-plate.csv")
        with open(listed, "w", encoding="utf-8") as f:
            f.write("车牌,起始,截止\n粤B12345,2021-01-01,2030-12-31\n"
                    "新AB1234567890,2021-01-01,2030-12-31\n京A54321,2021-01-01,2030-12-31\n")
        import_file(prog, listed)
        # A text file's count line names the encoding it was read in.
        ui.find(prog.app, "label", ui.T(" 共 %1 个", 3) + ui.T("  编码: %1", "UTF-8"))
        tab = ui.find(prog.app, "page tab", ui.T("未下载的行 (1)"), showing=False)
        ui.press(tab)
        problems = ui.find(prog.app, None, ui.T("未下载的行"))
        rows = ui.wait_for(lambda: ui.table_rows(problems), what="the rows not downloaded")
        reason = ui.T('车牌 "%1" 超过10个字节, 显示屏无法存储', "新AB1234567890")
        assert rows == [["3", reason]], rows
        summary = download(prog)
        if ui.LANG == "en":
            assert "2 ID cards downloaded, 1 ID cards failed" in summary, summary
            assert "of which 1 not downloaded" in summary, summary
        else:
            assert "成功下载ID卡 2 张,失败下载ID卡 1 张" in summary, summary
            assert "其中 1 张未下载" in summary, summary
    print("ok")


if __name__ == "__main__":
    ui.run(main)
