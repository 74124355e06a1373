// The tool windows' cost on the GUI thread, measured in the real windows (offscreen platform)
// against a parksim board on loopback:
//
//   bench_ToolWindowsBench stall [--plates N]     (default 10000)
//     The white list window imports an N-plate list and downloads it to the board. Prints the
//     event loop's longest stall while the download runs (click to summary box): a 2 ms
//     precise timer notes every gap between its runs; the longest gap minus 2 ms is the stall.
//     Beside it the longest stretch of CPU time the GUI thread spent between two runs (on a
//     loaded machine a gap also holds time the thread waited for a processor). Also the
//     download's wall time (download_ms: from the click to the moment the summary box shows)
//     and the number of timer runs.
//
//   bench_ToolWindowsBench idle [--seconds S]     (default 10)
//     The display tool open for the board with its link up: CPU time and voluntary context
//     switches of the whole process and of the GUI thread over S seconds with the window
//     shown, then S seconds with it minimised.
//
// The board: parksim from beside this program, on 127.79.<pid>.2 (--board ADDRESS to choose),
// without a state file (the board's own bookkeeping stays out of the window's figures), its
// lines written to a file (not a pipe the window's thread would have to read).
// Run several times and take medians (bench/tools_bench.sh does).
#include "infra/TLogUtil.h"
#include "tools/display/TfrmDisplay.h"
#include "tools/whitelist/TfrmWhileList.h"
#include "transport/TFrameReceiver.h"
#include "transport/TUDPService.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

