/*
 * Runs the card download worker against a fake board in the same process and checks the packets it
 * sends and the result it reports. TRun joins the two: the worker sends each body through the
 * board's Send, the board queues its answer back with AddBusiResponse, and the worker's signals
 * fill TRun's fields. A test adjusts the board's answers or waiting time, calls Start and then
 * spins the event loop until a summary or notice arrives. The later tests call the reply parser,
 * the data source, the card record and the channel's groups directly, without a worker.
 */
#include "infra/TCardTransport.h"
#include "infra/TIDCardSendCmd.h"
#include "infra/TIDCardSendCmdDAO.h"
#include "infra/TSendCmdFactory.h"
#include "infra/TSendIDCard.h"
#include "protocol/TCommFuncUtils.h"
#include "support/TParkSim.h"
#include "TransportTestKit.h"
#include "transport/TUDPUtils.h"

#include <QSet>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The address the worker sends to; an answer carrying another one is set aside.
const QString kBoard = QStringLiteral("127.0.0.2");

// A display board in the same process: answers each body the download sends, on the next turn
// of the event loop, as the transport would hand the board's frame to the worker.
class TFakeBoard final : public TCardTransport
{
public:
    struct TSent
    {
        QString body, address, mode;
    };
    // Every Send in order, resent and unanswered ones included, so the tests can count retries.
    std::vector<TSent> sent;
    // Not owned. TRun sets it before the first Send, which needs it as the receiver of the answer.
    TSendIDCard *worker = nullptr;
    // Returns the reply payload for a body, or empty for no reply.
    std::function<QString(const QString &body)> answer = [](const QString &body) {
        return Default(body);
    };
    QString replyFrom = kBoard;
    bool repeat = false;  // every answer is delivered twice (the same frame, same sequence)
    int nextSequence = 1; // the board's own frame numbers
    // In milliseconds. TRun overwrites it, with a short time for tests in which the board stays
    // silent.
    int exchangeWait = TUDPUtils::ExchangeWait(QStringLiteral("D8"), QStringLiteral("01"));

    // The step is the fifth byte of the body, after two single bytes and a two-byte length:
    // "80D8000102" gives "02", answered with "0200". For a data packet "0100" accepts all its
    // cards at once, without naming them.
    static QString Default(const QString &body)
    {
        const QString step = body.mid(8, 2);
        return step == QStringLiteral("00")   ? QStringLiteral("0000")
               : step == QStringLiteral("01") ? QStringLiteral("0100")
                                              : QStringLiteral("0200");
    }

    bool Send(const QString &body, const QString &address, const QString &mode) override
    {
        // Recorded before answer runs, so an answer function already finds the current body in the
        // list.
        sent.push_back({body, address, mode});
        const QString payload = answer(body);
        if (!payload.isEmpty()) {
            // The kind is copied from the request: characters 2 and 3 of "80D8000100" are "D8".
            const TCardReply reply{replyFrom, body.mid(2, 2), payload, nextSequence};
            // The number wraps like a single byte: 255 is followed by 0.
            nextSequence = (nextSequence + 1) % 256;
            // Queued and not called directly, so the worker is not entered again from within its
            // own Send. As the timer's context object the worker also cancels pending answers when
            // it is destroyed. Both copies of a repeated answer carry the same sequence number.
            for (int n = repeat ? 2 : 1; n > 0; --n)
                QTimer::singleShot(0, worker, [w = worker, reply]() { w->AddBusiResponse(reply); });
        }
        // True even when no answer follows: the sending worked, and the worker has to find out
        // about the silence by its timeout.
        return true;
    }
    QString FlagsFor(const QString &kind, int type) const override
    {
        return TUDPUtils::FlagsFor(kind, type);
    }
    int ExchangeWait(const QString &, const QString &) const override { return exchangeWait; }
    // Compares whole bodies, so the count for a packet is the first sending plus its repeats.
    int CountBodies(const QString &body) const
    {
        return static_cast<int>(std::count_if(sent.begin(), sent.end(),
                                              [&](const TSent &s) { return s.body == body; }));
    }
};

