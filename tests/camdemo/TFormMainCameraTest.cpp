/*
 * Runs the main window against two simulated cameras, from opening them to the files left on disk.
 * The tests drive the window through its named widgets and keep the event loop turning while
 * cameras open and plates or video arrive. They check that plates, panes and recordings stay tied
 * to the right camera even when another one is selected. Pictures are looked for in Result and
 * recordings in Video, both below the temporary data folder.
 */
#include "camdemo/TFormMain.h"

#include "camdemo/TVideoPane.h"
#include "TCamDemoKit.h"

#include <QDir>
#include <QTreeWidget>
#include <QtEndian>

// The main window with two simulated cameras that encipher their plates, each with its own
// user password.
class TFormMainCameraTest : public camdemotest::TCameraFixture
{
protected:
    void SetUp() override
    {
        // The panes are not X11 windows here: the library's video gets no display to paint on.
        qunsetenv("DISPLAY");
        StartCameras({QStringLiteral("127.0.0.2,user=admin,password=pw2,userpassword=key-two,encipher=on,plate=京A11111"),
                      QStringLiteral("127.0.0.3,user=admin,password=pw3,userpassword=key-three,encipher=on,plate=粤B22222")});
    }
    // Opening goes on after the click, so this waits until the window reports that it has ended.
    // Messages still pending from earlier steps would fail the last check, so a caller must take
    // them first. A failed ASSERT here leaves only this helper, not the calling test.
    void Open(TFormMain &window, const char *address, const char *password, const char *userPassword)
    {
        Child<QLineEdit>(&window, "edtDevIP")->setText(QString::fromLatin1(address));
        Child<QLineEdit>(&window, "edtPwd")->setText(QString::fromLatin1(password));
        Child<QLineEdit>(&window, "edtUserPwd")->setText(QString::fromLatin1(userPassword));
        Click(&window, "btnOpen");
        ASSERT_TRUE(Spin([&] { return !window.IsOpening(); }));
        ASSERT_TRUE(m_messages.isEmpty()) << m_messages.join(QLatin1Char(' ')).toStdString();
    }
    static void Select(TFormMain &window, const char *address)
    {
        auto *tree = Child<QTreeWidget>(&window, "tvOpenDevice");
        const auto items = tree->findItems(QString::fromLatin1(address), Qt::MatchExactly);
        // The address must match exactly one item; this also guards the items[0] below.
        ASSERT_EQ(items.size(), 1);
        tree->setCurrentItem(items[0]);
        items[0]->setSelected(true);
    }
    QStringList Files(const char *folder) const
    {
        return QDir(m_data.path() + QLatin1Char('/') + QLatin1String(folder)).entryList(QDir::Files, QDir::Name);
    }
};

TEST_F(TFormMainCameraTest, EachCamerasPlatesAreDecipheredWithItsOwnPassword)
{
    TFormMain window;
    Open(window, "127.0.0.2", "pw2", "key-two");
    Click(&window, "btnVideoPlay"); // pane 1
    Open(window, "127.0.0.3", "pw3", "key-three");
    // The signal is emitted directly in place of a mouse click, and makes pane 2 the target of the
    // next play.
    emit Child<TVideoPane>(&window, "pnlVideo2")->Clicked();
    Click(&window, "btnVideoPlay");
    Click(&window, "btnVideoPlay"); // the same camera again
    EXPECT_EQ(TakeMessage(), QStringLiteral("该设备已经输出在视频窗口，请先停止!"));

    Click(&window, "btnManual");
    Select(window, "127.0.0.2");
    Click(&window, "btnManual");
    auto *plate1 = Child<QLineEdit>(&window, "edtplate1");
    auto *plate2 = Child<QLineEdit>(&window, "edtPlate2");
    ASSERT_TRUE(Spin([&] { return !plate1->text().isEmpty() && !plate2->text().isEmpty(); }));
    EXPECT_EQ(plate1->text(), QStringLiteral("京A11111"));
    EXPECT_EQ(plate2->text(), QStringLiteral("粤B22222"));
    // The plate texts can show before both pictures are on disk, so the files get their own wait.
    ASSERT_TRUE(Spin([&] { return Files("Result").size() == 2; }));
    const QStringList pictures = Files("Result");
    EXPECT_TRUE(pictures[0].startsWith(QStringLiteral("京A11111_")) || pictures[1].startsWith(QStringLiteral("京A11111_")))
        << pictures.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(pictures[0].startsWith(QStringLiteral("粤B22222_")) || pictures[1].startsWith(QStringLiteral("粤B22222_")));

    // Stopping pane 2 leaves pane 1 playing and empties pane 2.
    Click(&window, "btnVideoStop");
    EXPECT_TRUE(plate2->text().isEmpty());
    EXPECT_EQ(window.PaneDevice(2), 0);
    EXPECT_NE(window.PaneDevice(1), 0);
}