namespace {

struct TUsage
{
    double cpuMs = 0;
    long voluntary = 0;
    long guiVoluntary = 0;
};

// CPU time the calling thread has used.
qint64 ThreadCpuNs()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<qint64>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

long GuiThreadSwitches()
{
    std::ifstream status("/proc/self/task/" + std::to_string(::getpid()) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
            return std::stol(line.substr(24));
    return 0;
}

TUsage Now()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    TUsage r;
    r.cpuMs = static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 +
              static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
    r.voluntary = u.ru_nvcsw;
    r.guiVoluntary = GuiThreadSwitches();
    return r;
}

// Runs the event loop (sleeping while there is nothing to do, as the program does) until
// done() holds, looked at every 50 ms, or the timeout.
bool SpinUntil(const std::function<bool()> &done, int timeoutMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer check;
    check.setInterval(50);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    check.start();
    loop.exec();
    return done();
}

// Runs the event loop for ms milliseconds.
void Spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// parksim's lines go to a file: read from a pipe they would wake the window's thread for every
// packet the board receives (and hold the board when nobody reads them), which the program
// never pays.
QProcess *StartBoard(const QString &board, const QString &linesFile)
{
    auto *sim = new QProcess;
    sim->setProcessChannelMode(QProcess::MergedChannels);
    sim->setStandardOutputFile(linesFile);
    sim->start(QCoreApplication::applicationDirPath() + QStringLiteral("/parksim"),
               {QStringLiteral("--no-group"), QStringLiteral("--no-stdin"),
                QStringLiteral("--exit-with-parent"), QStringLiteral("--board"),
                board + QStringLiteral(",capacity=100000")});
    QByteArray out;
    QElapsedTimer waited;
    waited.start();
    while (!out.contains("ready") && waited.elapsed() < 10000 &&
           sim->state() != QProcess::NotRunning) {
        ::usleep(10000);
        QFile lines(linesFile);
        if (lines.open(QIODevice::ReadOnly))
            out = lines.readAll();
    }
    if (!out.contains("ready")) {
        std::fprintf(stderr, "parksim did not start: %s\n", out.constData());
        delete sim;
        return nullptr;
    }
    return sim;
}

// Calls back for every object that is shown (an event filter on the application).
class TShowWatch final : public QObject
{
public:
    explicit TShowWatch(std::function<void(QObject *)> shown) : m_shown(std::move(shown)) {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            m_shown(watched);
        return false;
    }

private:
    std::function<void(QObject *)> m_shown;
};

int Stall(const QString &board, int plates, QTemporaryDir &dir)
{
    const QString path = dir.filePath(QStringLiteral("plates.csv"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write("车牌号码,起始日期,截止日期\r\n");
    for (int i = 0; i < plates; ++i)
        file.write(QStringLiteral("粤B%1,2021-05-18,2030-12-31\r\n")
                       .arg(i, 5, 10, QLatin1Char('0'))
                       .toUtf8());
    file.close();

    TfrmWhileList window;
    window.SetDevice(board, 0);
    window.show();
    if (!window.ImportFile(path))
        return 1;

    QElapsedTimer gap;
    qint64 longest = 0, runs = 0, longestBusy = 0, busyMark = ThreadCpuNs();
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(2);
    QElapsedTimer sinceStart;
    QObject::connect(&probe, &QTimer::timeout, &window, [&] {
        const qint64 took = gap.nsecsElapsed();
        const qint64 cpu = ThreadCpuNs();
        const qint64 busy = cpu - busyMark;
        busyMark = cpu;
        if (took > 20'000'000 && qEnvironmentVariableIsSet("KQ_BENCH_VERBOSE"))
            std::printf("  gap %.1f ms (GUI thread busy %.1f ms) at %lld ms\n",
                        static_cast<double>(took) / 1e6, static_cast<double>(busy) / 1e6,
                        static_cast<long long>(sinceStart.elapsed()));
        longest = std::max(longest, took);
        longestBusy = std::max(longestBusy, busy);
        gap.restart();
        ++runs;
    });
    QElapsedTimer wall;
    // The download ends when the summary box shows: noted as it shows (the wait below looks
    // only every 50 ms).
    qint64 shownMs = -1;
    TShowWatch watch([&](QObject *shown) {
        auto *box = qobject_cast<QMessageBox *>(shown);
        if (shownMs < 0 && box && box->windowTitle() == QStringLiteral("提示信息"))
            shownMs = wall.elapsed();
    });
    qApp->installEventFilter(&watch);
    wall.start();
    sinceStart.start();
    gap.start();
    probe.start();
    window.DownloadPlates();
    const bool done = SpinUntil(
        [&] {
            for (QMessageBox *box : window.findChildren<QMessageBox *>())
                if (box->isVisible() && box->windowTitle() == QStringLiteral("提示信息"))
                    return true;
            return false;
        },
        600000);
    probe.stop();
    qApp->removeEventFilter(&watch);
    const double stallMs = static_cast<double>(longest) / 1e6 - 2.0;
    std::printf("stall plates=%d done=%d download_ms=%lld timer_runs=%lld longest_stall_ms=%.2f "
                "longest_busy_ms=%.2f\n",
                plates, done ? 1 : 0,
                static_cast<long long>(shownMs >= 0 ? shownMs : wall.elapsed()),
                static_cast<long long>(runs), stallMs, static_cast<double>(longestBusy) / 1e6);
    for (QMessageBox *box : window.findChildren<QMessageBox *>())
        if (box->isVisible())
            std::printf("summary: %s\n", box->text().trimmed().toUtf8().constData());
    return done ? 0 : 1;
}

int Idle(const QString &board, int seconds)
{
    TFrameReceiver owner;
    TUDPService service(&owner);
    if (!TfrmDisplay::OpenBoardSender(service, board))
        return 1;
    TfrmDisplay window(&service);
    window.SetDevice(board, 0);
    window.show();
    auto *state = window.findChild<QLabel *>(QStringLiteral("lblLinkState"));
    if (!SpinUntil([&] { return state->text() == QStringLiteral("连接状态:已连接"); }, 15000)) {
        std::fprintf(stderr, "the board did not come online\n");
        return 1;
    }
    auto measure = [&](const char *what) {
        Spin(500);
        const TUsage a = Now();
        Spin(seconds * 1000);
        const TUsage b = Now();
        std::printf("idle %s seconds=%d cpu_ms=%.1f switches=%ld switches_per_s=%.1f "
                    "gui_switches_per_s=%.1f\n",
                    what, seconds, b.cpuMs - a.cpuMs, b.voluntary - a.voluntary,
                    static_cast<double>(b.voluntary - a.voluntary) / seconds,
                    static_cast<double>(b.guiVoluntary - a.guiVoluntary) / seconds);
    };
    measure("shown");
    window.setWindowState(Qt::WindowMinimized);
    measure("minimised");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    TLogOptions options;
    options.folder = dir.filePath(QStringLiteral("log")).toStdString();
    TLogUtil log(options); // the program log runs, as in ledconf
    TLogUtil::Install(&log);

    const std::string mode = argc > 1 ? argv[1] : "";
    int plates = 10000, seconds = 10;
    QString board = QStringLiteral("127.79.%1.2").arg(::getpid() % 250);
    for (int i = 2; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--plates"))
            plates = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--seconds"))
            seconds = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--board"))
            board = QString::fromLocal8Bit(argv[i + 1]);
    }
    if (mode != "stall" && mode != "idle") {
        std::fprintf(stderr, "usage: %s stall [--plates N] | idle [--seconds S]\n", argv[0]);
        return 2;
    }
    QProcess *sim = StartBoard(board, dir.filePath(QStringLiteral("parksim.txt")));
    if (!sim)
        return 1;
    const int status = mode == "stall" ? Stall(board, plates, dir) : Idle(board, seconds);
    sim->terminate();
    sim->waitForFinished(5000);
    delete sim;
    TLogUtil::Install(nullptr);
    return status;
}
