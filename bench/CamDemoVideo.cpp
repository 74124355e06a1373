// camdemo's live video: two simulated cameras at 25 frames per second each, played into both
// panes of the main window, against one pane alone. Prints, per phase, the frames painted per
// second in each pane, the process's CPU (all threads: the library paints on its own) and the
// longest hold-up of the GUI thread (gap between ticks of a 1 ms timer) while each camera
// sends a plate every 200 ms; medians of RUNS runs.
//
// Runs the main window in-process on the X display ($DISPLAY; bench/camdemo_bench.sh makes a
// virtual one) against parksim cameras in a private network namespace (root needed).
// KQ_LPRSDK_PATH may name another build's libKqLPRSDK.so to time that library in the same
// window.
//   bench_CamDemoVideo [RUNS] [SECONDS]
#include "TStallMonitor.h"
#include "camdemo/TDemoMessage.h"
#include "camdemo/TFormMain.h"
#include "camdemo/TVideoPane.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <sched.h>
#include <sys/resource.h>
#include <vector>

#include <X11/Xlib.h>

namespace {

std::atomic<unsigned long> paneWindow[2];
std::atomic<long> painted[2];

// Runs the event loop for ms milliseconds, sleeping while nothing is due (a loop of
// processEvents with a time limit would spin and count its own CPU as camdemo's).
void Spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double CpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

template <typename T>
T *Child(QWidget *form, const char *name)
{
    return form->findChild<T *>(QString::fromLatin1(name));
}

// Opens a camera and waits until it is in the list of opened devices, selected (the window
// opens cameras beside its thread; a play asked for before that would play the camera
// selected before, or none).
bool Open(TFormMain &window, const char *address)
{
    auto *opened = Child<QTreeWidget>(&window, "tvOpenDevice");
    const int before = opened->topLevelItemCount();
    Child<QLineEdit>(&window, "edtDevIP")->setText(QString::fromLatin1(address));
    Child<QAbstractButton>(&window, "btnOpen")->click();
    QElapsedTimer waited;
    waited.start();
    while (opened->topLevelItemCount() == before && waited.elapsed() < 10000)
        Spin(20);
    QTreeWidgetItem *current = opened->currentItem();
    if (current && current->text(0) == QString::fromLatin1(address))
        return true;
    std::fprintf(stderr, "bench_CamDemoVideo: camera %s did not open\n", address);
    return false;
}

struct TPhase
{
    double fps[2];
    double cpuPercent;
    double stallMs;
    double cpuMsPerFrame; // the process's CPU time per frame painted, all panes together
};

TPhase Measure(int seconds, TStallMonitor &monitor)
{
    Spin(1000); // the play settles
    painted[0] = painted[1] = 0;
    const double cpu = CpuSeconds();
    QElapsedTimer wall;
    wall.start();
    monitor.Reset();
    Spin(seconds * 1000);
    const double elapsed = double(wall.nsecsElapsed()) / 1e9;
    const double used = CpuSeconds() - cpu;
    const long frames = painted[0] + painted[1];
    return {{double(painted[0]) / elapsed, double(painted[1]) / elapsed}, 100.0 * used / elapsed,
            monitor.WorstMs(), frames > 0 ? 1000.0 * used / double(frames) : 0.0};
}

} // namespace

// Counts the frames the camera library paints into each pane (its painter copies every frame
// into the window with XCopyArea), then copies them.
extern "C" int XCopyArea(Display *display, Drawable source, Drawable target, GC gc, int x, int y,
                         unsigned int width, unsigned int height, int toX, int toY)
{
    using TCopy = int (*)(Display *, Drawable, Drawable, GC, int, int, unsigned, unsigned, int, int);
    static const TCopy real = [] {
        void *symbol = ::dlsym(::dlopen("libX11.so.6", RTLD_NOW), "XCopyArea");
        TCopy function = nullptr;
        std::memcpy(&function, &symbol, sizeof function);
        return function;
    }();
    for (int p = 0; p < 2; ++p)
        if (target == paneWindow[p])
            ++painted[p];
    return real ? real(display, source, target, gc, x, y, width, height, toX, toY) : 0;
}