// Plates(25) gives 粤B10000 to 粤B10024. Another firstNumber gives cards that cannot be mistaken for
// those of an earlier list.
TPlateLines Plates(int n, int firstNumber = 10000)
{
    QStringList lines;
    for (int i = 0; i < n; ++i)
        lines << QStringLiteral("粤B%1--2021-05-18--2030-12-31").arg(firstNumber + i);
    return ParsePlateLines(lines);
}

// The board is declared before the worker and therefore destroyed after it, as the worker holds a
// pointer to it. The signal handlers keep the address of the TRun, so it has to stay where it was
// built.
struct TRun
{
    TFakeBoard board;
    TSendIDCard worker{QStringLiteral("idcard"), QStringLiteral("all")};
    QString summary;
    // -1 tells "no summary yet" from a summary that reports 0 cards.
    int downloaded = -1, total = -1;
    QStringList notices, statuses;
    std::vector<std::array<int, 3>> progress;

    explicit TRun(int exchangeWaitMs = TUDPUtils::ExchangeWait(QStringLiteral("D8"),
                                                               QStringLiteral("01")))
    {
        board.worker = &worker;
        board.exchangeWait = exchangeWaitMs;
        // The worker is also the context object of these connections: a signal emitted from
        // another thread is queued to the thread the object lives in, so the fields are filled
        // while the test spins the event loop.
        QObject::connect(&worker, &TSendComplexCmd::SummaryReady, &worker,
                         [this](const QString &s, int d, int t) {
                             summary = s;
                             downloaded = d;
                             total = t;
                         });
        QObject::connect(&worker, &TSendComplexCmd::Notice, &worker,
                         [this](const QString &n) { notices << n; });
        QObject::connect(&worker, &TSendComplexCmd::StatusReported, &worker,
                         [this](const QString &s) { statuses << s; });
        QObject::connect(&worker, &TSendComplexCmd::Progress, &worker, [this](int s, int a, int t) {
            progress.push_back({s, a, t});
        });
        worker.SetTransport(&board);
    }
    // The card mode is set before the task and, being static, carries over to later tests. The
    // result is SetTask's alone; SetDirect is called even when the task was refused.
    bool Start(const TPlateLines &lines)
    {
        TSendCmdFactory::SetCardMode(QStringLiteral("1"));
        const bool ok =
            worker.SetTask(QStringLiteral("idcard"), QStringLiteral("all"), lines, kBoard);
        worker.SetDirect(true);
        return ok;
    }
    bool Start(const QStringList &lines) { return Start(ParsePlateLines(lines)); }
    // Answers and signals arrive through the event loop, so a plain sleep would wait in vain.
    // False means that the time ran out.
    bool WaitSummary(int timeoutMs = 60000)
    {
        return kqtest::TParkSim::SpinUntil([this]() { return !summary.isEmpty(); }, timeoutMs);
    }
};

TEST(CardDownload, TwentyFivePlatesGoInGroupsOfTenTenAndFive)
{
    TRun run;
    ASSERT_TRUE(run.Start(Plates(25)));
    ASSERT_TRUE(run.WaitSummary());

    const auto &sent = run.board.sent;
    // 25 cards make one start packet, three data packets and one end packet. ASSERT, because the
    // lines below index into the list.
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(sent[0].body, QStringLiteral("80D8000100"));
    EXPECT_EQ(sent[0].mode, QStringLiteral("ID卡信息下载开始包"));
    // After "80D8" come the length 00A2 (162 bytes), the step 01 and the card count 0A (10).
    EXPECT_EQ(sent[1].body.left(12), QStringLiteral("80D800A2010A")); // 2 + 10 x 16 bytes
    EXPECT_EQ(sent[1].mode, QStringLiteral("第1帧ID卡信息"));
    EXPECT_EQ(sent[2].body.left(12), QStringLiteral("80D800A2010A"));
    EXPECT_EQ(sent[2].mode, QStringLiteral("第2帧ID卡信息"));
    EXPECT_EQ(sent[3].body.left(12), QStringLiteral("80D800520105")); // 2 + 5 x 16 bytes
    // 12 characters of header and 32 hex digits for each 16-byte card: 12 + 5 x 32 = 172.
    EXPECT_EQ(sent[3].body.size(), 12 + 5 * 32);
    EXPECT_EQ(sent[3].mode, QStringLiteral("第3帧ID卡信息"));
    EXPECT_EQ(sent[4].body, QStringLiteral("80D8000102"));
    EXPECT_EQ(sent[4].mode, QStringLiteral("ID卡信息下载结束"));
    for (const auto &s : sent)
        EXPECT_EQ(s.address, kBoard);

    EXPECT_TRUE(run.summary.startsWith(
        QStringLiteral("通道 127.0.0.2 成功下载ID卡 25 张,失败下载ID卡 0 张 下载时间：")))
        << run.summary.toStdString();
    // Only the unit is checked; the seconds before it differ from run to run.
    EXPECT_TRUE(run.summary.endsWith(QStringLiteral(" 秒")));
    EXPECT_EQ(run.downloaded, 25);
    EXPECT_EQ(run.total, 25);
    ASSERT_FALSE(run.progress.empty());
    EXPECT_EQ(run.progress.back(), (std::array<int, 3>{25, 25, 25}));
    EXPECT_TRUE(run.statuses.contains(QStringLiteral("Controller :127.0.0.2 ID卡准备接收Ok ")));
    EXPECT_TRUE(run.statuses.contains(QStringLiteral("Controller :127.0.0.2 ID卡接收完成成功")));
    EXPECT_FALSE(run.worker.IsDownloading());
}

