"""ledconf as an installer meets it beyond the multicast search: "查找" lists the boards that
hear the search group; "按地址添加" with a range lists the boards that only answer by unicast,
as ordinary rows; the address is remembered, and the next "查找" searches it again."""

import os
import sys
import time

import kqatspi as ui

TITLE = "Orvel显示屏配置工具v20210518.1.0"


def main():
    bin_dir = ui.bin_dir()
    tmp = os.environ["KQ_E2E_TMP"]
    near = ui.ParkSim(bin_dir, ["--board", "127.0.0.2"], tmp, name="near")
    # Boards that do not listen on the search group: as good as behind a router.
    far = ui.ParkSim(bin_dir, ["--no-group", "--board", "127.0.0.30",
                               "--board", "127.0.0.31,type=00,lane=00010002"],
                     tmp, name="far")
    prog = ui.Program([os.path.join(bin_dir, "ledconf")])
    try:
        window = prog.window(TITLE)
        table = ui.find(window, None, "设备列表")
        ui.press(ui.find(window, "push button", "查找"))
        ui.wait_for(lambda: len(ui.table_rows(table)) == 1, what="one row after 查找")
        time.sleep(0.5)
        assert [r[0] for r in ui.table_rows(table)] == ["127.0.0.2"], ui.table_rows(table)

        ui.press(ui.find(window, "push button", "按地址添加"))
        dialog = prog.window("按地址添加")
        ui.set_text(ui.find(dialog, "text"), "127.0.0.29-32")
        ui.press(ui.find_now(dialog, "push button", "确定") or ui.find(dialog, "push button", "OK"))
        rows = ui.wait_for(lambda: sorted(ui.table_rows(table))
                           if len(ui.table_rows(table)) == 3 else None,
                           what="three rows after 按地址添加")
        assert [r[0] for r in rows] == ["127.0.0.2", "127.0.0.30", "127.0.0.31"], rows
        assert rows[2][1] == "停车场主板", rows
        ui.find(window, "label", " 共 3 个")

        # 查找 again: the remembered range is searched with the group.
        ui.wait_for(lambda: ui.is_enabled(ui.find(window, "push button", "查找")),
                    what="查找 enabled again")
        ui.press(ui.find(window, "push button", "查找"))
        ui.wait_for(lambda: len(ui.table_rows(table)) == 3, what="three rows after 查找 again")

        ui.press(ui.find(window, "push button", "关闭"))
        ui.wait_for(lambda: not prog.running(), what="ledconf to end")
    finally:
        prog.stop()
        far.stop()
        near.stop()
    print("ok")


if __name__ == "__main__":
    sys.exit(main())
