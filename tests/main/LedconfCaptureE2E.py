"""ledconf without the right to capture: "查找" still lists the boards found over UDP, the log
says "SendPacket Error:" with the reason, and a one-line hint beside the row count tells how to
grant the right (setcap)."""

import glob
import os
import subprocess
import sys

import kqatspi as ui

TITLE = "Orvel显示屏配置工具v20210518.1.0"


def main():
    tmp = os.environ["KQ_E2E_TMP"]
    bin_dir = ui.bin_dir()
    # A network card for the raw search to use (its far end goes nowhere).
    subprocess.run("ip link add card0 type veth peer name far0 && ip link set card0 up && "
                   "ip link set far0 up", shell=True, check=True)
    park = ui.ParkSim(bin_dir, ["--board", "127.0.0.2"], tmp)
    logs = os.path.join(tmp, "logs")
    # Root, but without the capabilities that capturing needs.
    prog = ui.Program(["setpriv", "--bounding-set", "-net_raw,-net_admin", "--inh-caps",
                       "-net_raw,-net_admin", os.path.join(bin_dir, "ledconf")],
                      env={"KQ_LOG_DIR": logs})
    try:
        window = prog.window(TITLE)
        table = ui.find(window, None, "设备列表")
        ui.press(ui.find(window, "push button", "查找"))
        ui.wait_for(lambda: len(ui.table_rows(table)) == 1, what="the board's row")
        hint = ui.wait_for(lambda: [a for a in ui.find_all(window, "label")
                                    if "setcap" in (a.name or "") and ui.is_showing(a)] or None,
                           what="the capture hint")[0]
        assert "cap_net_raw" in hint.name, hint.name
        ui.find(window, "label", " 共 1 个")

        def logged():
            for path in glob.glob(os.path.join(logs, "*.txt")):
                with open(path, encoding="utf-8", errors="replace") as f:
                    if "SendPacket Error:" in f.read():
                        return True
            return False
        ui.wait_for(logged, what='"SendPacket Error:" in the log')
        ui.press(ui.find(window, "push button", "关闭"))
        ui.wait_for(lambda: not prog.running(), what="ledconf to end")
    finally:
        prog.stop()
        park.stop()
    print("ok")


if __name__ == "__main__":
    sys.exit(main())
