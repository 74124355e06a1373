// How long camdemo's window is held up while "打开" opens a camera that cannot be reached: the
// longest gap between ticks of a 1 ms timer on the window's thread from the click until the
// window has said why, and the time until it said so, for an address that never answers (the
// connect time, 3 s) and for a refused port; medians of RUNS. Beside them, the same stall
// measured around the library's open called on the window's thread itself (as a window that
// opened in its click handler would), the stall the window avoids.
//
// Runs the window in-process (offscreen) inside a private network namespace of its own (root
// needed): 10.9.0.0/24 is routed into "lo", where nothing has those addresses, so a connection
// there is never answered; nothing leaves the machine.
//   bench_CamDemoOpenStall [RUNS]
#include "TBenchLoop.h"
#include "TStallMonitor.h"
#include "camdemo/TDemoMessage.h"
#include "camdemo/TFormMain.h"
#include "camdemo/TKqApi.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sched.h>
#include <vector>

using kqbench::Median;
using kqbench::Spin;

int main(int argc, char **argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    if (::unshare(CLONE_NEWNET) != 0 ||
        std::system("ip link set lo up && ip route add 10.9.0.0/24 dev lo") != 0) {
        std::fputs("bench_CamDemoOpenStall: needs a private network namespace (run as root)\n", stderr);
        return 77;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir data;
    qputenv("KQ_CAMDEMO_DATA_DIR", data.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", data.path().toUtf8());
    QApplication app(argc, argv);
    QString said;
    TDemoMessage::SetRecorder([&said](const QString &text) {
        said = text;
        return true;
    });

    TFormMain window;
    window.show();
    TStallMonitor monitor;
    Spin([] { return false; }, 500);
    const double idle = monitor.WorstMs();

    struct TCase
    {
        const char *what;
        const char *ip;
        const char *port;
        std::vector<double> stalls, answered, inline_;
    } cases[] = {{"address that never answers", "10.9.0.2", "80", {}, {}, {}},
                 {"refused port", "127.0.0.1", "9", {}, {}, {}}};
    for (int run = 0; run < runs; ++run) {
        for (TCase &c : cases) {
            window.findChild<QLineEdit *>(QStringLiteral("edtDevIP"))->setText(QString::fromLatin1(c.ip));
            window.findChild<QLineEdit *>(QStringLiteral("edtPort"))->setText(QString::fromLatin1(c.port));
            said.clear();
            monitor.Reset();
            QElapsedTimer t;
            t.start();
            window.findChild<QPushButton *>(QStringLiteral("btnOpen"))->click();
            Spin([&] { return !window.IsOpening() && !said.isEmpty(); }, 20000);
            c.answered.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
            c.stalls.push_back(monitor.WorstMs());

            // the library's open on the window's thread, with the monitor's timer pending
            monitor.Reset();
            Spin([] { return false; }, 20);
            QTimer::singleShot(0, [&c] {
                const int handle = KQ(KqLPRClient_Open)(c.ip, std::atoi(c.port), "admin", "x");
                if (handle > 0)
                    KQ(KqLPRClient_Close)(handle);
            });
            Spin([] { return false; }, 200);
            Spin([&] { return monitor.last >= 0 && monitor.clock.nsecsElapsed() - monitor.last < 5'000'000; },
                 20000);
            c.inline_.push_back(monitor.WorstMs());
        }
    }
    std::printf("idle floor (1 ms timer, longest gap): %.2f ms\n", idle);
    for (const TCase &c : cases)
        std::printf("%s (%s:%s), median of %d: window stall %.2f ms while the window opens it "
                    "(answer after %.0f ms); %.0f ms when the library's open runs on the window's "
                    "thread\n",
                    c.what, c.ip, c.port, runs, Median(c.stalls), Median(c.answered), Median(c.inline_));
    return 0;
}
