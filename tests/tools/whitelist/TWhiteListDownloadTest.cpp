// The white list download against simulated display boards (parksim) on loopback.
#include "tools/whitelist/TWhiteListDownload.h"

#include "support/TParkSim.h"
#include "transport/TUDPService.h"

#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

using kqtest::TParkSim;

namespace {

// The plates run upwards from first, so Plates(3, 50000) shares none with Plates(12), which ends
// at 粤B10011. The lines go through ParsePlateLines, so the tests feed the download the same
// TPlateLines that typed text would give.
TPlateLines Plates(int n, int first = 10000)
{
    QStringList lines;
    for (int i = 0; i < n; ++i)
        lines << QStringLiteral("粤B%1--2021-05-18--2030-12-31").arg(first + i);
    return ParsePlateLines(lines);
}

// One download together with all it reports. The slots write into this object through the captured
// this, so it has to stay where it was built for as long as the download can signal.
struct TDownloadRun
{
    TWhiteListDownload download;
    QString summary;
    // -1 means that no summary has arrived, which keeps it apart from a summary that reports 0
    // cards.
    int downloaded = -1, total = -1;
    QStringList messages, statuses;

    // The slots are connected before any test can call Download, because some messages are emitted
    // during that call and would otherwise be lost.
    TDownloadRun()
    {
        QObject::connect(&download, &TWhiteListDownload::SummaryReady, &download,
                         [this](const QString &s, int d, int t) {
                             summary = s;
                             downloaded = d;
                             total = t;
                         });
        QObject::connect(&download, &TWhiteListDownload::Message, &download,
                         [this](const QString &m) { messages << m; });
        QObject::connect(&download, &TWhiteListDownload::StatusReported, &download,
                         [this](const QString &s) { statuses << s; });
    }
    // Waits for the first summary only. Nothing clears the text again, so a second download on the
    // same run would find the old summary and return at once.
    bool WaitSummary(int timeoutMs = 90000)
    {
        return TParkSim::SpinUntil([this]() { return !summary.isEmpty(); }, timeoutMs);
    }
};

// The rx lines of parksim for the card frames of one step ("00" start, "01" data, "02" end),
// as (sequence, frame) pairs.
QList<QPair<QString, QString>> CardFrames(TParkSim &sim, const QString &step)
{
    // Frames are collected for every board of the simulator, in the order of the log. A frame that
    // arrived twice is listed twice, so a caller that wants distinct sends must compare the
    // sequences.
    QList<QPair<QString, QString>> out;
    // Group 1 is the whole frame, group 2 the two hex digits after AA55 (the sequence), and group
    // 3 the step, which follows 80D8 and four more digits.
    static const QRegularExpression rx(QStringLiteral(
        "^rx \\S+ \\S+ unicast (AA55([0-9A-F]{2})80D8[0-9A-F]{4}([0-9A-F]{2})\\S*)"));
    for (const QString &line : sim.Lines()) {
        const auto m = rx.match(line);
        if (m.hasMatch() && m.captured(3) == step)
            out.append({m.captured(2), m.captured(1)});
    }
    return out;
}

int StoredCards(TParkSim &sim, const QString &board)
{
    // A missing key along the path gives an empty JSON value and ends as -1, so a board without a
    // card count is not mistaken for one that holds 0 cards.
    return sim.Board(board)
        .value(QStringLiteral("cards"))
        .toObject()
        .value(QStringLiteral("count"))
        .toInt(-1);
}

// Packets carry at most 10 cards, so 25 plates travel as 10 + 10 + 5.
TEST(WhiteListDownload, TwentyFivePlatesInThreeDataPackets)
{
    const QString board = TParkSim::LoopbackAddress(2);
    TParkSim sim;
    ASSERT_TRUE(sim.Start({QStringLiteral("--no-group"), QStringLiteral("--board"), board}))
        << sim.Error().toStdString();
    TDownloadRun run;
    ASSERT_TRUE(run.download.Download(Plates(25), board));
    ASSERT_TRUE(run.WaitSummary());

    EXPECT_TRUE(
        run.summary.startsWith(QStringLiteral("通道 ") + board +
                               QStringLiteral(" 成功下载ID卡 25 张,失败下载ID卡 0 张 下载时间：")))
        << run.summary.toStdString();
    EXPECT_EQ(run.downloaded, 25);
    EXPECT_EQ(run.total, 25);
    // The board's own count is asked for as well, since the summary only tells what the sender
    // believes.
    ASSERT_TRUE(
        sim.WaitForState([&](const QJsonArray &) { return StoredCards(sim, board) == 25; }));
    // The same position is handed to all four waits, so the lines are looked for in this order and
    // the second "10 cards stored" has to be a line of its own.
    int from = 0;
    for (const char *stored :
         {"10 cards stored", "10 cards stored", "5 cards stored", "card download end"})
        EXPECT_TRUE(sim.WaitForLine(QString::fromLatin1(stored), &from, 5000)) << stored;
    // This counts received frames, so a data packet that reached the board twice would make it 4.
    EXPECT_EQ(CardFrames(sim, QStringLiteral("01")).size(), 3);
    EXPECT_TRUE(run.statuses.contains(QStringLiteral("Controller :") + board +
                                      QStringLiteral(" ID卡接收完成成功")));
    EXPECT_FALSE(run.download.IsDownloading());
}

// Both plates parse as lines but fit no card: the first takes 2 + 11 = 13 GBK bytes where 10 are
// allowed, the second begins with 00. Not even a start packet may go out for them.
TEST(WhiteListDownload, OnlyInvalidPlatesSendNothing)
{
    const QString board = TParkSim::LoopbackAddress(2);
    TParkSim sim;
    ASSERT_TRUE(sim.Start({QStringLiteral("--no-group"), QStringLiteral("--board"), board}))
        << sim.Error().toStdString();
    TDownloadRun run;
    run.download.Download(ParsePlateLines({QStringLiteral("粤B1234567890--2021-05-18--2030-12-31"),
                                           QStringLiteral("0012345--2021-05-18--2030-12-31")}),
                          board);
    ASSERT_TRUE(TParkSim::SpinUntil([&]() { return !run.messages.isEmpty(); }, 10000));
    EXPECT_EQ(run.messages, QStringList{QStringLiteral("没有符合条件的ID卡")});
    EXPECT_TRUE(CardFrames(sim, QStringLiteral("00")).isEmpty());

    // A list whose rows give no download line (no date converts) is not an empty list.
    run.messages.clear();
    // The third argument tells how many rows the list had. With 3 rows and no lines the user is
    // told that no card qualifies, not that a list must be imported first.
    EXPECT_FALSE(run.download.Download({}, board, 3));
    ASSERT_TRUE(TParkSim::SpinUntil([&]() { return !run.messages.isEmpty(); }, 10000));
    EXPECT_EQ(run.messages, QStringList{QStringLiteral("没有符合条件的ID卡")});

    // Without clearing, the comparison below would still see the message of the previous call.
    run.messages.clear();
    // Leaving the row count out means the same as passing 0. The messages are compared without
    // spinning, so both must be emitted before Download returns.
    EXPECT_FALSE(run.download.Download({}, board));
    EXPECT_FALSE(run.download.Download({}, board, 0));
    EXPECT_EQ(run.messages,
              (QStringList{QStringLiteral("请导入车牌信息."), QStringLiteral("请导入车牌信息.")}));
}

// The board has to acknowledge the start packet and then stop answering, so that the retries of a
// data packet are seen and not those of the start.
TEST(WhiteListDownload, SilentBoardGetsTheDataPacketFourTimes)
{
    const QString board = TParkSim::LoopbackAddress(2);
    TParkSim sim;
    // Replies leave 1.5 s late, so the board can fall silent after taking the start packet.
    ASSERT_TRUE(sim.Start({QStringLiteral("--no-group"), QStringLiteral("--board"),
                           board + QStringLiteral(",delay=1500")}))
        << sim.Error().toStdString();
    TDownloadRun run;
    ASSERT_TRUE(run.download.Download(Plates(25), board));
    // The order matters: silencing the board before it has logged the start would leave the
    // download stuck at its first step. The 1.5 s delay leaves time to send the command.
    ASSERT_TRUE(sim.WaitForLine(QStringLiteral("card download start")));
    ASSERT_TRUE(sim.Command(QStringLiteral("fault 1 silent on")).startsWith(QStringLiteral("ok")));
    ASSERT_TRUE(run.WaitSummary());

    // All 25 cards count as failed, although only the first 10 were ever sent; the download gives
    // up the channel with packet 1.
    EXPECT_TRUE(
        run.summary.startsWith(QStringLiteral("通道 ") + board +
                               QStringLiteral(" 成功下载ID卡 0 张,失败下载ID卡 25 张 下载时间：")))
        << run.summary.toStdString();
    // Four sends of data packet 1, each a new frame (the transport repeats each once more).
    const auto data = CardFrames(sim, QStringLiteral("01"));
    // A transport repeat carries the sequence of the frame it repeats, so the set folds the two
    // into one and leaves one entry for each send.
    QSet<QString> sequences;
    for (const auto &f : data) {
        sequences.insert(f.first);
        // Skipping 6 digits passes over AA55 and the sequence, the part that differs between
        // sends. The 12 compared digits run from 80D8 through the step to the byte after it.
        EXPECT_EQ(f.second.mid(6, 12), data.first().second.mid(6, 12)); // same packet, group 1
    }
    EXPECT_EQ(sequences.size(), 4) << sim.Lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(CardFrames(sim, QStringLiteral("02")).isEmpty());
}

// With room for 15 cards, packet 1 stores 10 and packet 2 only 5. The 10 failed cards are the
// other 5 of packet 2 and the 5 of packet 3, which is never sent.
TEST(WhiteListDownload, FullStoreEndsTheChannel)
{
    const QString board = TParkSim::LoopbackAddress(2);
    TParkSim sim;
    ASSERT_TRUE(sim.Start({QStringLiteral("--no-group"), QStringLiteral("--board"),
                           board + QStringLiteral(",capacity=15")}))
        << sim.Error().toStdString();
    TDownloadRun run;
    ASSERT_TRUE(run.download.Download(Plates(25), board));
    ASSERT_TRUE(run.WaitSummary());
    // The second packet is refused in part: the 5 cards stored before the store filled up
    // count, the rest do not, and no end packet goes.
    EXPECT_TRUE(run.summary.startsWith(
        QStringLiteral("通道 ") + board +
        QStringLiteral(" ID卡存储已满, 成功下载ID卡 15 张,失败下载ID卡 10 张")))
        << run.summary.toStdString();
    EXPECT_EQ(run.downloaded, 15);
    EXPECT_EQ(CardFrames(sim, QStringLiteral("01")).size(), 2);
    EXPECT_TRUE(CardFrames(sim, QStringLiteral("02")).isEmpty());
}

// 100 plates make 10 data packets, enough for some frames to get lost at this rate. The fixed seed
// keeps the simulator's random choices the same from run to run.
TEST(WhiteListDownload, TenPercentLossStillCompletes)
{
    const QString board = TParkSim::LoopbackAddress(2);
    TParkSim sim;
    ASSERT_TRUE(
        sim.Start({QStringLiteral("--no-group"), QStringLiteral("--seed"), QStringLiteral("7"),
                   QStringLiteral("--board"), board + QStringLiteral(",drop=0.1")}))
        << sim.Error().toStdString();
    TDownloadRun run;
    ASSERT_TRUE(run.download.Download(Plates(100), board));
    // Lost frames cost waiting time before they are sent again, so this wait is twice the default.
    ASSERT_TRUE(run.WaitSummary(180000));
    EXPECT_TRUE(
        run.summary.startsWith(QStringLiteral("通道 ") + board +
                               QStringLiteral(" 成功下载ID卡 100 张,失败下载ID卡 0 张 下载时间：")))
        << run.summary.toStdString();
    EXPECT_EQ(run.downloaded, 100);
    // Exactly 100 also shows that a packet sent again after a lost reply did not add its cards to
    // the count a second time.
    ASSERT_TRUE(
        sim.WaitForState([&](const QJsonArray &) { return StoredCards(sim, board) == 100; }));
}

TEST(WhiteListDownload, ReplyFromAnotherBoardIsIgnored)
{
    const QString board = TParkSim::LoopbackAddress(2);
    const QString other = TParkSim::LoopbackAddress(3);
    TParkSim sim;
    ASSERT_TRUE(
        sim.Start({QStringLiteral("--no-group"), QStringLiteral("--board"),
                   board + QStringLiteral(",delay=1500"), QStringLiteral("--board"), other}))
        << sim.Error().toStdString();
    // The real board's delay of 1.5 s is the window in which the foreign frame has to arrive;
    // without it the start would be answered before the other board could interfere.
    TDownloadRun run;
    ASSERT_TRUE(run.download.Download(Plates(5), board));
    // The other board talks to the same service and answers "not ready" to a start packet
    // it never got, while the real board's answer is still on its way.
    TUDPService *service = run.download.Service();
    // The sender is opened on the download's own service, so what the other board sends arrives
    // where the download listens for its replies.
    ASSERT_TRUE(service->OpenSender(other, -1, TSocketType::Unicast));
    ASSERT_TRUE(
        service->SendAuto(QStringLiteral("00FE0000"), other, -1, QStringLiteral("probe"), nullptr));
    // The other board must have logged the probe before it is told to send its frame.
    ASSERT_TRUE(sim.WaitForLine(QStringLiteral("rx ") + other));
    ASSERT_TRUE(sim.Command(QStringLiteral("frame 2 00 D8 0001")).startsWith(QStringLiteral("ok")));
    ASSERT_TRUE(run.WaitSummary());

    EXPECT_TRUE(
        run.summary.startsWith(QStringLiteral("通道 ") + board +
                               QStringLiteral(" 成功下载ID卡 5 张,失败下载ID卡 0 张 下载时间：")))
        << run.summary.toStdString();
    // A full count alone would not show that the foreign reply was dropped early; it must not
    // surface as a status either.
    for (const QString &s : run.statuses)
        EXPECT_FALSE(s.contains(other)) << s.toStdString();
}

// The 500 ms reply delay keeps the first download running while the second is tried.
TEST(WhiteListDownload, SecondStartWhileRunningIsRefused)
{
    const QString board = TParkSim::LoopbackAddress(2);
    TParkSim sim;
    ASSERT_TRUE(sim.Start({QStringLiteral("--no-group"), QStringLiteral("--board"),
                           board + QStringLiteral(",delay=500")}))
        << sim.Error().toStdString();
    TDownloadRun run;
    ASSERT_TRUE(run.download.Download(Plates(12), board));
    EXPECT_FALSE(run.download.Download(Plates(3, 50000), board));
    // The refusal itself gives one message, and gives it before Download returns.
    EXPECT_EQ(run.messages.size(), 1);
    ASSERT_TRUE(run.WaitSummary());
    EXPECT_EQ(run.downloaded, 12);
    EXPECT_EQ(run.total, 12);
    // The refused plates start at 50000 and would be new cards, so any that slipped through would
    // raise the count above 12.
    EXPECT_EQ(StoredCards(sim, board), 12);
}

} // namespace