TEST(CardDownload, CardRecordsCarryPlateAndDateFields)
{
    TRun run;
    ASSERT_TRUE(run.Start({QStringLiteral(" 粤B12345 -- 2021-05-18 -- 2030-12-31 ")}));
    ASSERT_TRUE(run.WaitSummary());
    ASSERT_GE(run.board.sent.size(), 2u);
    // The length 0012 is 18 bytes: step, count and one 16-byte record. In the record 粤 becomes the
    // single byte 12, then "B12345" follows in ASCII and FF fills the plate field up to 10 bytes.
    // The dates are year within the century, month and day in hex: 15 05 12 is 2021-05-18, 1E 0C
    // 1F is 2030-12-31. The blanks around the input's parts are gone.
    EXPECT_EQ(run.board.sent[1].body, QStringLiteral("80D8001201"
                                                     "01"
                                                     "12423132333435FFFFFF"
                                                     "150512"
                                                     "1E0C1F"));
}

TEST(CardDownload, OnlyInvalidPlatesGiveNoCardNotice)
{
    TRun run;
    // The first plate needs 13 bytes in GBK and the field holds 10; the second begins with 00.
    // With no card left the worker reports a notice, so the test waits for that and not for a
    // summary.
    run.Start({QStringLiteral("粤B1234567890--2021-05-18--2030-12-31"),
               QStringLiteral("00AB--2021-05-18--2030-12-31")});
    ASSERT_TRUE(kqtest::TParkSim::SpinUntil([&]() { return !run.notices.isEmpty(); }, 10000));
    EXPECT_EQ(run.notices, QStringList{QStringLiteral("没有符合条件的ID卡")});
    EXPECT_TRUE(run.board.sent.empty());
    EXPECT_FALSE(run.worker.IsDownloading());
}

TEST(CardDownload, SilentBoardGetsADataPacketFourTimesThenTheSummary)
{
    TRun run(100);
    int dataPackets = 0;
    run.board.answer = [&](const QString &body) -> QString {
        // Counts every data packet, repeats included: the first is answered, and each later one,
        // being a sending of group two, is not.
        if (body.mid(8, 2) == QStringLiteral("01") && ++dataPackets > 1)
            return {}; // the second group is never answered
        return TFakeBoard::Default(body);
    };
    ASSERT_TRUE(run.Start(Plates(15)));
    ASSERT_TRUE(run.WaitSummary());
    // Index 2 follows the start packet and the first group. One sending and three repeats make the
    // four counted below.
    const QString second = run.board.sent.at(2).body;
    EXPECT_EQ(run.board.CountBodies(second), 4);
    EXPECT_EQ(run.board.sent.back().body, second); // given up without an end packet
    EXPECT_TRUE(run.summary.startsWith(
        QStringLiteral("通道 127.0.0.2 成功下载ID卡 10 张,失败下载ID卡 5 张")))
        << run.summary.toStdString();
    // The first group of 10 was confirmed and stays counted; only the 5 unanswered cards have
    // failed.
    EXPECT_EQ(run.downloaded, 10);
}

