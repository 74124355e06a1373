#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

// The longest gap between two turns of the calling thread's event loop: a 1 ms precise timer
// notes when it fires; a stall of the loop shows as a long gap.
struct TStallMonitor
{
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = -1;
    qint64 worst = 0;

    TStallMonitor()
    {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, &timer, [this] {
            const qint64 now = clock.nsecsElapsed();
            if (last >= 0)
                worst = std::max(worst, now - last);
            last = now;
        });
        clock.start();
        timer.start();
    }
    void Reset()
    {
        last = -1;
        worst = 0;
    }
    double WorstMs() const { return static_cast<double>(worst) / 1e6; }
};
