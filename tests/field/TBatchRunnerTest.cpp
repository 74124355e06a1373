/*
 * Runs TBatchRunner with made-up jobs to check that it limits how many run at once and counts the
 * results properly. The runner calls the job function with a target and a done callback, and the
 * job reports success or failure through that callback, either later or before it returns. The
 * tests connect to the runner's signals before calling Run, then process events until AllFinished
 * has delivered its counts. No network is involved.
 */
#include "field/TBatchRunner.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Timers fire only while events are processed, so waiting has to drive the event loop. The
// condition is evaluated once more at the end, so one that comes true right at the time limit
// still counts.
bool SpinUntil(const std::function<bool()> &done, int timeoutMs = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

QStringList Targets(int n)
{
    QStringList out;
    for (int i = 1; i <= n; ++i)
        out << QStringLiteral("10.0.0.%1").arg(i);
    return out;
}

struct TBoundCase
{
    int targets;
    int parallel;
};

class BatchRunnerBound : public ::testing::TestWithParam<TBoundCase> {};

// Jobs finish later (from the event loop): never more than `parallel` run at once, every
// target runs once, and the counts add up.
TEST_P(BatchRunnerBound, NeverRunsMoreThanTheBound)
{
    const TBoundCase c = GetParam();
    TBatchRunner runner;
    // ok starts at -1, which no real count can be, so ok >= 0 means that AllFinished has arrived,
    // even with 0 successes.
    int running = 0, most = 0, finished = 0, ok = -1, failed = -1;
    QStringList started;
    QObject::connect(&runner, &TBatchRunner::ItemFinished, &runner,
                     [&](const QString &, bool, const QString &) { ++finished; });
    QObject::connect(&runner, &TBatchRunner::AllFinished, &runner, [&](int good, int bad) {
        ok = good;
        failed = bad;
    });
    runner.Run(
        Targets(c.targets),
        [&](const QString &target, TBatchRunner::TDone done) {
            started << target;
            most = std::max(most, ++running);
            // Delays of 1 to 3 ms make jobs finish in another order than they started: the first
            // waits 2 ms, the second 3, the third 1. target and done are captured by value,
            // because the job function has returned by the time the timer fires.
            QTimer::singleShot(1 + started.size() % 3, &runner, [&, target, done] {
                // Has to come before done, which may start the next job at once; otherwise that
                // job would be counted on top of this one.
                --running;
                done(!target.endsWith(QLatin1String(".7")), target);
                done(true, target); // a second call is ignored
            });
        },
        c.parallel);
    ASSERT_TRUE(SpinUntil([&] { return ok >= 0; }));
    EXPECT_LE(most, c.parallel);
    // The lists are compared in order, so targets must also be started in the order given.
    EXPECT_EQ(started, Targets(c.targets));
    EXPECT_EQ(finished, c.targets);
    EXPECT_EQ(ok + failed, c.targets);
    EXPECT_EQ(failed, c.targets >= 7 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, BatchRunnerBound,
                         ::testing::Values(TBoundCase{1, 16}, TBoundCase{50, 16}, TBoundCase{50, 1},
                                           TBoundCase{7, 3}, TBoundCase{200, 16}));

TEST(BatchRunner, JobsThatFinishAtOnceStillKeepTheBound)
{
    TBatchRunner runner;
    int running = 0, most = 0, ok = -1;
    QObject::connect(&runner, &TBatchRunner::AllFinished, &runner, [&](int good, int) { ok = good; });
    runner.Run(
        Targets(40),
        [&](const QString &, TBatchRunner::TDone done) {
            most = std::max(most, ++running);
            --running;
            // Calls back into the runner while it is still inside the call that started this job.
            done(true, {});
        },
        4);
    ASSERT_TRUE(SpinUntil([&] { return ok >= 0; }));
    EXPECT_EQ(ok, 40);
    EXPECT_LE(most, 4);
}

TEST(BatchRunner, NoTargetsFinishesWithNothing)
{
    TBatchRunner runner;
    int ok = -1, failed = -1;
    QObject::connect(&runner, &TBatchRunner::AllFinished, &runner, [&](int good, int bad) {
        ok = good;
        failed = bad;
    });
    // With no targets the job must not be called, yet AllFinished still has to come, or a caller
    // would wait for ever.
    runner.Run({}, [](const QString &, TBatchRunner::TDone) { FAIL(); });
    ASSERT_TRUE(SpinUntil([&] { return ok >= 0; }));
    EXPECT_EQ(ok + failed, 0);
}

} // namespace
