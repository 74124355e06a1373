/*
 * Exercises a worker-thread base class through a small subclass whose step is a function supplied
 * by the test. The subclass counts steps and adds a letter to a trace for the calls before, in and
 * after the loop, with one mutex guarding both. Tests wait on its condition variable for a step
 * count instead of sleeping. Tests that use an interval of an hour rely on it: a second step
 * within the time-out can then only come from a wake-up. The last test installs a log with a
 * manual clock, so that the logged text can be compared byte for byte.
 */
#include "infra/TLogUtil.h"
#include "infra/TManualClock.h"
#include "infra/TThreadBase.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {

constexpr auto kPatience = 30s; // generous: a loaded machine must never fail a test
constexpr int kHour = 3600 * 1000;

// A worker whose step is given by the test; it counts steps and remembers the order of the
// life-cycle calls.
class TTestWorker final : public TThreadBase
{
public:
    using Step = std::function<void(TTestWorker &, int call)>;

    TTestWorker(int interval, bool hold, Step step = {})
        : TThreadBase(hold), m_intervalMs(interval), m_step(std::move(step))
    {
    }
    // The loop calls the overrides and uses the members of this class, so it must end before they
    // are destroyed; a stop in the base destructor would come too late.
    ~TTestWorker() override { Stop(); }

    // The count runs from construction and is not reset, so a number already reached returns at
    // once. False means that kPatience ran out.
    bool WaitForCalls(int calls)
    {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, kPatience, [&] { return m_calls >= calls; });
    }
    int Calls()
    {
        std::lock_guard lock(m_lock);
        return m_calls;
    }
    std::string Trace()
    {
        std::lock_guard lock(m_lock);
        return m_trace;
    }
    bool Waiting(std::chrono::milliseconds d) { return WaitFor(d); }

    std::thread::id beforeRunThread;
    std::thread::id doWorkThread;

private:
    void BeforeRun() override
    {
        beforeRunThread = std::this_thread::get_id();
        SetInterval(m_intervalMs);
        std::lock_guard lock(m_lock);
        m_trace += "B";
    }
    void DoWork() override
    {
        // The number is copied so that m_step runs with the lock released. A step that blocks, as
        // in the stop test, would otherwise keep WaitForCalls and Calls waiting as well.
        int call = 0;
        {
            std::lock_guard lock(m_lock);
            call = ++m_calls;
            m_trace += "W";
            doWorkThread = std::this_thread::get_id();
        }
        m_changed.notify_all();
        if (m_step)
            m_step(*this, call);
    }
    void AfterRun() override
    {
        std::lock_guard lock(m_lock);
        // A plain "A" appears only if IsRunning() is already false here, so a test expecting "BWA"
        // checks that order too.
        m_trace += IsRunning() ? "A(running)" : "A";
    }

    int m_intervalMs;
    Step m_step;
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_calls = 0;
    std::string m_trace;
};

