"""Takes the screenshots of docs/ledconf.md and docs/camdemo.md, in both languages: ledconf after
a search of a simulated car park and every window it opens that is there to see, and camdemo's
main window. The Chinese pictures are NAME.png, the English ones NAME-en.png. Run by
scripts/screenshots.sh."""

import os
import sys

import kqatspi as ui

TITLE = "Orvel显示屏配置工具v20210518.1.0"
CAMDEMO_TITLE = "车牌识别一体机Kolt示例"


def shot(acc, out_dir, name):
    path = os.path.join(out_dir, name)
    ui.screenshot(acc, path)
    print("saved", path)


def ledconf(out_dir, suffix):
    bin_dir = ui.bin_dir()
    park = ui.ParkSim(bin_dir, ["--board", "127.0.0.2", "--board", "127.0.0.3,edition=02",
                                "--board", "127.0.0.4,type=00,lane=00010002"],
                      os.environ["KQ_E2E_TMP"])
    prog = ui.Program([os.path.join(bin_dir, "ledconf")])
    try:
        main_window = prog.window(ui.T(TITLE))
        table = ui.find(main_window, None, ui.T("设备列表"))
        ui.press(ui.find(main_window, "push button", ui.T("查找")))
        ui.wait_for(lambda: len(ui.table_rows(table)) == 3, what="three rows")
        ui.wait_for(lambda: ui.is_enabled(ui.find_now(main_window, "push button", ui.T("查找"))),
                    what="the search to end")
        shot(main_window, out_dir, "ledconf-main%s.png" % suffix)

        # The display tool of the first display board, where this build has it.
        ui.select_row(table, [r[0] for r in ui.table_rows(table)].index("127.0.0.2"))
        ui.press(ui.find(main_window, "push button", ui.T("显示屏参数设置")))
        def other_window(*known):
            return ui.wait_for(lambda: [w for w in ui.children(prog.app)
                                        if ui.is_showing(w) and w not in known] or None,
                               timeout=5, what="a new window")[0]
        try:
            tool = other_window(main_window)
        except ui.E2EError:
            tool = None
        if tool is not None:
            ui.wait_for(lambda: ui.find_now(tool, None, ui.T("连接状态:已连接")), timeout=15,
                        what="the link state")
            shot(tool, out_dir, "ledconf-display%s.png" % suffix)
            whitelist = ui.find_now(tool, "push button", ui.T("白名单下载"), showing=True)
            if whitelist is not None:
                ui.press(whitelist)
                wl = other_window(main_window, tool)
                shot(wl, out_dir, "ledconf-whitelist%s.png" % suffix)
                ui.key("Escape")
            ui.wait_for(lambda: ui.is_showing(tool), timeout=5)
            ui.key("Escape")
    finally:
        prog.stop()
        park.stop()


def camdemo(out_dir, suffix):
    prog = ui.Program([os.path.join(ui.bin_dir(), "camdemo")],
                      env={"KQ_CAMDEMO_DATA_DIR": os.path.join(os.environ["KQ_E2E_TMP"], "camdemo")})
    try:
        shot(prog.window(ui.T(CAMDEMO_TITLE)), out_dir, "camdemo-main%s.png" % suffix)
    finally:
        prog.stop()


def main(out_dir):
    os.makedirs(out_dir, exist_ok=True)
    for language, suffix in (("zh", ""), ("en", "-en")):
        ui.LANG = language
        ledconf(out_dir, suffix)
        camdemo(out_dir, suffix)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
