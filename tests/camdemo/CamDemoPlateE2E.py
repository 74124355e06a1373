"""camdemo as a user meets it: "开始" finds the simulated camera, "打开" logs in, "播放" and
"手动识别" bring its plate into the pane, and the plate's picture lands in Result/; in either
language (KQ_E2E_LANG)."""

import os

import kqatspi as ui

PLATE = "京A12345"


def main():
    data = os.path.join(ui.tmp_dir(), "camdemo-data")
    camera = ["--kqcam", "127.0.0.2,user=admin,password=vetra,plate=" + PLATE, "--no-group"]
    with ui.session(camera, ["camdemo", "127.0.0.9"], ui.CAMDEMO_TITLE,
                    env={"KQ_CAMDEMO_DATA_DIR": data}) as (park, prog, window):
        address = ui.find(window, "text", ui.T("设备IP"))
        assert ui.text_of(address) == "127.0.0.9", ui.text_of(address)

        ui.press(ui.find(window, "push button", ui.T("开始")))
        found = ui.find(window, None, ui.T("查找设备列表"))
        ui.wait_for(lambda: ["127.0.0.2"] in ui.table_rows(found), what="the camera found")
        ui.press(ui.find(window, "push button", ui.T("停止查找")))

        ui.set_text(address, "127.0.0.2")
        ui.press(ui.find(window, "push button", ui.T("打开")))
        opened = ui.find(window, None, ui.T("已打开设备"))
        ui.wait_for(lambda: ui.table_rows(opened) == [["127.0.0.2"]], what="the camera opened")

        ui.press(ui.find(window, "push button", ui.T("播放")))
        ui.press(ui.find(window, "push button", ui.T("手动识别")))
        plate = ui.find(window, "text", ui.T("车牌识别结果1"))
        ui.wait_for(lambda: ui.text_of(plate) == PLATE, what="the plate in pane 1")
        result = os.path.join(data, "Result")
        pictures = ui.wait_for(lambda: [f for f in os.listdir(result) if f.startswith(PLATE + "_")]
                               if os.path.isdir(result) else None, what="the picture in Result/")
        with open(os.path.join(result, pictures[0]), "rb") as f:
            assert f.read(2) == b"\xff\xd8", pictures[0]

        prog.stop()
    print("ok")


if __name__ == "__main__":
    ui.run(main)
