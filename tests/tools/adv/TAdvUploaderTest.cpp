// The uploader against parksim's advertising board: files streamed with their headers and
// checked by the board's MD5, skipped and refused files, and the ends of a run that goes wrong
// (a stall, a connection cut in the middle of a file, a cancel).
#include "tools/adv/TAdvUploader.h"

#include "support/TParkSim.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using kqtest::TParkSim;

// What the uploader's signals reported in one run. The counts stay -1 until Finished arrives, so
// an unfinished run cannot pass for one that sent nothing.
struct TRun
{
    QStringList events; // "start N", "whole N", "failed N: reason", "skipped N"
    int whole = -1, notTried = -1;
    bool finished = false;
};

// Holds the simulated board, the socket connected to it and the folder of files to send. A test
// calls StartBoard, makes its files and runs Upload, then compares the signals it got with
// Uploads, the board's own record.
class TAdvUploaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        address = TParkSim::LoopbackAddress(41);
        ASSERT_TRUE(dir.isValid());
    }
    void StartBoard(const QString &faults = {})
    {
        // Replacing the simulator destroys the earlier one, which stops its process, before Start
        // runs the next on the same address. The new socket likewise drops the old connection.
        sim_ = std::make_unique<TParkSim>();
        socket_ = std::make_unique<QTcpSocket>();
        // The faults are joined straight onto the address, so the string has to bring its own
        // leading comma, as in ",stall=on".
        ASSERT_TRUE(Sim().Start({QStringLiteral("--no-group"), QStringLiteral("--adboard"),
                               address + faults}))
            << Sim().Error().toStdString();
        Socket().connectToHost(address, 12021);
        ASSERT_TRUE(TParkSim::SpinUntil(
            [&] { return Socket().state() == QAbstractSocket::ConnectedState; }, 10000));
    }
    QString MakeFile(const QString &name, qint64 size)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray block(64 * 1024, Qt::Uninitialized);
        // Each byte follows from its offset (offset 7 gives 13), so neighbouring blocks differ and
        // swapping them would change the checksum. The last write is cut to what remains: 3 MiB +
        // 17 bytes makes 48 full blocks and one of 17. Size 0 leaves an empty file.
        for (qint64 done = 0; done < size; done += block.size()) {
            for (qsizetype i = 0; i < block.size(); ++i)
                block[i] = static_cast<char>((done + i) * 13 / 7);
            file.write(block.constData(), std::min<qint64>(block.size(), size - done));
        }
        return path;
    }
    TRun Upload(QList<TAdvUploadItem> items, const std::function<void(TAdvUploader &)> &tune = {})
    {
        // Declared before the uploader and so destroyed after it: the lambdas below hold it by
        // reference.
        TRun run;
        TAdvUploader uploader;
        uploader.SetPause(50);
        // Runs after the default pause is set and before Start, so a test can override settings or
        // connect further signals.
        if (tune)
            tune(uploader);
        QObject::connect(&uploader, &TAdvUploader::FileStarted, &uploader,
                         [&](int i, const QString &) { run.events << QStringLiteral("start %1").arg(i); });
        QObject::connect(&uploader, &TAdvUploader::FileFinished, &uploader,
                         [&](int i, const QString &, bool whole, const QString &error) {
                             // The error text separates the two ways of not being whole: empty
                             // means skipped, otherwise failed. The reason itself is not kept in
                             // the event.
                             run.events << (whole ? QStringLiteral("whole %1").arg(i)
                                            : error.isEmpty()
                                                ? QStringLiteral("skipped %1").arg(i)
                                                : QStringLiteral("failed %1").arg(i));
                         });
        QObject::connect(&uploader, &TAdvUploader::Finished, &uploader, [&](int w, int n) {
            run.whole = w;
            run.notTried = n;
            run.finished = true;
        });
        // Each call hands out the next number, so the board's record shows which files took one.
        std::uint8_t sequence = 0x30;
        EXPECT_TRUE(uploader.Start(&Socket(), items, [&] { return sequence++; }));
        EXPECT_TRUE(TParkSim::SpinUntil([&] { return run.finished; }, 60000));
        return run;
    }
    QJsonArray Uploads()
    {
        // A board or key that is not there yet gives an empty array, so WaitForState predicates
        // can call this at any moment.
        return Sim().Board(address)
            .value(QStringLiteral("advertising"))
            .toObject()
            .value(QStringLiteral("uploads"))
            .toArray();
    }

    QTemporaryDir dir;
    // Both pointers are filled from the start, so Sim() and Socket() have an object to return even
    // before StartBoard.
    std::unique_ptr<TParkSim> sim_ = std::make_unique<TParkSim>();
    std::unique_ptr<QTcpSocket> socket_ = std::make_unique<QTcpSocket>();
    TParkSim &Sim() { return *sim_; }
    QTcpSocket &Socket() { return *socket_; }
    QString address;
};