TEST(CardDownload, FailedStartPacketGivesTheChannelUpAtOnce)
{
    TRun run(100);
    run.board.answer = [](const QString &) { return QString(); };
    ASSERT_TRUE(run.Start(Plates(3)));
    ASSERT_TRUE(run.WaitSummary());
    // Unlike a data packet, an unanswered start packet is not repeated, and all the cards count as
    // failed.
    EXPECT_EQ(run.board.sent.size(), 1u);
    EXPECT_TRUE(run.summary.startsWith(
        QStringLiteral("通道 127.0.0.2 成功下载ID卡 0 张,失败下载ID卡 3 张")));
}

TEST(CardDownload, LostEndReplyIsResentAndGivenUpLikeADataPacket)
{
    TRun run(100);
    run.board.answer = [](const QString &body) {
        return body.mid(8, 2) == QStringLiteral("02") ? QString() : TFakeBoard::Default(body);
    };
    ASSERT_TRUE(run.Start(Plates(12)));
    ASSERT_TRUE(run.WaitSummary());
    // The end packet goes out four times like a data packet, but giving it up costs no cards: all
    // 12 were confirmed before it.
    EXPECT_EQ(run.board.CountBodies(QStringLiteral("80D8000102")), 4);
    EXPECT_TRUE(run.summary.startsWith(
        QStringLiteral("通道 127.0.0.2 成功下载ID卡 12 张,失败下载ID卡 0 张")))
        << run.summary.toStdString();

    // A single lost end reply: the second end packet completes the download.
    TRun again(100);
    int ends = 0;
    again.board.answer = [&](const QString &body) {
        // The counter moves only for end packets, because && stops at any other step. So exactly
        // the first end packet stays unanswered.
        return body.mid(8, 2) == QStringLiteral("02") && ++ends == 1 ? QString()
                                                                     : TFakeBoard::Default(body);
    };
    ASSERT_TRUE(again.Start(Plates(12)));
    ASSERT_TRUE(again.WaitSummary());
    EXPECT_EQ(again.board.CountBodies(QStringLiteral("80D8000102")), 2);
    EXPECT_EQ(again.downloaded, 12);
}

TEST(CardDownload, FullStoreEndsTheChannelWithoutEndPacket)
{
    TRun run;
    run.board.answer = [](const QString &body) {
        if (body.mid(8, 2) != QStringLiteral("01"))
            return TFakeBoard::Default(body);
        // Every card of the packet refused with status 02.
        const int count = body.mid(10, 2).toInt(nullptr, 16);
        // The answer names its cards: step 01, the count as two upper-case hex digits ("0A" for
        // 10), then 22 digits for each card.
        QString reply = QStringLiteral("01") +
                        QStringLiteral("%1").arg(count, 2, 16, QLatin1Char('0')).toUpper();
        // Records start at character 12 and are 32 digits long. The first 20 are the plate field,
        // sent back unchanged so that the worker can match the card, followed by the status.
        for (int i = 0; i < count; ++i)
            reply += body.mid(12 + i * 32, 20) + QStringLiteral("02");
        return reply;
    };
    ASSERT_TRUE(run.Start(Plates(25)));
    ASSERT_TRUE(run.WaitSummary());
    // Start packet and first group only. The 15 cards that were not sent count as failed together
    // with the 10 refused ones, which makes 25.
    EXPECT_EQ(run.board.sent.size(), 2u);
    EXPECT_TRUE(run.summary.startsWith(
        QStringLiteral("通道 127.0.0.2 ID卡存储已满, 成功下载ID卡 0 张,失败下载ID卡 25 张")))
        << run.summary.toStdString();
    EXPECT_EQ(run.downloaded, 0);
}

