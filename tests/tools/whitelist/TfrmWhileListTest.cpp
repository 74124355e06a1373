// The white list window in-process (offscreen): import through the file dialog, the list, the
// unusable rows, and the download to a simulated board (parksim) or to a camera.
#include "support/TToolTestKit.h"
#include "support/TParkSim.h"
#include "support/TestEnv.h"
#include "tools/whitelist/TfrmWhileList.h"

#include <QAbstractItemModel>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QComboBox>
#include <QFile>
#include <QTemporaryDir>
#include "field/TCommissioningReport.h"
#include <gtest/gtest.h>

using kqtest::Fixture;
using kqtest::TParkSim;

namespace {

// The lookup matches both the object name and the type T, so a widget with the right name but
// another class also comes back as null. EXPECT is used because the fatal ASSERT macros only
// compile in functions returning void; the failure is recorded with the name and the null still
// reaches the caller.
template <typename T> T *Find(const QWidget *window, const char *name)
{
    T *child = window->findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

QString Path(const char *name)
{
    return QString::fromStdString(Fixture(std::string("whitelist/") + name));
}

// Reads the display text of the top-level rows only, in list order; an empty model gives an empty
// list.
QStringList Column(const QAbstractItemModel *model, int column)
{
    QStringList out;
    for (int row = 0; row < model->rowCount(); ++row)
        out << model->index(row, column).data().toString();
    return out;
}

// googletest builds a new fixture object for each test, so no list, device or message carries over
// from one window to the next. The window is shown first because Qt reports a child widget as
// visible only while its parents are shown too.
class WhiteListWindow : public ::testing::Test
{
protected:
    void SetUp() override { window.show(); }
    // Runs after a failed ASSERT as well, and before the window member is destroyed, so messages
    // left open by a test that stopped early are closed while their window still exists.
    void TearDown() override { kqtest::CloseMessages(&window); }

    QAbstractItemModel *List() const { return Find<QTreeView>(&window, "CarMarkList")->model(); }
    QString Count() const { return Find<QLabel>(&window, "Label1")->text(); }
    bool ButtonsEnabled() const
    {
        return Find<QPushButton>(&window, "btnImport")->isEnabled() &&
               Find<QPushButton>(&window, "btnDownloadCar")->isEnabled();
    }
    // Not the negation of ButtonsEnabled(): with one button on and the other off, both functions
    // return false, so a half-switched state fails whichever of the two a test expects.
    bool ButtonsDisabled() const
    {
        return !Find<QPushButton>(&window, "btnImport")->isEnabled() &&
               !Find<QPushButton>(&window, "btnDownloadCar")->isEnabled();
    }
    bool WaitMessage(const QString &text, int timeoutMs = 10000)
    {
        return TParkSim::SpinUntil(
            [&] { return kqtest::MessageTexts(&window).contains(text); }, timeoutMs);
    }

    TfrmWhileList window;
};

TEST_F(WhiteListWindow, ImportThroughTheFileDialogListsRowsAndUnusableRows)
{
    // click() returns with the dialog still open, which is what lets the test go on and operate it
    // as a child of the window.
    Find<QPushButton>(&window, "btnImport")->click();
    auto *dialog = window.findChild<QFileDialog *>(QStringLiteral("OpenDialog1"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->nameFilters(),
              QStringList{QStringLiteral(
                  "Excel File(*.xls;*.csv;*.xlsx;*.ods) (*.xls *.csv *.xlsx *.ods)")});
    dialog->selectFile(Path("plates.xlsx"));
    // accept() is protected in QFileDialog, so it is called by name through the meta-object
    // system.
    QMetaObject::invokeMethod(dialog, "accept");
    // The file is read off the window's thread.
    ASSERT_TRUE(TParkSim::SpinUntil([&] { return !window.IsImporting(); }, 10000));

    QAbstractItemModel *list = List();
    // The list holds unusable rows too: 8 rows here are the 6 that the download tests see sent
    // plus the 2 shown under lstProblems.
    ASSERT_EQ(list->rowCount(), 8);
    EXPECT_EQ(list->headerData(0, Qt::Horizontal).toString(), QStringLiteral("车牌号码"));
    EXPECT_EQ(list->headerData(1, Qt::Horizontal).toString(), QStringLiteral("起始日期"));
    EXPECT_EQ(list->headerData(2, Qt::Horizontal).toString(), QStringLiteral("截止日期"));
    EXPECT_EQ(Column(list, 0).first(), QStringLiteral("粤B12345"));
    EXPECT_EQ(Column(list, 2).first(), QStringLiteral("2030-12-31"));
    EXPECT_EQ(Count(), QStringLiteral(" 共 8 个"));

    auto *problems = Find<QTreeWidget>(&window, "lstProblems");
    ASSERT_EQ(problems->topLevelItemCount(), 2);
    EXPECT_EQ(problems->topLevelItem(0)->text(0), QStringLiteral("6"));
    EXPECT_EQ(problems->topLevelItem(0)->text(1), QStringLiteral("开始日期 \"2021-13-01\" 不是日期"));
    EXPECT_EQ(problems->topLevelItem(1)->text(0), QStringLiteral("9"));
    EXPECT_EQ(Find<QTabWidget>(&window, "pgcList")->tabText(1), QStringLiteral("未下载的行 (2)"));
    // The override cursor is a stack shared by the whole application. Null means each one set was
    // also restored; one left over would show up in later tests as well.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(WhiteListWindow, AFileThatCannotBeReadKeepsTheListAndSaysWhy)
{
    // Fills the list first, so that the failed imports below have 8 rows to leave untouched.
    ASSERT_TRUE(window.ImportFile(Path("plates.ods")));
    for (const char *bad : {"corrupt.xlsx", "corrupt.xls", "no-such-file.csv"}) {
        EXPECT_FALSE(window.ImportFile(Path(bad))) << bad;
        const QStringList messages = kqtest::MessageTexts(&window);
        // Guards front() below, and relies on the messages being closed in each round: otherwise
        // the second file would find two.
        ASSERT_EQ(messages.size(), 1) << bad;
        EXPECT_FALSE(messages.front().isEmpty());
        kqtest::CloseMessages(&window);
        EXPECT_EQ(List()->rowCount(), 8) << bad;
        EXPECT_EQ(Count(), QStringLiteral(" 共 8 个"));
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
    // A file with a header and no rows is a successful import, not a failure, so here the old 8
    // rows do go away.
    ASSERT_TRUE(window.ImportFile(Path("header_only.xlsx")));
    EXPECT_EQ(List()->rowCount(), 0);
    EXPECT_EQ(Count(), QStringLiteral(" 共 0 个"));
    EXPECT_EQ(Find<QTreeWidget>(&window, "lstProblems")->topLevelItemCount(), 0);
}

TEST_F(WhiteListWindow, DownloadBeforeAnImportAsksForOne)
{
    // Kind 0 is what the board tests use and 2 what the camera test uses. The message is checked
    // without running the event loop in between, so the refusal has to come before
    // DownloadPlates() returns.
    for (int kind : {0, 1, 2}) {
        window.SetDevice(QStringLiteral("192.0.2.9"), kind);
        window.DownloadPlates();
        EXPECT_EQ(kqtest::MessageTexts(&window), QStringList{QStringLiteral("请导入车牌信息.")})
            << kind;
        kqtest::CloseMessages(&window);
        EXPECT_TRUE(ButtonsEnabled());
    }
}

TEST_F(WhiteListWindow, TheProgressBarEndsWhereTheDownloadEnded)
{
    // The bar moves at most every few tens of milliseconds while packets go; when the board's
    // store fills up part way, the bar still shows the cards it took when the summary comes.
    TParkSim sim;
    const QString board = TParkSim::LoopbackAddress(2);
    // A capacity of 125 against the 300 rows written below makes the store fill up part way
    // through the download.
    ASSERT_TRUE(sim.Start({QStringLiteral("--no-group"), QStringLiteral("--board"),
                           board + QStringLiteral(",capacity=125")}))
        << sim.Error().toStdString();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plates.csv"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("plate,start,end\n");
    // Numbers run from 10000 to 10299, so all 300 plates differ and none can be taken as a repeat
    // of another.
    for (int i = 0; i < 300; ++i)
        file.write(QStringLiteral("粤B%1,2021-05-18,2030-12-31\n").arg(10000 + i).toUtf8());
    // Closing flushes the buffered rows to disk; the import opens the file by its path and has to
    // find all of them.
    file.close();
    window.SetDevice(board, 0);
    ASSERT_TRUE(window.ImportFile(path));

    Find<QPushButton>(&window, "btnDownloadCar")->click();
    auto *progress = Find<QProgressBar>(&window, "pbDownload");
    ASSERT_TRUE(TParkSim::SpinUntil([&] { return !kqtest::MessageTexts(&window).isEmpty(); },
                                    60000));
    const QString summary = kqtest::MessageTexts(&window).front();
    EXPECT_TRUE(summary.contains(QStringLiteral("成功下载ID卡 125 张"))) << summary.toStdString();
    // The maximum stays at the 300 cards meant to go, so the bar stops at 125 of 300 instead of
    // jumping to full.
    EXPECT_EQ(progress->maximum(), 300);
    EXPECT_EQ(progress->value(), 125);
}

TEST_F(WhiteListWindow, DownloadToABoardShowsProgressAndTheSummary)
{
    TParkSim sim;
    const QString board = TParkSim::LoopbackAddress(2);
    ASSERT_TRUE(sim.Start({QStringLiteral("--no-group"), QStringLiteral("--board"), board}))
        << sim.Error().toStdString();
    window.SetDevice(board, 0);
    ASSERT_TRUE(window.ImportFile(Path("plates.xlsx")));

    Find<QPushButton>(&window, "btnDownloadCar")->click();
    // Checked straight after the click, before events are processed again: the downloading flag,
    // the buttons, the cursor and the bar must all be set by the time the click handler returns.
    EXPECT_TRUE(window.IsDownloading());
    EXPECT_TRUE(ButtonsDisabled());
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    auto *progress = Find<QProgressBar>(&window, "pbDownload");
    EXPECT_TRUE(progress->isVisible());

    ASSERT_TRUE(TParkSim::SpinUntil([&] { return !kqtest::MessageTexts(&window).isEmpty(); },
                                    60000));
    const QString summary = kqtest::MessageTexts(&window).front();
    EXPECT_EQ(kqtest::MessageTitles(&window), QStringList{QStringLiteral("提示信息")});
    // the two rows the import listed as not downloaded are counted as such
    EXPECT_TRUE(summary.contains(QStringLiteral("成功下载ID卡 6 张,失败下载ID卡 2 张")))
        << summary.toStdString();
    // The trailing spaces belong to the expected text, since endsWith() compares them too.
    EXPECT_TRUE(summary.endsWith(QStringLiteral("其中 2 张未下载, 原因见\"未下载的行\"     ")))
        << summary.toStdString();
    // The bar counts only the cards that are sent: 6, not the 8 rows of the list.
    EXPECT_EQ(progress->maximum(), 6);
    EXPECT_EQ(progress->value(), 6);
    // Kept for the commissioning report of this run.
    ASSERT_FALSE(TRunJournal::Downloads().isEmpty());
    // The journal is reached through static calls and may already hold downloads from earlier
    // tests in the same process, so the test looks at the last entry and does not check the number
    // of entries.
    EXPECT_EQ(TRunJournal::Downloads().back().board, board);
    EXPECT_EQ(TRunJournal::Downloads().back().downloaded, 6);
    EXPECT_FALSE(window.IsDownloading());
    EXPECT_TRUE(ButtonsEnabled());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // Asks the simulator what the board really stored, so the result does not rest on the window's
    // own summary.
    EXPECT_EQ(sim.Board(board)
                  .value(QStringLiteral("cards"))
                  .toObject()
                  .value(QStringLiteral("count"))
                  .toInt(),
              6);
}

// A text file's encoding is named under the list, and the "编码" box imports it again as told.
TEST_F(WhiteListWindow, EncodingIsShownAndCanBeForced)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("gbk.csv"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The plate's ASCII part is written as hex escapes as well, because a \x escape in C++ takes
    // in every hex digit that follows. A plain A12345 after \xA9 would be read as part of that one
    // escape.
    file.write("plate,start,end\n\xBE\xA9\x41\x31\x32\x33\x34\x35,2024-01-01,2030-01-01\n");
    file.close();
    ASSERT_TRUE(window.ImportFile(path));
    // The encoding is added for this text file; the spreadsheet imports in the other tests expect
    // the count alone.
    EXPECT_EQ(Count(), QStringLiteral(" 共 1 个  编码: GBK"));
    EXPECT_EQ(Column(List(), 0), QStringList{QStringLiteral("京A12345")});
    auto *encoding = Find<QComboBox>(&window, "cbbEncoding");
    // The new import may end after this call returns, so the label is polled until it names the
    // other encoding.
    encoding->setCurrentIndex(1); // UTF-8: imported again
    ASSERT_TRUE(TParkSim::SpinUntil(
        [&] { return Count() == QStringLiteral(" 共 1 个  编码: UTF-8"); }, 10000))
        << Count().toStdString();
    // The byte BE cannot start a UTF-8 character, so reading the file as UTF-8 cannot give the
    // same plate. That shows the choice was applied to the data and not just to the label.
    EXPECT_NE(Column(List(), 0), QStringList{QStringLiteral("京A12345")});
}

// The parameter chooses how the window goes away: true deletes it, false rejects it and keeps the
// object.
class WhiteListClosing : public ::testing::TestWithParam<bool>
{
};

TEST_P(WhiteListClosing, ClosingMidDownloadCancelsAndRestoresTheCursor)
{
    const bool destroy = GetParam();
    TParkSim sim;
    const QString board = TParkSim::LoopbackAddress(2);
    ASSERT_TRUE(sim.Start({QStringLiteral("--no-group"), QStringLiteral("--board"),
                           board + QStringLiteral(",silent=on")}))
        << sim.Error().toStdString();
    // Owns the window in the rejected case and deletes it at the end of the test; an explicit
    // delete removes the child from its parent first, so it is not deleted twice. Being declared
    // after sim, the parent goes before the simulator does.
    QWidget parent;
    auto *window = new TfrmWhileList(&parent);
    window->SetDevice(board, 0);
    window->show();
    ASSERT_TRUE(window->ImportFile(Path("plates.xlsx")));
    window->DownloadPlates();
    ASSERT_TRUE(window->IsDownloading());
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    // Waits until the simulator has logged a request, so that the window is closed with a download
    // really under way and not before its first packet.
    ASSERT_TRUE(sim.WaitForLine(QStringLiteral(" silent")).has_value());

    if (destroy) {
        delete window;
        // Cleared so that the last check is skipped for a window that no longer exists.
        window = nullptr;
    } else {
        // The checks follow with no event loop run between, so cancelling has to be complete when
        // reject() returns.
        window->reject();
        EXPECT_FALSE(window->isVisible());
        EXPECT_FALSE(window->IsDownloading());
        EXPECT_TRUE(Find<QPushButton>(window, "btnDownloadCar")->isEnabled());
        EXPECT_TRUE(Find<QPushButton>(window, "btnImport")->isEnabled());
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // Nothing of the cancelled download comes back: no summary, no retry reaches the board.
    const int heard = static_cast<int>(sim.Lines().filter(QStringLiteral(" silent")).size());
    // A condition that is never true turns SpinUntil into a fixed wait with events still handled,
    // so a late reply or retry would get its chance to appear. 5500 ms leaves 900 ms beyond the
    // reply wait.
    TParkSim::SpinUntil([] { return false; }, 5500); // longer than one reply wait (4600 ms)
    EXPECT_EQ(sim.Lines().filter(QStringLiteral(" silent")).size(), heard);
    if (window) {
        EXPECT_TRUE(kqtest::MessageTexts(window).isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(CloseOrDestroy, WhiteListClosing, ::testing::Bool(),
                         [](const auto &param) {
                             // googletest allows only letters, digits and underscores in these
                             // names, and each must be unique within the suite.
                             return std::string(param.param ? "Destroyed" : "Closed");
                         });

struct TCameraCase
{
    // Found by googletest through argument-dependent lookup; a failing case is then printed by its
    // name instead of as raw bytes.
    friend void PrintTo(const TCameraCase &c, std::ostream *os) { *os << c.name; }
    const char *name;
    bool haveCamera;
    // What the fake camera answers to the download. It plays no part without a camera: the
    // NoCamera case has true here and still expects the failure message.
    bool result;
    QString message;
};

class WhiteListCamera : public ::testing::TestWithParam<TCameraCase>
{
};

TEST_P(WhiteListCamera, PlatesGoToTheCameraOffTheWindowsThread)
{
    const TCameraCase &c = GetParam();
    // Declared before the window, so it is destroyed after it and the pointer given to
    // SetCameraLink() stays valid for the window's whole life.
    kqtest::TFakeCamera camera;
    camera.downloadResult = c.result;
    TfrmWhileList window;
    window.SetDevice(QStringLiteral("192.0.2.10"), 2);
    if (c.haveCamera)
        window.SetCameraLink(&camera);
    window.show();
    ASSERT_TRUE(window.ImportFile(Path("plates.xlsx")));
    window.DownloadPlates();
    ASSERT_TRUE(TParkSim::SpinUntil(
        [&] { return kqtest::MessageTexts(&window).contains(c.message); }, 10000));
    EXPECT_FALSE(window.IsDownloading());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    if (c.haveCamera) {
        // The fake is filled in from the download's thread, so its fields are read under its lock.
        std::lock_guard guard(camera.lock);
        EXPECT_EQ(camera.downloadKind, 0);
        ASSERT_EQ(camera.downloaded.size(), 6); // usable rows only
        EXPECT_EQ(camera.downloaded.at(1).plate, QStringLiteral("京A12345"));
    }
    kqtest::CloseMessages(&window);
}

INSTANTIATE_TEST_SUITE_P(
    Results, WhiteListCamera,
    ::testing::Values(TCameraCase{"Taken", true, true, QStringLiteral("下载白名单车牌成功.")},
                      TCameraCase{"Refused", true, false, QStringLiteral("下载白名单车牌失败.")},
                      TCameraCase{"NoCamera", false, true, QStringLiteral("下载白名单车牌失败.")}),
    [](const auto &param) { return std::string(param.param.name); });


// A .xls helper that takes its time (1.5 s) and then answers nonsense.
class SlowHelper
{
public:
    // Puts a shell script in a temporary directory and points KQ_XLSREAD at it. The delay gives
    // tests about 1.5 s in which an import is certain to be still running.
    SlowHelper()
    {
        const QString path = m_dir.filePath(QStringLiteral("kq_xlsread"));
        QFile script(path);
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nsleep 1.5\necho nonsense\n");
        // Closed before it is run: the rows of the script must be on disk, and Linux refuses to
        // execute a file that is still open for writing.
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("KQ_XLSREAD", QFile::encodeName(path));
    }
    // The variable is cleared before the member m_dir removes the directory, so it never names a
    // deleted script. The object must outlive any import that uses the script.
    ~SlowHelper() { qunsetenv("KQ_XLSREAD"); }

private:
    QTemporaryDir m_dir;
};

TEST_F(WhiteListWindow, ImportRunsOffTheWindowsThreadWithTheProgressBar)
{
    ASSERT_TRUE(window.ImportFile(Path("plates.ods")));
    SlowHelper helper;
    auto *bar = Find<QProgressBar>(&window, "pbDownload");
    // Unlike ImportFile(), which hands back the result, this returns while the file is still being
    // read.
    window.StartImport(Path("plates.xls"));
    ASSERT_TRUE(window.IsImporting());
    EXPECT_TRUE(ButtonsDisabled());
    EXPECT_TRUE(bar->isVisible());
    // Qt shows a busy indicator when a progress bar's minimum and maximum are both 0.
    EXPECT_EQ(bar->maximum(), 0) << "runs without a count";
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // The window's thread goes on: timers fire while the file is read; a second import and a
    // download are ignored meanwhile.
    int ticks = 0;
    QTimer timer;
    // Counts only the ticks that fall within the import, so ticks after its end cannot make up for
    // a blocked thread.
    QObject::connect(&timer, &QTimer::timeout, [&] { ticks += window.IsImporting() ? 1 : 0; });
    timer.start(20);
    window.StartImport(Path("plates.xlsx"));
    window.DownloadPlates();
    EXPECT_TRUE(kqtest::MessageTexts(&window).isEmpty());
    ASSERT_TRUE(TParkSim::SpinUntil([&] { return !window.IsImporting(); }, 20000));
    // At 20 ms a tick, 1.5 s has room for about 75; asking for 5 leaves slack for a loaded
    // machine, while a blocked thread would give none.
    EXPECT_GE(ticks, 5);
    // Exactly one message, naming plates.xls, also shows that the second import was dropped. The
    // row count could not tell, as plates.xlsx has 8 rows too.
    EXPECT_EQ(kqtest::MessageTexts(&window),
              QStringList{QStringLiteral("无法读取文件 \"") + Path("plates.xls") +
                          QStringLiteral("\": .xls 读取程序在此工作簿中遇到损坏的数据")});
    EXPECT_EQ(List()->rowCount(), 8) << "the list as it was";
    EXPECT_TRUE(ButtonsEnabled());
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// Uses its own window and not the fixture's, because the window has to be destroyed in the middle
// of the test.
TEST(WhiteListWindowClosing, WhileAnImportRunsDropsItsResult)
{
    // Stands outside the inner block so that the script and its directory are still there for the
    // import that goes on after the window is gone.
    SlowHelper helper;
    {
        TfrmWhileList window;
        window.show();
        window.StartImport(Path("plates.xls"));
        ASSERT_TRUE(window.IsImporting());
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // The import ends on its own thread; nothing is delivered to the window that is gone.
    TParkSim::SpinUntil([] { return false; }, 2500);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

} // namespace
