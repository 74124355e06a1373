// ledctl whitelist against a simulated board (parksim) on loopback.
#include "support/TParkSim.h"
#include "support/TProgramRun.h"
#include "support/TestEnv.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using kqtest::TParkSim;

namespace {

using TRun = kqtest::TProgramRun;

TRun Ledctl(const QStringList &args)
{
    // The last argument is the time limit in milliseconds, and a whole download has to fit in it.
    return kqtest::RunLedctl(args, QProcessEnvironment::systemEnvironment(), 120000);
}

QString Fixture(const char *name)
{
    // Qualified on purpose: inside this function the plain name Fixture would find the function
    // itself, not the kqtest one.
    return QString::fromStdString(kqtest::Fixture(std::string("whitelist/") + name));
}

// googletest builds a new fixture object for each test, so each test gets its own simulator with
// one board. Cards stored or faults switched on by one test therefore do not reach the next.
class WhiteListCommand : public testing::Test
{
protected:
    void SetUp() override
    {
        // The address has to be set before Start, which takes it as the value of --board; the
        // tests then hand the same address to ledctl with --ip. If the assertion below fails,
        // googletest skips the test body.
        board = TParkSim::LoopbackAddress(2);
        ASSERT_TRUE(sim.Start({QStringLiteral("--no-group"), QStringLiteral("--board"), board}))
            << sim.Error().toStdString();
    }
    QString board;
    TParkSim sim;
};

TEST_F(WhiteListCommand, ListsUnusableRowsDownloadsAndSummarises)
{
    const TRun r = Ledctl(
        {QStringLiteral("whitelist"), QStringLiteral("--ip"), board, Fixture("plates.xlsx")});
    EXPECT_EQ(r.rc, 0) << r.out.toStdString() << r.err.toStdString();
    const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Stops here when output is short, because the checks below index lines[0] to lines[2] and
    // call last().
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines[0], QStringLiteral("row 6: start date \"2021-13-01\" is not a date"));
    // A row with two problems still gets one line, its messages joined by "; ". Row numbers count
    // the header as row 1, so the 8 data rows are rows 2 to 9.
    EXPECT_EQ(lines[1],
              QStringLiteral("row 9: start date \"tomorrow\" is not a date; end date is empty"));
    // The two rows reported above drop out of the download: 8 rows - 2 = 6 cards.
    EXPECT_EQ(lines[2], QStringLiteral("8 rows, 6 cards to download to ") + board);
    EXPECT_TRUE(lines.contains(QStringLiteral("progress: 6 of 6 cards downloaded, 6 sent")));
    // Only the start of the line is compared, since the download time that follows differs from
    // run to run.
    EXPECT_TRUE(
        lines.last().startsWith(QStringLiteral("通道 ") + board +
                                QStringLiteral(" 成功下载ID卡 6 张,失败下载ID卡 0 张 下载时间：")))
        << lines.last().toStdString();
    // The output shows only what ledctl believes, so the count is also read from the simulator. It
    // is polled because the state may arrive after ledctl has ended.
    ASSERT_TRUE(sim.WaitForState([&](const QJsonArray &) {
        return sim.Board(board)
                   .value(QStringLiteral("cards"))
                   .toObject()
                   .value(QStringLiteral("count"))
                   .toInt() == 6;
    }));
}

TEST_F(WhiteListCommand, RowsTheBoardCannotTakeAreReportedAndTheRestDownloads)
{
    // 25 rows: a start year the card's date field cannot hold and a plate that GBK cannot
    // write once upper-cased (as it is sent) are reported with their rows; 23 cards go down.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.csv"));
    QByteArray text = "车牌号码,起始日期,截止日期\n";
    for (int i = 0; i < 25; ++i) {
        // The header is row 1, so loop index i lands on row i + 2: the bad date at i = 7 is
        // reported as row 9 and the bad plate at i = 12 as row 14.
        const QByteArray start = i == 7 ? "2300-01-01" : "2021-05-18";
        // GBK has the small ü but no capital Ü, so this plate fails only after upper-casing. The
        // other plates run from 粤B10000 to 粤B10024 and are all different, so none is dropped as a
        // repeat.
        const QByteArray plate =
            i == 12 ? QByteArray("粤Bü0012") : QByteArray("粤B") + QByteArray::number(10000 + i);
        text += plate + "," + start + ",2030-12-31\n";
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    // Closing writes out the buffered text; ledctl is another process and would otherwise find the
    // file incomplete.
    file.close();
    const TRun r = Ledctl({QStringLiteral("whitelist"), QStringLiteral("--ip"), board, path});
    EXPECT_EQ(r.rc, 0) << r.out.toStdString() << r.err.toStdString();
    const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines[0],
              QStringLiteral("row 9: start date \"2300-01-01\" lies outside the years 2000 to 2099"));
    EXPECT_EQ(lines[1], QStringLiteral("row 14: plate \"粤Bü0012\" cannot be stored on a board "
                                       "(not GBK once upper-cased)"));
    EXPECT_EQ(lines[2], QStringLiteral("25 rows, 23 cards to download to ") + board);
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("通道 ") + board +
                                        QStringLiteral(" 成功下载ID卡 23 张,失败下载ID卡 0 张")))
        << lines.last().toStdString();
}

