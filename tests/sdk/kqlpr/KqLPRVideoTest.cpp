// The "004相机" library's video: frames painted into an X11 window (read back), a snapshot and
// a Motion-JPEG recording that a JPEG decoder reads. Under Xvfb, against a parksim camera in a
// private network namespace.
// clang-format off
// Qt before Xlib: Xlib defines Bool and Status, names Qt uses.
#include "sdk/CameraTestKit.h"
#include <QTemporaryDir>
#include "jpgpane/TTestWindow.h"
// clang-format on
#include "sdk/kqlpr/KqLPRSDK.h"

#include <cstring>
#include <turbojpeg.h>

namespace {

using kqtest::TParkSim;

bool IsJpeg(const std::string &bytes)
{
    tjhandle handle = tjInitDecompress();
    int width = 0, height = 0, sub = 0, space = 0;
    const bool ok = tjDecompressHeader3(handle, reinterpret_cast<const unsigned char *>(bytes.data()),
                                        bytes.size(), &width, &height, &sub, &space) == 0 &&
                    width == 704 && height == 576;
    tjDestroy(handle);
    return ok;
}

std::string ReadFile(const std::string &path)
{
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

TEST(KqLPRVideoTest, FramesArePaintedAndSnapshotAndRecordingAreReadable)
{
    KQ_REQUIRE_PRIVATE_NETWORK();
    KQ_OPEN_TEST_WINDOW(window, 0, 0, 704, 576);
    window->Fill({0, 0, 255});
    TParkSim sim;
    ASSERT_TRUE(sim.Start({QStringLiteral("--kqcam"), QStringLiteral("127.0.0.21")})) << sim.Error().toStdString();
    KqLPRClient_Setup();
    const int32_t device = KqLPRClient_Open("127.0.0.21", 80, "admin", "vetra");
    ASSERT_GT(device, 0);

    const int32_t play = KqLPRClient_StartRealPlay(device, window->Id());
    ASSERT_GT(play, 0);
    // The top half of every frame is RGB 200, 40, 40; the bottom half grey with a white bar.
    EXPECT_TRUE(TParkSim::SpinUntil([&] { return Near(window->Grab()->At(350, 100), {200, 40, 40}, 16); }, 10000));

    QTemporaryDir dir;
    const std::string snap = dir.filePath(QStringLiteral("snap.jpg")).toStdString();
    ASSERT_EQ(KqLPRClient_GetSnapShootToJpeg2(play, snap.c_str(), 80), 0);
    EXPECT_TRUE(IsJpeg(ReadFile(snap)));

    const std::string avi = dir.filePath(QStringLiteral("video.avi")).toStdString();
    ASSERT_EQ(KqLPRClient_SaveRealData(device, avi.c_str()), 0);
    EXPECT_EQ(KqLPRClient_SaveRealData(device, avi.c_str()), -1) << "one recording at a time";
    TParkSim::SpinUntil([] { return false; }, 600);
    ASSERT_EQ(KqLPRClient_StopSaveRealData(device), 0);
    const std::string bytes = ReadFile(avi);
    ASSERT_GT(bytes.size(), 240u);
    uint32_t riffSize = 0, frames = 0, indexSize = 0;
    std::memcpy(&riffSize, bytes.data() + 4, 4);
    std::memcpy(&frames, bytes.data() + 48, 4); // avih: total frames
    EXPECT_EQ(bytes.substr(0, 4) + bytes.substr(8, 4), "RIFFAVI ");
    EXPECT_EQ(riffSize, bytes.size() - 8);
    EXPECT_GT(frames, 2u);
    const size_t movi = bytes.find("movi");
    ASSERT_NE(movi, std::string::npos);
    uint32_t firstSize = 0;
    std::memcpy(&firstSize, bytes.data() + movi + 8, 4);
    EXPECT_EQ(bytes.substr(movi + 4, 4), "00dc");
    EXPECT_TRUE(IsJpeg(bytes.substr(movi + 12, firstSize)));
    const size_t idx1 = bytes.rfind("idx1");
    ASSERT_NE(idx1, std::string::npos);
    std::memcpy(&indexSize, bytes.data() + idx1 + 4, 4);
    EXPECT_EQ(indexSize, 16 * frames);

    EXPECT_EQ(KqLPRClient_StopRealPlay(play), 0);
    EXPECT_EQ(KqLPRClient_GetSnapShootToJpeg2(play, snap.c_str(), 80), -1);
    EXPECT_EQ(KqLPRClient_StopSaveRealData(device), -1) << "nothing recording";
    KqLPRClient_Cleanup();
}

} // namespace