TEST(CardDownload, ReplyFromAnotherBoardIsIgnored)
{
    TRun run(300);
    // Created before the start, so that it catches the line logged when the foreign answer comes
    // in.
    kqtest::TLogCapture log;
    run.board.replyFrom = QStringLiteral("127.0.0.3");
    ASSERT_TRUE(run.Start(Plates(5)));
    ASSERT_TRUE(run.WaitSummary());
    // The start packet's answer came from elsewhere: it was seen and set aside (not lost), the
    // start timed out, nothing more was sent.
    EXPECT_EQ(log.Count(QStringLiteral("通讯数据异常,不处理该数据包, Data:127.0.0.3 -- IndexIP: "
                                       "0127.0.0.2")),
              1)
        << log.Text().toStdString();
    EXPECT_EQ(run.board.sent.size(), 1u);
    // The set-aside answer must not report the board as ready either.
    EXPECT_TRUE(run.statuses.isEmpty());
    EXPECT_TRUE(run.summary.startsWith(
        QStringLiteral("通道 127.0.0.2 成功下载ID卡 0 张,失败下载ID卡 5 张")));
}

TEST(CardDownload, RepeatedStartAndEndAnswersAreIgnored)
{
    TRun run;
    // The network delivers the board's answers to the start and end packets twice.
    run.board.answer = [&](const QString &body) {
        const QString payload = TFakeBoard::Default(body);
        const QString step = body.mid(8, 2);
        if (step == QStringLiteral("00") || step == QStringLiteral("02")) {
            // Built without a sequence number, so this repeat cannot be recognised by its number.
            // It is queued while answer runs, ahead of the copy that Send queues.
            const TCardReply again{kBoard, QStringLiteral("D8"), payload};
            QTimer::singleShot(0, run.board.worker,
                               [w = run.board.worker, again]() { w->AddBusiResponse(again); });
        }
        return payload;
    };
    ASSERT_TRUE(run.Start(Plates(25)));
    ASSERT_TRUE(run.WaitSummary());
    // Had an extra answer been taken for the answer to a later packet, the number or order of the
    // packets would differ from the normal five.
    ASSERT_EQ(run.board.sent.size(), 5u);
    EXPECT_EQ(run.downloaded, 25);
    EXPECT_TRUE(run.summary.startsWith(
        QStringLiteral("通道 127.0.0.2 成功下载ID卡 25 张,失败下载ID卡 0 张")))
        << run.summary.toStdString();
}

TEST(CardDownload, ARepeatedDataAnswerIsNotTheAnswerToTheNextPacket)
{
    TRun run(300);
    kqtest::TLogCapture log;
    // The second copy of the answer to packet 1 can arrive while packet 2 is waiting. Both would
    // read "0100", so only the sequence number tells them apart.
    run.board.repeat = true;
    // Data packet 2 is lost the first time; the board keeps what it answered.
    int dataPackets = 0;
    // Holds the bodies the board really took, as a check on the worker's own count.
    QSet<QString> stored;
    QString packet2;
    run.board.answer = [&](const QString &body) {
        if (body.mid(8, 2) == QStringLiteral("01")) {
            // Sending 2 is lost. Its repeat is sending 3 and is answered, and the third group goes
            // out as sending 4.
            if (++dataPackets == 2) {
                packet2 = body;
                return QString();
            }
            stored.insert(body);
        }
        return TFakeBoard::Default(body);
    };
    ASSERT_TRUE(run.Start(Plates(30)));
    ASSERT_TRUE(run.WaitSummary());
    // Packet 2 went again and was answered; what is reported is what the board took.
    EXPECT_EQ(run.board.CountBodies(packet2), 2);
    EXPECT_TRUE(stored.contains(packet2));
    // Three different bodies of 10 cards were stored. A repeated answer taken for packet 2 would
    // have counted 10 cards the board does not have.
    EXPECT_EQ(run.downloaded, 10 * static_cast<int>(stored.size()));
    EXPECT_EQ(run.downloaded, 30);
    EXPECT_TRUE(run.summary.startsWith(
        QStringLiteral("通道 127.0.0.2 成功下载ID卡 30 张,失败下载ID卡 0 张")))
        << run.summary.toStdString();
    EXPECT_GE(log.Count(QStringLiteral("通讯数据异常,不处理该数据包, Data:0100")), 1);
}

