// How long the main window's event loop is held up while 200 simulated boards answer "查找":
// the longest gap between ticks of a 1 ms timer on the GUI thread during the search window
// (3 s), and the time until all 200 rows are listed; five searches, medians. The idle gap of the
// same timer before any search is printed as the floor.
//
// Runs ledconf's main window in-process against `parksim --boards 200` inside a private
// network namespace of its own (root needed; nothing leaves the machine).
//   bench_LedconfSearchStall [RUNS]
#include "TBenchLoop.h"
#include "TStallMonitor.h"
#include "main/TfrmMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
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
        std::system("ip link set lo up && ip link set lo multicast on && "
                    "ip route replace 224.0.0.0/4 dev lo") != 0) {
        std::fputs("bench_LedconfSearchStall: needs a private network namespace (run as root)\n",
                   stderr);
        return 77;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QProcess sim;
    sim.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/parksim"));
    sim.setArguments({QStringLiteral("--boards"), QStringLiteral("200"), QStringLiteral("--first"),
                      QStringLiteral("127.0.1.1"), QStringLiteral("--no-stdin"),
                      QStringLiteral("--exit-with-parent")});
    sim.start();
    if (!sim.waitForReadyRead(15000) || !sim.readLine().startsWith("ready")) {
        std::fputs("bench_LedconfSearchStall: parksim did not start\n", stderr);
        return 1;
    }

    TfrmMain frm;
    frm.SetMessageSink([](const QString &m) { std::fprintf(stderr, "message: %s\n", qPrintable(m)); });
    frm.show();
    TStallMonitor monitor;
    Spin([] { return false; }, 1000);
    const double idle = monitor.WorstMs();

    std::vector<double> stalls, listed;
    for (int run = 0; run < runs; ++run) {
        monitor.Reset();
        QElapsedTimer t;
        t.start();
        frm.btnSearchClick();
        Spin([&] { return frm.Rows().Count() >= 200; }, 10000);
        const double allRows = static_cast<double>(t.nsecsElapsed()) / 1e6;
        // the rest of the search window, until "查找" is enabled again
        Spin([&] { return t.elapsed() > 3300; }, 5000);
        std::printf("run %d: %d rows after %.1f ms, longest GUI stall %.2f ms\n", run + 1,
                    frm.Rows().Count(), allRows, monitor.WorstMs());
        stalls.push_back(monitor.WorstMs());
        listed.push_back(allRows);
    }
    std::printf("idle floor (1 ms timer, longest gap): %.2f ms\n", idle);
    std::printf("median of %d searches by 200 boards: longest GUI stall %.2f ms (aim < 50 ms), "
                "all rows listed after %.1f ms\n",
                runs, Median(stalls), Median(listed));
    frm.close();
    sim.terminate();
    sim.waitForFinished(5000);
    return 0;
}
