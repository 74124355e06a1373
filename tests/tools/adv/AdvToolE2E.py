"""The advertising tool as a user meets it in ledconf: "查找" lists the simulated advertising
board, "显示屏参数设置" opens the tool, which connects; a text sent with "文字显示" shows on the
board, and a file typed into the file list and sent with "发送文件" arrives whole (the board's
MD5 matches the header's)."""

import os

import kqatspi as ui

BOARD = "127.0.0.2"


def advertising(park):
    return (park.board(BOARD) or {}).get("advertising") or {}


def main():
    tmp = ui.tmp_dir()
    upload = os.path.join(tmp, "视频3.mp4")
    with open(upload, "wb") as f:
        f.write(bytes(range(256)) * 4000)
    board = ["--adboard", BOARD, "--store", os.path.join(tmp, "store")]
    with ui.session(board, ["ledconf"], ui.LEDCONF_TITLE) as (park, prog, main_window):
        table = ui.find(main_window, None, "设备列表")
        ui.press(ui.find(main_window, "push button", "查找"))
        ui.wait_for(lambda: len(ui.table_rows(table)) == 1, what="the board in the list")
        ui.select_row(table, 0)
        ui.press(ui.find(main_window, "push button", "显示屏参数设置"))

        # Both connections come up.
        ui.wait_for(lambda: len([l for l in ui.find_all(prog.app, "label", "已连接")
                                 if ui.is_showing(l)]) == 2, timeout=20,
                    what="both connections up")

        text = "测试广告AB"
        ui.set_text(ui.find(prog.app, "text", "显示文字"), text)
        ui.press(ui.find(prog.app, "push button", "文字显示"))
        ui.wait_for(lambda: advertising(park).get("display", {}).get("line1", {}).get("text")
                    == text, what="the board showing the text")

        ui.set_text(ui.find(prog.app, "text", "文件列表"), upload)
        ui.press(ui.find(prog.app, "push button", "发送文件"))
        done = ui.wait_for(lambda: next((u for u in advertising(park).get("uploads", [])
                                         if u.get("complete")), None),
                           timeout=60, what="the upload on the board")
        assert done.get("match") is True, done
        assert done.get("name") == "视频3.mp4", done
        assert done.get("size") == 1024000, done
        assert done.get("type") == "04", done
    print("ok")


if __name__ == "__main__":
    ui.run(main)