TEST(CardDownload, SecondStartWhileRunningIsRefused)
{
    TRun run(200);
    bool released = false;
    // Data packets stay unanswered until released is set, which holds the download in the middle
    // for as long as the repeats last.
    run.board.answer = [&](const QString &body) {
        return (body.mid(8, 2) == QStringLiteral("01") && !released) ? QString()
                                                                     : TFakeBoard::Default(body);
    };
    ASSERT_TRUE(run.Start(Plates(5)));
    // Two packets mean that the start was answered and the first data packet is out, so the worker
    // is certainly busy.
    ASSERT_TRUE(kqtest::TParkSim::SpinUntil([&]() { return run.board.sent.size() >= 2; }, 10000));
    EXPECT_TRUE(run.worker.IsDownloading());
    EXPECT_FALSE(run.Start(Plates(3, 50000)));
    EXPECT_EQ(run.notices.size(), 1);
    released = true;
    ASSERT_TRUE(run.WaitSummary());
    // Still the 5 cards of the first list: the refused one has not replaced it.
    EXPECT_EQ(run.total, 5);
    EXPECT_EQ(run.downloaded, 5);

    // Once it ended, the same worker downloads again at once.
    run.summary.clear();
    run.board.sent.clear();
    ASSERT_TRUE(run.Start(Plates(3, 50000)));
    ASSERT_TRUE(run.WaitSummary());
    EXPECT_EQ(run.downloaded, 3);
    EXPECT_EQ(run.notices.size(), 1);
}

TEST(CardDownload, QueuedRepliesBeforeDirectModeAreHandledByTheWorker)
{
    TRun run;
    TSendCmdFactory::SetCardMode(QStringLiteral("1"));
    // SetTask is called here and not through Start, because Start switches direct mode on.
    ASSERT_TRUE(
        run.worker.SetTask(QStringLiteral("idcard"), QStringLiteral("all"), Plates(12), kBoard));
    run.worker.SetDirect(false); // starts, but replies go through the worker thread
    ASSERT_TRUE(run.WaitSummary());
    EXPECT_EQ(run.downloaded, 12);
    // 12 cards: start, a group of 10, a group of 2 and end.
    EXPECT_EQ(run.board.sent.size(), 4u);
}

TEST(CardDownload, GroupReplies)
{
    // Three cards; an answer entry names a card by its plate field ("A", "B", "C" stand for
    // the cards' fields, "X" for a card the group does not hold).
    const QStringList numbers = {QStringLiteral("4131FFFFFFFFFFFFFFFF"),
                                 QStringLiteral("4232FFFFFFFFFFFFFFFF"),
                                 QStringLiteral("4333FFFFFFFFFFFFFFFF")};
    // Turns a card number into the plate field as it is sent, since an answer names its cards in
    // that form.
    auto field = [](const QString &number) {
        const QByteArray n = number.toLatin1();
        return QString::fromStdString(TCommFuncUtils::EncodePlateField(
            std::string_view(n.constData(), static_cast<size_t>(n.size()))));
    };
    struct Case
    {
        QString data; // with A, B, C, X for the fields
        bool ok;
        const char *left; // the cards left, by letter
    };
    const QString all = QStringLiteral("ABC");
    const Case cases[] = {
        {QStringLiteral("0100"), true, "ABC"},
        {QStringLiteral("0103A00B00C00"), true, "ABC"},
        // A card refused for another reason than a full store: only that card is not stored.
        {QStringLiteral("0103A00B01C00"), true, "AC"},
        // The store filled up at the second card: the first is stored, the rest refused.
        {QStringLiteral("0103A00B02C02"), false, "A"},
        {QStringLiteral("0103A00B02C00"), false, "AC"},
        // A card the answer does not name is not counted as stored.
        {QStringLiteral("0102A00X00"), true, "A"},
        {QStringLiteral("0103AAAA"), true, ""}, // cut short
        {QStringLiteral("01ZZ"), true, ""},     // not hex
        {QStringLiteral("01"), true, ""},       // no status
    };
    // ParseGroupReply removes the cards that are not stored from the group, and its result is
    // false only when a card was refused because the store is full.
    for (const Case &c : cases) {
        QString data;
        for (const QChar ch : c.data.left(4))
            data += ch;
        // Letters after the status stand for fields; digits are statuses.
        for (qsizetype i = 4; i < c.data.size(); ++i) {
            const QChar ch = c.data[i];
            // In "0103A00B02C02" the letters become fields, giving A stored and B and C refused as
            // full. "0103AAAA" is just 8 characters long, so its letters stay hex digits and the
            // answer ends before the first field is complete.
            if (ch == QLatin1Char('X'))
                data += field(QStringLiteral("5839FFFFFFFFFFFFFFFF"));
            else if (all.contains(ch) && c.data.size() > 8)
                data += field(numbers[all.indexOf(ch)]);
            else
                data += ch;
        }
        // A new group for each case, because the parser changes the one it is given.
        TIDDto group;
        for (const QString &number : numbers)
            group.cards.push_back(TCardDate::FromHex(number));
        EXPECT_EQ(TIDCardSendCmd::ParseGroupReply(data, group), c.ok) << c.data.toStdString();
        QStringList left;
        for (const TCardDate &card : group.cards)
            left << QString(all[numbers.indexOf(card.CardNumber())]);
        EXPECT_EQ(left.join(QString()), QString::fromLatin1(c.left)) << c.data.toStdString();
    }
}

