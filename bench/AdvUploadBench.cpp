// Uploads to an advertising board (parksim, started here, on loopback):
//   AdvUpload/200         a 200 MB file through the advertising tool's session (MD5 pass, then
//                         the streamed header and bytes); counters: MBps over the whole upload,
//                         stream_MBps from the digest's end to the last byte, and gui_stall_ms,
//                         the longest gap between ticks of a 1 ms timer on the same thread
//   PlainTcpCopy/200      the same header and bytes written by plain blocking read/send calls
//                         to the same board (the floor)
//   LedctlUploadRss/N     `ledctl upload` of an N MB file; counter peak_rss_MB (ru_maxrss)
// Run with --benchmark_repetitions=N and read the medians.
#include "protocol/TAdvMessages.h"
#include "tools/adv/TAdvSession.h"
#include "tools/adv/TAdvUploader.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>

namespace {

// The address is shared by the whole file: parksim is told to serve the board on it, the three
// benchmarks connect to it, and it names the subfolder of the store that RemoveStored empties.
const char *kBoard = "127.0.91.2";

struct TFixture
{
    QTemporaryDir dir;
    QProcess parksim;
    QString file200;
    QString md5;
};

// Builds everything on the first call and returns the same object afterwards, so only the first
// benchmark to run pays for starting parksim, writing the file and hashing it. That work falls
// outside the timed sections. A QCoreApplication must exist by then, because the path of parksim
// comes from applicationDirPath.
TFixture *Fixture()
{
    static TFixture *fixture = [] {
        auto *f = new TFixture;
        f->parksim.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/parksim"));
        f->parksim.setArguments({QStringLiteral("--no-group"), QStringLiteral("--no-stdin"),
                                 QStringLiteral("--exit-with-parent"), QStringLiteral("--store"),
                                 f->dir.filePath(QStringLiteral("store")),
                                 QStringLiteral("--adboard"), QLatin1String(kBoard)});
        f->parksim.setStandardOutputFile(QProcess::nullDevice());
        f->parksim.start();
        f->parksim.waitForStarted();
        // waitForStarted only tells that the process runs, not that it listens yet.
        // BM_PlainTcpCopy connects once without retrying, so it relies on this pause.
        QThread::msleep(300);
        f->file200 = f->dir.filePath(QStringLiteral("upload.bin"));
        QFile out(f->file200);
        out.open(QIODevice::WriteOnly);
        QByteArray block(1 << 20, Qt::Uninitialized);
        for (int i = 0; i < 200; ++i) {
            // Stamps one byte in eight anew for each block, which makes all 200 blocks differ: at
            // j = 0, block 1 holds 31, block 2 holds 62, and block 9 holds 279 cut to a char, the
            // bit pattern of 23.
            for (qsizetype j = 0; j < block.size(); j += 8)
                block[j] = static_cast<char>(i * 31 + j);
            out.write(block);
        }
        out.close();
        QString error;
        // Hashed only after close has flushed the file. The plain copy puts this digest in its
        // header; the session is given just the path.
        f->md5 = TAdvUploader::Md5Hex(f->file200, &error);
        return f;
    }();
    return fixture;
}

// Empties the board's folder after an upload so that the large files don't pile up between runs.
// QDir::Hidden is needed because entryList otherwise leaves out names that begin with a dot.
void RemoveStored()
{
    QDir store(Fixture()->dir.filePath(QStringLiteral("store/") + QLatin1String(kBoard)));
    for (const QString &name : store.entryList(QDir::Files | QDir::Hidden))
        store.remove(name);
}

void BM_AdvUpload(benchmark::State &state)
{
    TFixture *f = Fixture();
    for (auto _ : state) {
        TAdvSession session;
        session.Connect(QLatin1String(kBoard), 5000);
        QElapsedTimer wait;
        wait.start();
        // Pumps this thread's events until the session reports its file connection open, for ten
        // seconds at most. This happens before the clock starts, so connecting isn't part of the
        // result.
        while (!session.FileOpen() && wait.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (!session.FileOpen()) {
            state.SkipWithError("parksim did not accept");
            return;
        }
        bool done = false;
        // streamStart stays at -1 until the first progress signal. lastTick starts at 0, the
        // moment the clock starts, so a hold-up before the very first tick counts as a gap too.
        qint64 streamStart = -1, longest = 0, lastTick = 0;
        QElapsedTimer clock;
        QTimer probe;
        // The timer shares the thread with the upload, so whatever blocks the thread delays the
        // next tick. Ticks at 4, 5 and 30 ms give gaps of 4, 1 and 25, and longest ends at 25.
        QObject::connect(&probe, &QTimer::timeout, &probe, [&] {
            const qint64 now = clock.elapsed();
            longest = std::max(longest, now - lastTick);
            lastTick = now;
        });
        // Only the first signal sets the mark; it's taken as the end of the digest pass and the
        // start of streaming.
        QObject::connect(&session, &TAdvSession::UploadProgress, &session, [&](qint64, qint64) {
            if (streamStart < 0)
                streamStart = clock.nsecsElapsed();
        });
        QObject::connect(&session, &TAdvSession::UploadFinished, &session, [&] { done = true; });
        // The clock must run before the timer and the upload start, since both callbacks read it.
        clock.start();
        probe.start(1);
        session.Upload({{f->file200, 4}});
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double seconds = clock.nsecsElapsed() / 1e9;
        probe.stop();
        state.SetIterationTime(seconds);
        state.counters["MBps"] = 200.0 / seconds;
        // streamStart is in nanoseconds, seconds is not. With the first progress at 0.5 s and the
        // end at 2.0 s, MBps is 100 and stream_MBps is 200 / 1.5, about 133.
        state.counters["stream_MBps"] = 200.0 / (seconds - streamStart / 1e9);
        state.counters["gui_stall_ms"] = static_cast<double>(longest);
        session.Disconnect();
        RemoveStored();
    }
}
// The argument only labels the result: the body never reads it, and the size is fixed in Fixture
// and in the 200.0 of the rates. UseManualTime makes the library report the value given to
// SetIterationTime.
BENCHMARK(BM_AdvUpload)->Arg(200)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PlainTcpCopy(benchmark::State &state)
{
    TFixture *f = Fixture();
    // The size, 200 << 20 = 209,715,200 bytes, and the digest must both match the file that
    // Fixture wrote, so a change of size there has to be repeated here.
    const auto header = TAdvMessages::UploadHeader(1, 4, "upload.bin", 200u << 20,
                                                   f->md5.toStdString());
    std::vector<char> buffer(64 * 1024);
    for (auto _ : state) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(12021);
        inet_pton(AF_INET, kBoard, &addr.sin_addr);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0) {
            state.SkipWithError("parksim did not accept");
            return;
        }
        QElapsedTimer clock;
        clock.start();
        const int file = ::open(f->file200.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
        ::send(fd, header.data(), header.size(), MSG_NOSIGNAL);
        for (ssize_t got; (got = ::read(file, buffer.data(), buffer.size())) > 0;) {
            // send may accept fewer bytes than asked. If 40,000 of 65,536 go out, the next call
            // sends the remaining 25,536 from offset 40,000.
            for (ssize_t sent = 0; sent < got;) {
                const ssize_t n = ::send(fd, buffer.data() + sent, static_cast<size_t>(got - sent),
                                         MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent += n;
            }
        }
        // Taken when the last send returns, at which point the final bytes may still be in the
        // socket buffers.
        const double seconds = clock.nsecsElapsed() / 1e9;
        ::close(file);
        ::close(fd);
        state.SetIterationTime(seconds);
        state.counters["MBps"] = 200.0 / seconds;
        QThread::msleep(500); // the board finishes storing before the next run
        RemoveStored();
    }
}
BENCHMARK(BM_PlainTcpCopy)->Arg(200)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_LedctlUploadRss(benchmark::State &state)
{
    TFixture *f = Fixture();
    const QString path = f->dir.filePath(QStringLiteral("sparse-%1.bin").arg(state.range(0)));
    {
        QFile sparse(path);
        sparse.open(QIODevice::WriteOnly);
        // Extending an empty file gives it its length without writing data, so even the 1024 MB
        // case is quick to prepare.
        sparse.resize(state.range(0) << 20);
    }
    // Both strings are built before fork, which leaves the child with nothing but system calls and
    // exec.
    const QByteArray ledctl = (QCoreApplication::applicationDirPath() + QStringLiteral("/ledctl")).toLocal8Bit();
    const QByteArray file = path.toLocal8Bit();
    for (auto _ : state) {
        const pid_t child = ::fork();
        // The child's standard output is discarded to keep it out of the benchmark's report. Exit
        // code 127 marks a failed exec and is caught by the status check below.
        if (child == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::execl(ledctl.constData(), "ledctl", "upload", "--ip", kBoard, "--pause", "0",
                    file.constData(), static_cast<char *>(nullptr));
            ::_exit(127);
        }
        int status = 0;
        // wait4 fills in the usage of this one child, whereas RUSAGE_CHILDREN would give the
        // largest peak of all children so far. Linux counts ru_maxrss in KiB, so 51,200 becomes 50
        // MB.
        rusage usage{};
        ::wait4(child, &status, 0, &usage);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("ledctl upload failed");
            return;
        }
        state.counters["peak_rss_MB"] = usage.ru_maxrss / 1024.0;
        RemoveStored();
    }
    QFile::remove(path);
}
// Two sizes, four times apart, show whether the peak grows with the file.
BENCHMARK(BM_LedctlUploadRss)->Arg(256)->Arg(1024)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
