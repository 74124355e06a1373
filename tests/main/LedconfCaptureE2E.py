"""ledconf without the right to capture: "查找" still lists the boards found over UDP, the log
says "SendPacket Error:" with the reason, and a one-line hint beside the row count tells how to
grant the right (setcap)."""

import glob
import os
import subprocess

import kqatspi as ui



def main():
    # A network card for the raw search to use (its far end goes nowhere).
    subprocess.run("ip link add card0 type veth peer name far0 && ip link set card0 up && "
                   "ip link set far0 up", shell=True, check=True)
    logs = os.path.join(ui.tmp_dir(), "logs")
    # Root, but without the capabilities that capturing needs.
    argv = ["/usr/bin/setpriv", "--bounding-set", "-net_raw,-net_admin", "--inh-caps",
            "-net_raw,-net_admin", os.path.join(ui.bin_dir(), "ledconf")]
    with ui.session(["--board", "127.0.0.2"], argv, ui.LEDCONF_TITLE,
                    env={"KQ_LOG_DIR": logs}) as (park, prog, window):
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
    print("ok")


if __name__ == "__main__":
    ui.run(main)