// Files that cannot be sent must not end the run: the missing one is skipped, the one with an
// 83-letter name fails, and the files after them still go out.
TEST_F(TAdvUploaderTest, SeveralFilesCheckedByTheBoard)
{
    StartBoard();
    const QString big = MakeFile(QStringLiteral("广告2.f4v"), 3 * 1024 * 1024 + 17);
    const QString empty = MakeFile(QStringLiteral("empty.txt"), 0);
    const QString longName = MakeFile(QString(83, QLatin1Char('n')), 10);
    const QString small = MakeFile(QStringLiteral("a.jpg"), 5);
    const TRun run = Upload({{big, 2},
                             {dir.filePath(QStringLiteral("missing.mp4")), 4},
                             {empty, 3},
                             {longName, 4},
                             {small, 1}});
    // Indices are positions in the list passed in, so a.jpg is 4 although it is the third file to
    // arrive. Files 0, 2 and 4 make whole 3, and notTried is 0 because every item was started.
    EXPECT_EQ(run.events.join(QLatin1Char(',')),
              QStringLiteral("start 0,whole 0,start 1,skipped 1,start 2,whole 2,start 3,failed 3,"
                             "start 4,whole 4"));
    EXPECT_EQ(run.whole, 3);
    EXPECT_EQ(run.notTried, 0);

    // The board is another process, and its record can trail the uploader's Finished signal.
    ASSERT_TRUE(Sim().WaitForState([&](const QJsonArray &) { return Uploads().size() == 3; }));
    // The type is the number given with the item, as two-digit text. The sequence runs 0x30, 0x31,
    // 0x32 without a gap, so the skipped and the failed file took no number.
    const struct
    {
        const char *name;
        const char *type;
        int sequence;
        qint64 size;
    } want[] = {{"广告2.f4v", "02", 0x30, 3 * 1024 * 1024 + 17},
                {"empty.txt", "03", 0x31, 0},
                {"a.jpg", "01", 0x32, 5}};
    for (int i = 0; i < 3; ++i) {
        const QJsonObject u = Uploads().at(i).toObject();
        EXPECT_EQ(u.value(QStringLiteral("name")).toString(), QString::fromUtf8(want[i].name));
        EXPECT_EQ(u.value(QStringLiteral("type")).toString(), QLatin1String(want[i].type));
        EXPECT_EQ(u.value(QStringLiteral("sequence")).toInt(), want[i].sequence);
        EXPECT_EQ(u.value(QStringLiteral("size")).toInteger(), want[i].size);
        EXPECT_TRUE(u.value(QStringLiteral("match")).toBool());
    }
}

// A connection that goes wrong in the middle of a file ends the run: the rest would be read
// by the board as a new header.
TEST_F(TAdvUploaderTest, StallAndCutEndTheRun)
{
    // The cut case has a 30 s stall limit, leaving the lost connection to end the run first; the
    // stall case needs the limit itself and shortens it to 1 s. Both are below the 60 s that
    // Upload waits.
    const struct
    {
        const char *fault;
        int stallMs;
    } cases[] = {{",cutfile=100000", 30000}, {",stall=on", 1000}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fault);
        StartBoard(QLatin1String(c.fault));
        // Larger than what the socket buffers on both sides can hold.
        const QString big = MakeFile(QStringLiteral("big.mp4"), 48 * 1024 * 1024);
        const QString small = MakeFile(QStringLiteral("small.txt"), 3);
        const TRun run = Upload({{big, 4}, {small, 4}},
                                [&](TAdvUploader &u) { u.SetStallTimeout(c.stallMs); });
        // The small file gets no event at all, not even a start; it only shows up as the 1 in
        // notTried.
        EXPECT_EQ(run.events.join(QLatin1Char(',')), QStringLiteral("start 0,failed 0"));
        EXPECT_EQ(run.whole, 0);
        EXPECT_EQ(run.notTried, 1);
        EXPECT_NE(Socket().state(), QAbstractSocket::ConnectedState);
        Sim().Command(QStringLiteral("fault 1 clear"));
        // The board must know one incomplete upload, the big file, and nothing of the second.
        ASSERT_TRUE(Sim().WaitForState([&](const QJsonArray &) {
            return Uploads().size() == 1 &&
                   Uploads().at(0).toObject().value(QStringLiteral("complete")) == false;
        }));
        // The next pass starts its board on the same address.
        Sim().Stop();
    }
}

// With a board that stalls, the 48 MiB file is still under way when the cancel comes.
TEST_F(TAdvUploaderTest, CancelStopsAtOnce)
{
    StartBoard(QStringLiteral(",stall=on"));
    const QString big = MakeFile(QStringLiteral("big.mp4"), 48 * 1024 * 1024);
    TRun run;
    // Lives in the test rather than in the tune lambda, because the Progress handler runs long
    // after tune has returned.
    bool cancelled = false;
    run = Upload({{big, 4}, {big, 4}}, [&](TAdvUploader &u) {
        QObject::connect(&u, &TAdvUploader::Progress, &u, [&u, &cancelled](qint64 done, qint64) {
            // Waiting for done > 0 puts the cancel in the middle of a file; the flag keeps later
            // Progress signals from cancelling again.
            if (done > 0 && !cancelled) {
                cancelled = true;
                u.Cancel(QStringLiteral("断开"));
            }
        });
    });
    EXPECT_TRUE(cancelled);
    // The file under way counts as failed, not skipped, and the second is never started.
    EXPECT_EQ(run.events.join(QLatin1Char(',')), QStringLiteral("start 0,failed 0"));
    EXPECT_EQ(run.notTried, 1);
}

} // namespace