TEST(CardDownload, DataSourceGroupsValidCards)
{
    TIDCardSendCmdDAO dao(QStringLiteral("all"), kBoard);
    TPlateLines lines = Plates(21);
    lines.insert(3, TPlateLine::Parse(QStringLiteral("粤B1234567890--2021-05-18--2030-12-31")));
    lines.insert(5, TPlateLine::Parse(QStringLiteral("00123--2021-05-18--2030-12-31")));
    lines.insert(7, TPlateLine::Parse(QStringLiteral("😀1--2021-05-18--2030-12-31"))); // no GBK
    lines << TPlateLine::Parse(QStringLiteral("京A1--bad--2030-12-31"));
    lines << TPlateLine::Parse(QStringLiteral("京A 12 345--2021-01-01--2030-12-31")); // blanks go
    // The 21 plates and the two 京 cards remain, 23 in all; the three inserted ones are dropped.
    // The groups hold 10, 10 and 3 cards.
    const TChannelList channels = dao.GetBusinessItems(lines);
    ASSERT_EQ(channels.size(), 1u);
    const TComIDList &ch = *channels[0];
    EXPECT_EQ(ch.key, QStringLiteral("0127.0.0.2"));
    EXPECT_EQ(ch.cardCount, 23);
    ASSERT_EQ(ch.GroupCount(), 3u);
    EXPECT_EQ(ch.Group(0).cards.size(), 10u);
    EXPECT_EQ(ch.Group(2).cards.size(), 3u);
    // The last group starts with the 21st plate, so 京A1 with the unreadable date is at index 1.
    const TCardDate bad = ch.Group(2).cards[1];
    EXPECT_EQ(bad.StartDate(), QDate::currentDate()); // a date that does not convert is today
    // BEA9 is 京 in GBK, then "A12345" without its blanks, then two FF bytes up to 10.
    EXPECT_EQ(ch.Group(2).cards[2].CardNumber(), QStringLiteral("BEA9413132333435FFFF"));
    EXPECT_TRUE(dao.GetBusinessItems({}).empty());
}

TEST(CardDownload, DataSourceLeavesOutCardsItsFieldsCannotHold)
{
    // Plates are checked upper-cased, as they are sent; start dates outside 2000 to 2099 would
    // reach the board changed or as three hex digits; end dates beyond are capped.
    TIDCardSendCmdDAO dao(QStringLiteral("all"), kBoard);
    const TPlateLines lines = ParsePlateLines({
        QStringLiteral("粤B1--2021-05-18--2030-12-31"),
        QStringLiteral("粤Bü2--2021-05-18--2030-12-31"), // Ü is not GBK
        QStringLiteral("粤B3--2300-05-18--2030-12-31"),
        QStringLiteral("粤B4--1999-05-18--2030-12-31"),
        QStringLiteral("粤B5--2021-05-18--1999-12-31"),
        QStringLiteral("粤b6--2021-05-18--2300-01-01"),
    });
    const TChannelList channels = dao.GetBusinessItems(lines);
    ASSERT_EQ(channels.size(), 1u);
    // Left are 粤B1 and 粤b6. The others fall out by the character Ü, a start in 2300, a start in
    // 1999 and an end in 1999.
    ASSERT_EQ(channels[0]->cardCount, 2);
    const auto cards = channels[0]->Group(0).cards;
    EXPECT_EQ(cards[1].CardNumber(), QStringLiteral("D4C14236FFFFFFFFFFFF")); // 粤B6
    // The limit moves with today's date, so the expected year is worked out and not written down.
    EXPECT_EQ(cards[1].EndDate().year(), QDate::currentDate().year() + 15);
}

