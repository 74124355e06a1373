#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// Base of the program's worker threads (log writer, camera connection monitors, card
// download worker): one overridable work step run in a loop, a pause after each step, an
// optional hold, and an orderly stop.
//
// Life cycle: the owner (or the most-derived constructor) calls Start(), which runs
// BeforeRun() on the calling thread and then starts the loop. The most-derived destructor (or
// the owner) calls Stop(), which asks the loop to end, waits for it and then runs AfterRun().
// Stop() must run before the derived object's members go away, because the loop calls the
// derived DoWork(); the base destructor only joins as a last resort.
//
// The pause after a step lasts the interval rounded down to whole 20 ms slices, at least one
// slice (0 to 39 ms -> 20 ms, 50 ms -> 40 ms). The loop waits on a condition variable, so
// Stop(), Wake() and releasing the hold take effect at once, never after a fixed sleep. A
// running DoWork() is not interrupted.
//
// Errors: an exception thrown by DoWork() never leaves the thread. It is logged as
// "TThreadBase.Execute Exception: " + message and the loop goes on after the pause.
//
// Threading: Start, Stop, Wake, SetHold and RequestStop may be called from any thread except
// that Stop() must not be called from the worker itself.
class TThreadBase
{
public:
    // Length of one pause slice; a stop request is honoured within it at the latest.
    static constexpr std::chrono::milliseconds kSlice{20};

    explicit TThreadBase(bool hold = false);
    virtual ~TThreadBase();

    TThreadBase(const TThreadBase &) = delete;
    TThreadBase &operator=(const TThreadBase &) = delete;

    // BeforeRun() here, then the loop on a new thread. Only the first call does anything.
    void Start();
    // Asks the loop to end, clears the hold, waits for the loop to end, then AfterRun().
    // Safe to call more than once.
    void Stop();
    // Asks the loop to end without waiting.
    void RequestStop();
    // Ends the current pause at once; when the worker is inside DoWork() the next pause is
    // skipped, so no wake-up is lost.
    void Wake();
    // While the hold is set the loop waits before each step.
    void SetHold(bool hold);

    bool StopRequested() const;
    bool IsRunning() const;

    // The pause that follows a step for a given interval in milliseconds.
    static std::chrono::milliseconds PauseFor(int intervalMs);

protected:
    // Prepares the thread's own objects; runs on the thread calling Start().
    virtual void BeforeRun() {}
    // One step of work; runs on the worker thread.
    virtual void DoWork() = 0;
    // Releases what BeforeRun() made; runs on the thread calling Stop(), after the loop ended.
    virtual void AfterRun() {}

    void SetInterval(int intervalMs);
    int Interval() const;
    // When set, the pause after a step lasts until Wake() or Stop() instead of the interval,
    // so an idle worker does not wake up at all.
    void SetPauseUntilWoken(bool untilWoken);

    // For use inside DoWork(): waits up to `duration` or until Wake() or a stop request.
    // Returns false when a stop was requested.
    bool WaitFor(std::chrono::milliseconds duration);

private:
    void Run();
    // Waits for the pause after a step; returns false when the loop must end.
    bool Pause();

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stop = false;
    bool m_hold = false;
    bool m_wake = false;
    bool m_untilWoken = false;
    bool m_started = false;
    bool m_afterRunDone = false;
    bool m_running = false;
    int m_interval = 0;
    std::thread m_thread;
};
