// ledctl send ... adv and ledctl upload against parksim's advertising board: what a script
// sees on stdout and in the exit status, and what the board got.
#include "support/TParkSim.h"
#include "support/TProgramRun.h"
#include "support/TestEnv.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace {

using kqtest::TParkSim;

// Decodes as UTF-8 so that literals such as 欢迎 and 广告2.f4v reach ledctl and the comparisons
// intact.
QString S(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

using kqtest::RunLedctl;
using TRun = kqtest::TProgramRun;

// Asks parksim for the board's state on each call, so call it again after a run instead of keeping
// an old object. A key that is not there comes back as an empty object, which then reads as empty
// text or 0 and fails the comparison instead of crashing.
QJsonObject Advertising(TParkSim &sim, const QString &board)
{
    return sim.Board(board)[S("advertising")].toObject();
}

// Each run is a separate ledctl process, so what one run set and a later one still finds was kept
// by the board.
TEST(LedctlAdvParkSim, SendCommandsAndReadTheReply)
{
    const QString board = TParkSim::LoopbackAddress(42);
    TParkSim sim;
    ASSERT_TRUE(sim.Start({S("--no-group"), S("--adboard"), board})) << sim.Error().toStdString();

    TRun r = RunLedctl({S("send"), S("--ip"), board, S("adv"), S("volume"), S("5")});
    EXPECT_EQ(r.rc, 0) << r.err.toStdString();
    // The frame printed first: sequence 01, control 80, command D2, length 0002, payload 02 10,
    // checksum 29B0, end AF. Level 5 travels as the byte 10. The reply follows on a line of its
    // own.
    EXPECT_TRUE(r.out.startsWith(S("AA550180D20002021029B0AF\nreceived AA5501")))
        << r.out.toStdString();
    // Matches only the body of the reply, so its checksum is not pinned here.
    EXPECT_TRUE(r.out.contains(S("00D2000102"))) << r.out.toStdString();

    r = RunLedctl({S("send"), S("--ip"), board, S("adv"), S("text"), S("2"), S("ad"), S("欢迎")});
    EXPECT_EQ(r.rc, 0) << r.err.toStdString();
    // The text command ends with "sent" where volume printed a received frame.
    EXPECT_TRUE(r.out.endsWith(S("\nsent\n"))) << r.out.toStdString();
    const QJsonObject display = Advertising(sim, board)[S("display")].toObject();
    EXPECT_EQ(display[S("line2")].toObject()[S("text")].toString(), S("欢迎"));
    // Still the level of the first run: the text command must leave the volume alone.
    EXPECT_EQ(display[S("volume")].toObject()[S("level")].toInt(), 5);

    // Bad input and an unreachable port.
    EXPECT_EQ(RunLedctl({S("send"), S("--ip"), board, S("adv"), S("volume"), S("10")}).rc, 2);
    // From here the input is good and the network fails, which is status 1, where the refused
    // volume 10 above gave 2.
    sim.Command(S("fault 1 refusecmd"));
    r = RunLedctl({S("send"), S("--ip"), board, S("adv"), S("idle")});
    EXPECT_EQ(r.rc, 1);
    EXPECT_TRUE(r.err.contains(S("cannot connect"))) << r.err.toStdString();
}

// Covers the three results of an upload run: all files sent (0), a transfer that broke (1) and
// arguments refused (2).
TEST(LedctlAdvParkSim, UploadSaysWhatWasSentWhole)
{
    const QString board = TParkSim::LoopbackAddress(43);
    TParkSim sim;
    ASSERT_TRUE(sim.Start({S("--no-group"), S("--adboard"), board})) << sim.Error().toStdString();
    QTemporaryDir dir;
    const QString a = dir.filePath(S("广告2.f4v")), b = dir.filePath(S("b.txt"));
    for (const auto &[path, size] : {std::pair{a, 300000}, std::pair{b, 7}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The file is closed, and so flushed, at the end of each pass, before ledctl opens it.
        f.write(QByteArray(size, 'x'));
    }

    TRun r = RunLedctl({S("upload"), S("--ip"), board, S("--type"), S("2"), S("--pause"), S("0"),
                        a, b});
    EXPECT_EQ(r.rc, 0) << r.err.toStdString();
    // Compares the whole output: one line per file, in argument order, with the path as it was
    // given.
    EXPECT_EQ(r.out, a + S(": sent 300000 bytes\n") + b + S(": sent 7 bytes\n"));
    // The uploads are polled for because the state shown by parksim is read separately from
    // ledctl's own exit.
    ASSERT_TRUE(sim.WaitForState(
        [&](const QJsonArray &) { return Advertising(sim, board)[S("uploads")].toArray().size() == 2; }));
    for (const QJsonValue &u : Advertising(sim, board)[S("uploads")].toArray()) {
        EXPECT_TRUE(u[S("match")].toBool());
        EXPECT_EQ(u[S("type")].toString(), S("02"));
    }

    // Cut in the middle of the first file (larger than what the socket buffers hold, so the
    // cut comes before the last byte is written): neither counts as sent, exit status 1.
    const QString big = dir.filePath(S("big.mp4"));
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Resizing gives 64 MiB (67,108,864 bytes) that read as zeros, without the test writing
        // them.
        f.resize(64 << 20);
    }
    sim.Command(S("fault 1 cutfile 1000"));
    r = RunLedctl({S("upload"), S("--ip"), board, big, b});
    EXPECT_EQ(r.rc, 1);
    EXPECT_TRUE(r.out.startsWith(big + S(": not sent: "))) << r.out.toStdString();
    // The second file is reported too, so a script finds a line for every path even when the first
    // one ended the run.
    EXPECT_TRUE(r.out.endsWith(b + S(": not sent: the upload stopped\n"))) << r.out.toStdString();

    EXPECT_EQ(RunLedctl({S("upload"), S("--ip"), board, dir.filePath(S("none"))}).rc, 2);
    // File a exists, so the type 5 alone is what gets refused.
    EXPECT_EQ(RunLedctl({S("upload"), S("--ip"), board, S("--type"), S("5"), a}).rc, 2);
}

TEST(LedctlAdvParkSim, SendTakesTheTcpOptionsInTheUsageLinesOrder)
{
    const QString board = TParkSim::LoopbackAddress(44);
    TParkSim sim;
    ASSERT_TRUE(sim.Start({S("--no-group"), S("--adboard"), board})) << sim.Error().toStdString();
    // The options must work before "adv", in both places around --port, and also after "adv".
    const QStringList accepted[] = {
        {S("send"), S("--ip"), board, S("--wait"), S("100"), S("adv"), S("idle")},
        {S("send"), S("--ip"), board, S("--port"), S("5000"), S("adv"), S("idle")},
        {S("send"), S("--ip"), board, S("--port"), S("5000"), S("--wait"), S("100"), S("adv"),
         S("idle")},
        {S("send"), S("--ip"), board, S("adv"), S("--wait"), S("100"), S("idle")},
    };
    for (const QStringList &args : accepted) {
        const TRun r = RunLedctl(args);
        EXPECT_EQ(r.rc, 0) << args.join(u' ').toStdString() << ": " << r.err.toStdString();
        EXPECT_TRUE(r.out.endsWith(S("\nsent\n"))) << r.out.toStdString();
    }
    // The port given before "adv" is the one used.
    sim.Command(S("fault 1 refusecmd"));
    TRun r = RunLedctl({S("send"), S("--ip"), board, S("--port"), S("5000"), S("adv"), S("idle")});
    EXPECT_EQ(r.rc, 1);
    EXPECT_TRUE(r.err.contains(S(":5000: "))) << r.err.toStdString();
    r = RunLedctl({S("send"), S("--ip"), board, S("--bogus"), S("1"), S("adv"), S("idle")});
    // An unknown option is an input error, so 2 and not the 1 of a failed connection.
    EXPECT_EQ(r.rc, 2);
    EXPECT_TRUE(r.err.contains(S("unknown option --bogus"))) << r.err.toStdString();
}

// "sent" only for a file the board confirmed: it closed the connection in order after the last
// byte (and our end of stream); everything else is "not sent", status 1.
TEST(LedctlAdvParkSim, UploadIsSentOnlyWhenTheBoardConfirmedIt)
{
    const QString board = TParkSim::LoopbackAddress(45);
    TParkSim sim;
    ASSERT_TRUE(sim.Start({S("--no-group"), S("--adboard"), board})) << sim.Error().toStdString();
    QTemporaryDir dir;
    auto make = [&](const QString &name, qint64 size) {
        const QString path = dir.filePath(name);
        QFile f(path);
        // EXPECT and not ASSERT: ASSERT returns without a value, which does not compile in a
        // lambda that returns the path.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray block(64 * 1024, 'v');
        // Writes in 64 KiB blocks with a shorter last one: 300,000 bytes are four blocks (262,144)
        // and then 37,856.
        for (qint64 done = 0; done < size; done += block.size())
            f.write(block.constData(), std::min<qint64>(block.size(), size - done));
        return path;
    };
    // Files the socket buffers on both sides hold whole: every byte leaves at once.
    const QString small = make(S("small.mp4"), 300000), medium = make(S("medium.mp4"), 1000000);
    const QString big = make(S("big.mp4"), 2 << 20);
    struct Case
    {
        // Empty means no fault is set.
        const char *fault; // parksim fault of board 1
        QString path;
        bool sent;
    };
    const Case cases[] = {
        {"", small, true},
        {"stall on", small, false},         // never reads
        {"stopfile 1128", small, false},    // reads 1,128 bytes, then nothing
        {"resetfile 500000", medium, false}, // resets after 500,000 bytes
        {"", big, true},
    };
    for (const Case &c : cases) {
        // Clears first, so that a fault left from the case before cannot decide this one; the last
        // case needs a healthy board.
        sim.Command(S("fault 1 clear"));
        // A fault that parksim does not accept would leave the board healthy and the case would
        // test nothing, hence the check for "ok".
        if (*c.fault)
            ASSERT_TRUE(sim.Command(S("fault 1 ") + S(c.fault)).startsWith(S("ok")));
        // A board that merely stops reading closes nothing, so --stall is what bounds the wait in
        // those cases.
        const TRun r = RunLedctl({S("upload"), S("--ip"), board, S("--stall"), S("1500"), c.path});
        const QString sent = c.path + S(": sent ") + QString::number(QFileInfo(c.path).size()) +
                             S(" bytes\n");
        if (c.sent) {
            EXPECT_EQ(r.rc, 0) << c.fault << r.err.toStdString();
            EXPECT_EQ(r.out, sent) << c.fault;
        } else {
            EXPECT_EQ(r.rc, 1) << c.fault << ": " << r.out.toStdString();
            // Only the start is compared, as the reason after the colon may differ from fault to
            // fault.
            EXPECT_TRUE(r.out.startsWith(c.path + S(": not sent: "))) << c.fault << ": "
                                                                      << r.out.toStdString();
        }
    }
}

// Whatever the board sends on the file connection is read and dropped: ledctl stays small.
TEST(LedctlAdvParkSim, UploadDrainsWhatTheBoardSendsOnTheFileConnection)
{
    const QString board = TParkSim::LoopbackAddress(46);
    TParkSim sim;
    // The board is set to send 400,000,000 bytes, about 390,625 KiB: if ledctl kept them, its
    // memory would go far past the limit checked at the end.
    ASSERT_TRUE(sim.Start({S("--no-group"), S("--adboard"), board + S(",floodfile=400000000")}))
        << sim.Error().toStdString();
    QTemporaryDir dir;
    QStringList paths;
    for (const char *name : {"a.txt", "b.txt"}) {
        QFile f(dir.filePath(S(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(100000, 'w'));
        paths << f.fileName();
    }
    // The pause with two files leaves time for the board's bytes to come in while the upload is
    // still under way.
    const TRun r = RunLedctl({S("upload"), S("--ip"), board, S("--pause"), S("1500"), paths[0],
                              paths[1]});
    EXPECT_EQ(r.rc, 0) << r.out.toStdString() << r.err.toStdString();
    // The largest child this test waited for: ledctl (parksim still runs).
    rusage usage{};
    // RUSAGE_CHILDREN covers only children that have ended and been waited for, over the whole
    // life of the test process; ru_maxrss is the peak of the largest one, not a sum.
    ASSERT_EQ(::getrusage(RUSAGE_CHILDREN, &usage), 0);
    // Linux gives ru_maxrss in KiB, so 100 * 1024 is 100 MiB.
    EXPECT_LT(usage.ru_maxrss, 100 * 1024) << "KiB";
}

} // namespace