TEST(CardDownload, CardRecordKeepsWhatTheDateFieldHolds)
{
    // A card keeps its number and dates in 14 bytes: every date the field holds comes back as it
    // went in, and a card the field cannot hold is not made.
    struct Case
    {
        std::string gbk;
        QDate start;
        QDate end;
        bool made;
    };
    // The GBK text is split into two literals because a hex escape takes every hex digit that
    // follows: written together, "\xC1B12345" would be read as one number. The 1899 date is
    // accepted although it is outside 2000 to 2099.
    const Case cases[] = {
        {"A1", QDate(2000, 1, 1), QDate(2099, 12, 31), true},
        {"\xD4\xC1" "B12345", QDate(2021, 5, 18), QDate(2030, 12, 31), true},
        {"0123456789", QDate(2024, 2, 29), QDate(2024, 3, 1), true},       // 10 bytes
        {"A1", QDate(1899, 12, 30), QDate(1899, 12, 30), true},            // the zero date
        {"01234567890", QDate(2021, 1, 1), QDate(2022, 1, 1), false},      // 11 bytes
        {"A1", QDate(1999, 12, 31), QDate(2022, 1, 1), false},
        {"A1", QDate(2021, 1, 1), QDate(2100, 1, 1), false},
        {"A1", QDate(), QDate(2022, 1, 1), false},
    };
    // A number may take 10 of the bytes, which leaves 4 for both dates.
    static_assert(sizeof(TCardDate) == 14);
    for (const Case &c : cases) {
        const std::optional<TCardDate> card = TCardDate::Make(c.gbk, c.start, c.end);
        ASSERT_EQ(card.has_value(), c.made) << c.gbk;
        if (!card)
            continue;
        EXPECT_EQ(card->StartDate(), c.start) << c.gbk;
        EXPECT_EQ(card->EndDate(), c.end) << c.gbk;
        // The number comes back padded, so the expected text is padded in the same way.
        EXPECT_EQ(card->CardNumber(),
                  QString::fromStdString(TCommFuncUtils::BytesToHexPadded(c.gbk)))
            << c.gbk;
        EXPECT_EQ(TCardDate::FromHex(card->CardNumber()).CardNumber(), card->CardNumber());
    }
}

TEST(CardDownload, ChannelHandsOutItsCardsInGroupsOnce)
{
    TIDCardSendCmdDAO dao(QStringLiteral("all"), kBoard);
    const TChannelList channels = dao.GetBusinessItems(Plates(23));
    ASSERT_EQ(channels.size(), 1u);
    TComIDList &ch = *channels[0];
    QStringList sent;
    std::vector<size_t> sizes;
    // TakeGroup hands the group over and takes it from the channel; a null pointer ends the loop.
    while (auto group = ch.TakeGroup()) {
        EXPECT_EQ(group->kind, 2);
        EXPECT_EQ(group->gate, 1);
        EXPECT_EQ(group->parameter, QStringLiteral("all"));
        sizes.push_back(group->cards.size());
        for (const TCardDate &card : group->cards)
            sent << card.CardNumber();
    }
    EXPECT_EQ(sizes, (std::vector<size_t>{10, 10, 3}));
    EXPECT_EQ(sent.size(), 23);
    EXPECT_EQ(QSet<QString>(sent.cbegin(), sent.cend()).size(), 23); // each card once
    // Nothing is left in the channel, and asking again gives null once more.
    EXPECT_EQ(ch.GroupCount(), 0u);
    EXPECT_EQ(ch.TakeGroup(), nullptr);
}

} // namespace
