"""ledconf as a user meets it: "查找" lists the simulated boards of the car park, with the
type, MAC, gateway, port and state columns, and the count below the list; in either language
(KQ_E2E_LANG), the list's texts in that language."""

import kqatspi as ui


def text_pixels(acc):
    """How many pixels of a cell stand out from its background (its most common colour) by
    their brightness: the pixels of its text. The cell's edges (grid line, focus frame) are left
    out."""
    picture = ui.pixels(acc)
    counts = picture.colours(inset=3)
    background = max(counts, key=counts.get)
    text = sum(n for colour, n in counts.items()
               if abs(ui.luminance(colour) - ui.luminance(background)) > 80)
    return text, background


def check_selected_row_readable(table, window):
    """The selected row's text can be read: its pixels differ from the row's background, with
    the list focused and without (as behind its right-click menu or a dialog)."""
    ui.select_row(table, 0)
    cell = table.queryTable().getAccessibleAt(0, 1)
    other = table.queryTable().getAccessibleAt(1, 1)
    for focus in ("the list focused", "the focus elsewhere"):
        if focus == "the focus elsewhere":
            ui.find(window, "push button", ui.T("显示屏参数设置")).queryComponent().grabFocus()
        text, background = ui.wait_for(
            lambda: text_pixels(cell) if text_pixels(cell)[0] >= 20 else None,
            timeout=5, what="the selected row's text readable with %s (text pixels, "
                            "background: %s)" % (focus, text_pixels(cell)))
        _, plain = text_pixels(other)
        # the selected row is told apart from the others by its background
        assert background != plain, (focus, background, plain)


def main():
    boards = ["--board", "127.0.0.2",
              "--board", "127.0.0.3,type=00,edition=FF,lane=00010002",
              "--board", "127.0.0.4,type=01"]
    with ui.session(boards, ["ledconf"], ui.LEDCONF_TITLE) as (park, prog, window):
        search = ui.find(window, "push button", ui.T("查找"))
        table = ui.find(window, None, ui.T("设备列表"))
        assert ui.table_header(table) == [ui.T(h) for h in ["IP地址", "类型", "MAC地址/设备号", "网关",
                                                            "端口", "状态"]], ui.table_header(table)
        ui.press(search)
        rows = ui.wait_for(lambda: sorted(ui.table_rows(table)) if len(ui.table_rows(table)) == 2
                           else None, what="two rows in the device list")
        assert rows == [
            ["127.0.0.2", ui.T("显示屏主板"), "024B51000002", "127.0.0.1", "5000",
             ui.T("已授权版-两行屏")],
            ["127.0.0.3", ui.T("停车场主板"), "024B51000003", "127.0.0.1", "5000",
             ui.T("未授权版") + ui.T("-入口") + ui.T("-出口")],
        ], rows
        ui.find(window, "label", ui.T(" 共 %1 个", 2))
        check_selected_row_readable(table, window)
        # The search button comes back when the 3 s search window has passed.
        ui.wait_for(lambda: ui.is_enabled(search), what="查找 enabled again")
        ui.press(ui.find(window, "push button", ui.T("关闭")))
        ui.wait_for(lambda: not prog.running(), what="ledconf to end")
        assert prog.process.returncode == 0, prog.process.returncode
    print("ok")


if __name__ == "__main__":
    ui.run(main)
