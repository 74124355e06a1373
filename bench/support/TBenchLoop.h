#pragma once

#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <vector>

// What the in-process window benchmarks share: running the event loop while they wait, and the
// median of their runs.
namespace kqbench {

// Runs the event loop until done() or timeoutMs, sleeping while nothing is due: done() is
// looked at every 5 ms by a timer (a loop of processEvents with a time limit would spin).
inline void Spin(const std::function<bool()> &done, int timeoutMs)
{
    if (done())
        return;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(5);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
}

inline double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace kqbench