std::string ReadAll(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

TEST(TThreadBase, PauseIsWholeSlicesOfTwentyMillisecondsAtLeastOne)
{
    // Expected pauses are the interval cut down to a multiple of 20 and raised to 20 if less
    // remains: 50 holds two slices and gives 40, while 19 and -5 give 20.
    const struct
    {
        int interval;
        int pause;
    } cases[] = {{0, 20}, {1, 20}, {19, 20}, {39, 20}, {40, 40}, {50, 40}, {2000, 2000}, {-5, 20}};
    for (const auto &c : cases)
        EXPECT_EQ(TThreadBase::PauseFor(c.interval).count(), c.pause) << "interval " << c.interval;
}

TEST(TThreadBase, StopDuringALongPauseEndsTheLoopAtOnce)
{
    // With an interval of an hour, a stop that waited for the pause would outlast the test's
    // time-out; an event-driven stop returns as soon as the loop has seen the request.
    TTestWorker worker(kHour, false);
    worker.Start();
    ASSERT_TRUE(worker.WaitForCalls(1));
    EXPECT_TRUE(worker.IsRunning());
    worker.Stop();
    EXPECT_FALSE(worker.IsRunning());
    EXPECT_EQ(worker.Calls(), 1);
    EXPECT_EQ(worker.Trace(), "BWA");
    EXPECT_EQ(worker.beforeRunThread, std::this_thread::get_id());
    EXPECT_NE(worker.doWorkThread, std::this_thread::get_id());
    worker.Stop(); // a second stop does nothing
    EXPECT_EQ(worker.Trace(), "BWA");
}

TEST(TThreadBase, StopWaitsForTheRunningStepToFinish)
{
    std::atomic<bool> sawStop{false};
    std::atomic<bool> finished{false};
    TTestWorker worker(kHour, false, [&](TTestWorker &self, int) {
        // Waits inside the step until the stop arrives, then still finishes its work.
        while (self.Waiting(std::chrono::hours(1)))
            ;
        sawStop = self.StopRequested();
        finished = true;
    });
    worker.Start();
    ASSERT_TRUE(worker.WaitForCalls(1));
    worker.Stop();
    EXPECT_TRUE(sawStop);
    EXPECT_TRUE(finished);
    EXPECT_EQ(worker.Trace(), "BWA");
}

TEST(TThreadBase, WakeEndsThePauseAtOnce)
{
    TTestWorker worker(kHour, false);
    worker.Start();
    ASSERT_TRUE(worker.WaitForCalls(1));
    worker.Wake();
    ASSERT_TRUE(worker.WaitForCalls(2));
    worker.Wake();
    EXPECT_TRUE(worker.WaitForCalls(3));
}

TEST(TThreadBase, WakeDuringAStepIsNotLost)
{
    // The wake-up arrives while the step runs; the pause after it must not swallow it.
    TTestWorker worker(kHour, false, [](TTestWorker &self, int call) {
        if (call == 1)
            self.Wake();
    });
    worker.Start();
    EXPECT_TRUE(worker.WaitForCalls(2));
}

TEST(TThreadBase, HoldKeepsTheLoopWaitingUntilReleased)
{
    TTestWorker worker(kHour, true);
    worker.Start();
    EXPECT_EQ(worker.Calls(), 0);
    worker.SetHold(false);
    EXPECT_TRUE(worker.WaitForCalls(1));
}

TEST(TThreadBase, StopWhileHeldEndsWithoutAStep)
{
    // Interval 0 leaves no long pause to hide behind: a loop that ignored the hold could step
    // almost at once.
    TTestWorker worker(0, true);
    worker.Start();
    worker.Stop();
    EXPECT_EQ(worker.Calls(), 0);
    EXPECT_EQ(worker.Trace(), "BA");
}

TEST(TThreadBase, StopBeforeStartDoesNothing)
{
    TTestWorker worker(0, false);
    worker.Stop();
    EXPECT_EQ(worker.Trace(), "");
}

TEST(TThreadBase, ExceptionInAStepIsLoggedAndTheLoopGoesOn)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::filesystem::path folder = dir.filePath(QStringLiteral("LogRecord")).toStdString();
    auto clock = std::make_shared<TManualClock>();
    clock->SetLocalTime(2021, 5, 18, 9, 3, 7, 45);
    TLogOptions options;
    options.folder = folder;
    options.clock = clock;
    TLogUtil log(options);
    TLogUtil::Install(&log);

    // Call 1 throws a standard exception and call 2 an int, which has no text of its own and is
    // logged as unknown. Reaching call 3 proves that the loop outlived both.
    TTestWorker worker(0, false, [](TTestWorker &, int call) {
        if (call == 1)
            throw std::runtime_error("socket closed");
        if (call == 2)
            throw 7;
    });
    worker.Start();
    EXPECT_TRUE(worker.WaitForCalls(3));
    worker.Stop();
    ASSERT_TRUE(log.Flush());
    // The log is a local object, so the installed pointer is taken back before it goes out of
    // scope.
    TLogUtil::Install(nullptr);

    EXPECT_EQ(ReadAll(folder / "2021-05-18.txt"),
              "2021-05-18 09:03:07:045:  TThreadBase.Execute Exception: socket closed\r\n"
              "2021-05-18 09:03:07:045:  TThreadBase.Execute Exception: unknown exception\r\n");
}