TEST_F(WhiteListCommand, JsonReport)
{
    const TRun r = Ledctl({QStringLiteral("whitelist"), QStringLiteral("--json"),
                           QStringLiteral("--ip"), board, Fixture("plates_gbk_semicolon.csv")});
    EXPECT_EQ(r.rc, 0) << r.err.toStdString();
    // If the output is not a single JSON object, object() comes back empty and the checks below
    // fail on missing keys.
    const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
    EXPECT_TRUE(o.value(QStringLiteral("ok")).toBool()) << r.out.toStdString();
    EXPECT_EQ(o.value(QStringLiteral("rows")).toInt(), 8);
    EXPECT_EQ(o.value(QStringLiteral("downloaded")).toInt(), 6);
    EXPECT_EQ(o.value(QStringLiteral("total")).toInt(), 6);
    const QJsonArray problems = o.value(QStringLiteral("problems")).toArray();
    // Must hold before problems[0] and problems[1] are read. The figures fit together: 8 rows less
    // 2 problem rows leaves a total of 6.
    ASSERT_EQ(problems.size(), 2);
    EXPECT_EQ(problems[0].toObject().value(QStringLiteral("row")).toInt(), 6);
    EXPECT_EQ(problems[1].toObject().value(QStringLiteral("plate")).toString(),
              QStringLiteral("闽D55555"));
}

TEST_F(WhiteListCommand, FailsWhenCardsAreNotAllDownloaded)
{
    // The board is already running from SetUp, so the fault is switched on by command, and it must
    // be on before ledctl sends its first card. The command reports success with a reply that
    // begins with "ok".
    ASSERT_TRUE(
        sim.Command(QStringLiteral("fault 1 storefull on")).startsWith(QStringLiteral("ok")));
    const TRun r =
        Ledctl({QStringLiteral("whitelist"), QStringLiteral("--ip"), board, Fixture("plates.ods")});
    // Exit status 1 means that the input was usable but cards were not stored; the summary then
    // accounts for all of them, 0 stored + 6 failed = 6.
    EXPECT_EQ(r.rc, 1);
    EXPECT_TRUE(r.out.contains(QStringLiteral("ID卡存储已满, 成功下载ID卡 0 张,失败下载ID卡 6 张")))
        << r.out.toStdString();
}

TEST_F(WhiteListCommand, BadInput)
{
    struct Case
    {
        // The arguments of one run, and the text its error output must begin with. Comparing only
        // the beginning leaves room for the file reader's own message after "Cannot read".
        QStringList args;
        QString err;
    };
    const Case cases[] = {
        {{QStringLiteral("whitelist"), QStringLiteral("--ip"), board, Fixture("corrupt.xlsx")},
         QStringLiteral("ledctl: Cannot read \"") + Fixture("corrupt.xlsx") +
             QStringLiteral("\": ")},
        {{QStringLiteral("whitelist"), QStringLiteral("--ip"), QStringLiteral("300.1.1.1"),
          Fixture("plates.xlsx")},
         QStringLiteral("ledctl: whitelist: not a dotted IPv4 address: 300.1.1.1")},
        {{QStringLiteral("whitelist"), Fixture("plates.xlsx")},
         QStringLiteral("ledctl: whitelist: --ip IP is required")},
    };
    for (const Case &c : cases) {
        const TRun r = Ledctl(c.args);
        // Status 2 marks input that ledctl refuses: an unreadable file, a malformed address or a
        // missing --ip.
        EXPECT_EQ(r.rc, 2) << c.args.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(r.err.startsWith(c.err)) << r.err.toStdString();
    }
    // Only the header: nothing to download.
    const TRun r = Ledctl(
        {QStringLiteral("whitelist"), QStringLiteral("--ip"), board, Fixture("header_only.xls")});
    // A file that can be read but yields no card gives 1, not 2, which keeps it apart from the
    // refused input above.
    EXPECT_EQ(r.rc, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("没有符合条件的ID卡"))) << r.err.toStdString();
}