TEST_F(TFormMainCameraTest, LeavingWhileRecordingLeavesAFinishedAvi)
{
    {
        TFormMain window;
        Open(window, "127.0.0.2", "pw2", "key-two");
        Click(&window, "btnRecord");
        ASSERT_TRUE(m_messages.isEmpty()) << m_messages.join(QLatin1Char(' ')).toStdString();
        EXPECT_FALSE(Child<QAbstractButton>(&window, "btnRecord")->isEnabled());
        Open(window, "127.0.0.3", "pw3", "key-three"); // another camera is selected now
        // The condition is never true, so this simply handles events for 1.5 seconds.
        Spin([] { return false; }, 1500);              // some frames
    } // leaving: the recording stops, then the cameras close, then the library is cleaned up
    const QStringList videos = Files("Video");
    ASSERT_EQ(videos.size(), 1);
    QFile avi(m_data.path() + QStringLiteral("/Video/") + videos[0]);
    ASSERT_TRUE(avi.open(QIODevice::ReadOnly));
    const QByteArray bytes = avi.readAll();
    ASSERT_GT(bytes.size(), 12);
    EXPECT_EQ(bytes.left(4), QByteArray("RIFF"));
    EXPECT_EQ(bytes.mid(8, 4), QByteArray("AVI "));
    // A RIFF header holds the file size less its own first 8 bytes, so a file of 1000 bytes must
    // say 992. A recording cut off before its header was completed would not match.
    EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 4), quint32(bytes.size() - 8));
    // The idx1 index follows the frames in an AVI, so finding it shows that the recording was
    // finished; 00dc marks a compressed frame of the first stream.
    EXPECT_TRUE(bytes.contains("idx1"));
    EXPECT_TRUE(bytes.contains("00dc"));
    m_devices.clear();
}

TEST_F(TFormMainCameraTest, StopRecordingActsOnTheCameraThatRecords)
{
    TFormMain window;
    Open(window, "127.0.0.2", "pw2", "key-two");
    // The device number is kept in the tree item. It must be read now, since opening the second
    // camera changes the current item.
    const int recorder = window.findChild<QTreeWidget *>(QStringLiteral("tvOpenDevice"))
                             ->currentItem()->data(0, Qt::UserRole + 1).toInt();
    Click(&window, "btnRecord");
    Open(window, "127.0.0.3", "pw3", "key-three");
    EXPECT_EQ(window.RecordingDevice(), recorder);
    Spin([] { return false; }, 500);
    Click(&window, "btnRecordStop");
    EXPECT_EQ(window.RecordingDevice(), 0);
    EXPECT_TRUE(Child<QAbstractButton>(&window, "btnRecord")->isEnabled());
    // The recording of the first camera was finalised by the stop.
    const QStringList videos = Files("Video");
    ASSERT_EQ(videos.size(), 1);
    QFile avi(m_data.path() + QStringLiteral("/Video/") + videos[0]);
    ASSERT_TRUE(avi.open(QIODevice::ReadOnly));
    // The window still exists here, so its destructor cannot be what wrote the index.
    EXPECT_TRUE(avi.readAll().contains("idx1"));
}