int main(int argc, char **argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const int seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    if (::unshare(CLONE_NEWNET) != 0
        || std::system("ip link set lo up && ip link set lo multicast on && "
                       "ip route replace 224.0.0.0/4 dev lo") != 0) {
        std::fputs("bench_CamDemoVideo: needs a private network namespace (run as root)\n", stderr);
        return 77;
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fputs("bench_CamDemoVideo: needs an X display (bench/camdemo_bench.sh makes one)\n", stderr);
        return 77;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QTemporaryDir data;
    qputenv("KQ_CAMDEMO_DATA_DIR", data.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", data.path().toUtf8());
    QApplication app(argc, argv);
    TDemoMessage::SetRecorder([](const QString &text) {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
        return false;
    });

    QProcess sim;
    sim.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/parksim"));
    sim.setArguments({QStringLiteral("--kqcam"), QStringLiteral("127.0.0.2,fps=25,every=200"),
                      QStringLiteral("--kqcam"), QStringLiteral("127.0.0.3,fps=25,every=200,plate=粤B22222"),
                      QStringLiteral("--no-stdin"), QStringLiteral("--exit-with-parent")});
    sim.start();
    if (!sim.waitForReadyRead(15000) || !sim.readLine().startsWith("ready")) {
        std::fputs("bench_CamDemoVideo: parksim did not start\n", stderr);
        return 1;
    }

    std::vector<double> idle, idleCpu, oneFps, oneCpu, oneStall, oneMs, twoFps1, twoFps2, twoCpu,
        twoStall, twoMs;
    for (int run = 0; run < runs; ++run) {
        TFormMain window;
        window.show();
        Spin(300);
        paneWindow[0] = Child<TVideoPane>(&window, "pnlVideo1")->WindowId();
        paneWindow[1] = Child<TVideoPane>(&window, "pnlVideo2")->WindowId();
        TStallMonitor monitor;
        const double idleStart = CpuSeconds();
        Spin(1000);
        idle.push_back(monitor.WorstMs()); // no camera yet: the floor of this machine
        idleCpu.push_back(100.0 * (CpuSeconds() - idleStart)); // over 1 s, the monitor included
        if (!Open(window, "127.0.0.2"))
            return 1;
        Child<QAbstractButton>(&window, "btnVideoPlay")->click(); // pane 1
        const TPhase one = Measure(seconds, monitor);

        if (!Open(window, "127.0.0.3"))
            return 1;
        emit Child<TVideoPane>(&window, "pnlVideo2")->Clicked();
        Child<QAbstractButton>(&window, "btnVideoPlay")->click(); // pane 2
        const TPhase two = Measure(seconds, monitor);
        std::printf("run %d: one pane %.1f fps, CPU %.1f %%, longest GUI stall %.2f ms | "
                    "two panes %.1f + %.1f fps, CPU %.1f %%, longest GUI stall %.2f ms\n",
                    run + 1, one.fps[0], one.cpuPercent, one.stallMs, two.fps[0], two.fps[1],
                    two.cpuPercent, two.stallMs);
        std::fflush(stdout);
        oneFps.push_back(one.fps[0]);
        oneCpu.push_back(one.cpuPercent);
        oneStall.push_back(one.stallMs);
        oneMs.push_back(one.cpuMsPerFrame);
        twoFps1.push_back(two.fps[0]);
        twoFps2.push_back(two.fps[1]);
        twoCpu.push_back(two.cpuPercent);
        twoStall.push_back(two.stallMs);
        twoMs.push_back(two.cpuMsPerFrame);
        window.close();
    }
    std::printf("idle floor (window shown, no camera; longest gap of a 1 ms timer): %.2f ms, "
                "CPU %.1f %% (the stall monitor's timer)\n",
                Median(idle), Median(idleCpu));
    std::printf("median of %d runs, %d s each, cameras at 25 fps, a plate every 200 ms per camera:\n"
                "  one pane:  %.1f frames painted/s, CPU %.1f %% of one core (%.2f ms per frame), "
                "longest GUI stall %.2f ms\n"
                "  two panes: %.1f + %.1f frames painted/s, CPU %.1f %% of one core (%.2f ms per frame), "
                "longest GUI stall %.2f ms\n",
                runs, seconds, Median(oneFps), Median(oneCpu), Median(oneMs), Median(oneStall),
                Median(twoFps1), Median(twoFps2), Median(twoCpu), Median(twoMs), Median(twoStall));
    sim.terminate();
    sim.waitForFinished(5000);
    return 0;
}