// Boards that answer oddly: what ledctl reports must be what the board holds.
class WhiteListBoardFaults : public testing::Test
{
protected:
    // A .csv of n plates, all valid.
    QString Plates(int n)
    {
        // All calls within one test write the same file name, so a second call would replace the
        // first list.
        const QString path = dir.filePath(QStringLiteral("plates.csv"));
        QByteArray text = "车牌号码,起始日期,截止日期\n";
        for (int i = 0; i < n; ++i)
            text += "粤B" + QByteArray::number(20000 + i) + ",2021-05-18,2030-12-31\n";
        QFile file(path);
        // ASSERT_TRUE works only in functions that return void, so a failed open shows up in the
        // calling test instead, through ledctl's result. The file is closed when this function
        // returns, before Run starts ledctl.
        if (file.open(QIODevice::WriteOnly))
            file.write(text);
        return path;
    }
    int BoardCards()
    {
        // Falls back to -1 when the state has no card count yet, so that "not known" differs from
        // a board holding 0 cards.
        return sim.Board(board)
            .value(QStringLiteral("cards"))
            .toObject()
            .value(QStringLiteral("count"))
            .toInt(-1);
    }
    // Returns the parsed report and leaves the raw run in *run, which must not be null, so the
    // test can check the exit status and print the output.
    QJsonObject Run(const QString &path, TRun *run)
    {
        *run = Ledctl({QStringLiteral("whitelist"), QStringLiteral("--json"),
                       QStringLiteral("--ip"), board, path});
        return QJsonDocument::fromJson(run->out.toUtf8()).object();
    }
    QTemporaryDir dir;
    // There is no SetUp here: each test calls Start itself, because the odd behaviour is given as
    // options after this address.
    QString board = TParkSim::LoopbackAddress(3);
    TParkSim sim;
};

TEST_F(WhiteListBoardFaults, ARepeatedReplyIsNotTheReplyToTheNextPacket)
{
    // Every reply arrives twice, and data packet 2 (the third request: start, 1, 2) is lost
    // with the transport's resend of it: the second copy of the reply to packet 1 must not
    // pass for the reply to packet 2, which must be sent again.
    ASSERT_TRUE(sim.Start({QStringLiteral("--no-group"), QStringLiteral("--board"),
                           board + QStringLiteral(",duplicate=on")}))
        << sim.Error().toStdString();
    // Given after Start and before the download, so that counting begins with ledctl's own
    // requests: from the 3rd request on, 2 are dropped, the packet and its resend.
    ASSERT_TRUE(sim.Command(QStringLiteral("fault 1 dropat 3:2")).startsWith(QStringLiteral("ok")));
    TRun r;
    const QJsonObject o = Run(Plates(30), &r);
    ASSERT_TRUE(sim.WaitForState([&](const QJsonArray &) { return BoardCards() >= 0; }));
    // 30 cards travel as 3 packets of 10. If the second copy were taken as the reply to packet 2,
    // ledctl would report 30 while the board held 20, so the two numbers are compared with each
    // other and then with 30.
    EXPECT_EQ(o.value(QStringLiteral("downloaded")).toInt(), BoardCards()) << r.out.toStdString();
    EXPECT_EQ(BoardCards(), 30) << r.out.toStdString();
    EXPECT_EQ(r.rc, 0) << r.out.toStdString() << r.err.toStdString();
}

TEST_F(WhiteListBoardFaults, APacketPartlyRefusedCountsWhatTheBoardStored)
{
    // Room for 25 cards: packet 3 stores 5 and refuses 5 as "store full".
    ASSERT_TRUE(sim.Start({QStringLiteral("--no-group"), QStringLiteral("--board"),
                           board + QStringLiteral(",capacity=25")}))
        << sim.Error().toStdString();
    TRun r;
    const QJsonObject o = Run(Plates(30), &r);
    EXPECT_EQ(r.rc, 1);
    ASSERT_TRUE(sim.WaitForState([&](const QJsonArray &) { return BoardCards() == 25; }));
    // Two full packets give 20 and the third adds 5. Counting whole packets would report 20 or 30
    // instead.
    EXPECT_EQ(o.value(QStringLiteral("downloaded")).toInt(), 25) << r.out.toStdString();
    EXPECT_EQ(o.value(QStringLiteral("total")).toInt(), 30);
    EXPECT_TRUE(o.value(QStringLiteral("summary"))
                    .toString()
                    .contains(QStringLiteral("ID卡存储已满, 成功下载ID卡 25 张,失败下载ID卡 5 张")))
        << r.out.toStdString();
}

} // namespace
