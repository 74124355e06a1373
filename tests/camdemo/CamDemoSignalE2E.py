"""camdemo ended by a signal as by its close button: a recording that runs when SIGTERM comes
is finished (a playable AVI: RIFF sizes right, the index there and matching the header's frame
count) and the program exits with status 0."""

import os
import signal
import struct
import sys

import kqatspi as ui

TITLE = "车牌识别一体机Kolt示例"


def avi_frames(path):
    """The frame count of a finished AVI, or an AssertionError saying what is wrong."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:4] == b"RIFF" and data[8:12] == b"AVI ", "no RIFF AVI header"
    assert struct.unpack("<I", data[4:8])[0] == len(data) - 8, "RIFF size is not the file's"
    avih = data.find(b"avih")
    assert avih > 0, "no main header"
    total = struct.unpack("<I", data[avih + 8 + 16:avih + 8 + 20])[0]
    idx = data.rfind(b"idx1")
    assert idx > 0, "no index: the recording was not finished"
    entries = struct.unpack("<I", data[idx + 4:idx + 8])[0] // 16
    frames = sum(1 for i in range(entries)
                 if data[idx + 8 + 16 * i:idx + 12 + 16 * i] == b"00dc")
    assert frames == total, "index has %d frames, header %d" % (frames, total)
    return frames


def main():
    bin_dir = ui.bin_dir()
    tmp = os.environ["KQ_E2E_TMP"]
    data = os.path.join(tmp, "camdemo-data")
    park = ui.ParkSim(bin_dir, ["--kqcam", "127.0.0.2,user=admin,password=vetra", "--no-group"], tmp)
    prog = ui.Program([os.path.join(bin_dir, "camdemo"), "127.0.0.2"],
                      env={"KQ_CAMDEMO_DATA_DIR": data})
    try:
        window = prog.window(TITLE)
        ui.press(ui.find(window, "push button", "打开"))
        opened = ui.find(window, None, "已打开设备")
        ui.wait_for(lambda: ui.table_rows(opened) == [["127.0.0.2"]], what="the camera opened")
        ui.press(ui.find(window, "push button", "播放"))
        ui.press(ui.find(window, "push button", "录像"))
        video = os.path.join(data, "Video")

        def growing():
            files = [os.path.join(video, f) for f in os.listdir(video)] if os.path.isdir(video) else []
            return files if files and os.path.getsize(files[0]) > 20000 else None
        files = ui.wait_for(growing, what="the recording under way")

        prog.process.send_signal(signal.SIGTERM)
        status = prog.process.wait(20)
        assert status == 0, "camdemo ended with status %s on SIGTERM" % status
        assert len(files) == 1, files
        frames = avi_frames(files[0])
        assert frames > 0, "no frame recorded"
        print("recording of %d frames finished" % frames)
    finally:
        prog.stop()
        park.stop()
    print("ok")


if __name__ == "__main__":
    sys.exit(main())
