"""Plate cameras in ledconf as a user meets them: "查找" lists a "004相机" found by the camera
library's search and a "005相机" found by the raw Ethernet search on the host's network card;
opening either row logs in, plays the video in the main window and opens the display tool,
whose "第一行 固定显示" reaches the display board behind the camera's RS-485 port."""

import os
import subprocess
import sys

import kqatspi as ui

TITLE = ui.LEDCONF_TITLE
KQ_CAMERA = "127.0.0.21"
QOR_CAMERA = "10.1.0.5"  # behind the network card card0, in a namespace of its own


def first_line(park, camera):
    lines = park.camera(camera).get("board", {}).get("lines") or []
    return lines[0] if lines and lines[0] else {}


def choose(table, caption):
    """Selects the row of that caption. Camera rows are replaced whenever the camera answers the
    search again, so the row is looked up and selected until the selection holds it."""
    def selected():
        rows = ui.table_rows(table)
        ui.select_row(table, [r[0] for r in rows].index(caption))
        chosen = table.queryTable().getSelectedRows()
        return len(chosen) == 1 and ui.table_rows(table)[chosen[0]][0] == caption
    ui.wait_for(selected, what="the row of %s selected" % caption)


def main():
    tmp = os.environ["KQ_E2E_TMP"]
    bin_dir = ui.bin_dir()
    # The host's network card card0 is wired to a network of its own where the "005相机" lives.
    netns = "kqcam-%d" % os.getpid()
    subprocess.run(
        "ip netns add {ns} && ip link add card0 type veth peer name far0 netns {ns} && "
        "ip addr add 10.1.0.1/24 dev card0 && ip link set card0 up && "
        "ip -n {ns} link set lo up && ip -n {ns} addr add {qor}/24 dev far0 && "
        "ip -n {ns} link set far0 up".format(ns=netns, qor=QOR_CAMERA), shell=True, check=True)
    parks, prog = [], None
    try:
        kq_park = ui.ParkSim(bin_dir, ["--kqcam", KQ_CAMERA], tmp, name="kq")
        parks.append(kq_park)
        qor_park = ui.ParkSim(bin_dir, ["--qorcam", "far0,%s,mac=0A1B2C3D4E5F" % QOR_CAMERA],
                              tmp, netns=netns, name="qor")
        parks.append(qor_park)
        prog = ui.Program([os.path.join(bin_dir, "ledconf")])
        window = prog.window(TITLE)
        table = ui.find(window, None, "设备列表")
        ui.press(ui.find(window, "push button", "查找"))

        def camera_rows():
            rows = {r[0]: r for r in ui.table_rows(table) if r[1].endswith("相机")}
            return rows if len(rows) == 2 else None
        rows = ui.wait_for(camera_rows, what="both cameras in the device list")
        assert rows[KQ_CAMERA][1:2] + rows[KQ_CAMERA][4:5] == ["004相机", "80"], rows
        assert rows[QOR_CAMERA][1:3] + rows[QOR_CAMERA][4:5] == \
            ["005相机", "0A1B2C-3D4E5F", "8000"], rows
        ui.wait_for(lambda: ui.is_enabled(ui.find_now(window, "push button", "查找")),
                    what="the search to end")

        wx, wy, _, _ = ui.extents(window)
        lx, ly, lw, lh = ui.extents(table)
        list_area = (lx - wx, ly - wy, lw, lh)  # inside the main window (which may move)
        for park, camera, text in ((kq_park, KQ_CAMERA, "车位已满AB"),
                                   (qor_park, QOR_CAMERA, "欢迎光临CD")):
            ui.log("opening", camera)
            choose(table, camera)
            ui.press(ui.find(window, "push button", "显示屏参数设置"))
            fixed = ui.find(prog.app, "push button", "第一行 固定显示")
            ui.find(prog.app, "label", "连接状态:已连接")
            # While the tool is open the main window plays the camera's video instead of the
            # list, in the whole list area; the tool opens beside the main window.
            video = ui.find(window, None, "视频预览")
            x, y, w, h = ui.wait_for(lambda: ui.extents(video) if ui.extents(video)[3] >=
                                     list_area[3] else None,
                                     what="the video filling the list area %s (now %s)" % (
                                         list_area, ui.extents(video)))
            wx, wy, _, _ = ui.extents(window)
            assert (x - wx, y - wy, w) == list_area[:3], (ui.extents(video), ui.extents(window),
                                                          list_area)
            tool = next(w for w in ui.children(prog.app)
                        if ui.find_now(w, "push button", "第一行 固定显示"))
            tx, ty, tw, th = ui.extents(tool)
            wx, wy, ww, wh = ui.extents(window)
            assert tx >= wx + ww or tx + tw <= wx, ("the tool covers the main window",
                                                    ui.extents(tool), ui.extents(window))
            # The camera answers the login before parksim's state file has it.
            ui.wait_for(lambda: park.camera(camera).get("loggedIn") == 1,
                        what="%s reporting the login" % camera)

            ui.set_text(ui.find(prog.app, "text", "第一行"), text)
            ui.press(fixed)
            shown = ui.wait_for(lambda: first_line(park, camera)
                                if first_line(park, camera).get("text") == text else None,
                                what="the board behind %s showing the first line" % camera)
            assert shown.get("mode") == "25", shown
            command = ui.text_of(ui.find(prog.app, "text", "指令"))
            assert command.startswith("AA55") and command[6:10] == "80D5", command
            assert park.camera(camera).get("lastSerial") == command, park.camera(camera)

            ui.key("Escape")  # closes the tool
            ui.wait_for(lambda: ui.find_now(prog.app, "push button", "第一行 固定显示",
                                            showing=True) is None,
                        what="the display tool to close")
            ui.find(window, None, "设备列表")

        ui.press(ui.find(window, "push button", "关闭"))
        ui.wait_for(lambda: not prog.running(), what="ledconf to end")
        assert prog.process.returncode == 0, prog.process.returncode
        # Opening the second camera closed the first, ending the program closed the second.
        for park, camera in ((kq_park, KQ_CAMERA), (qor_park, QOR_CAMERA)):
            ui.wait_for(lambda: park.camera(camera).get("clients") == 0,
                        what="the connection to %s closed" % camera)
    finally:
        if prog:
            prog.stop()
        for park in parks:
            park.stop()
        subprocess.run(["ip", "netns", "del", netns], check=False)
    print("ok")


if __name__ == "__main__":
    sys.exit(main())
