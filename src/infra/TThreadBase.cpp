/*
 * Runs a derived class's DoWork on its own thread, with a pause after each step, until a stop is
 * asked for. Requests are flags guarded by m_mutex; stop, wake and hold changes also notify
 * m_changed, on which the loop waits before a step (hold) and after it (pause). Stop joins the
 * thread before it calls AfterRun, so the two never overlap.
 */
#include "infra/TThreadBase.h"

#include "infra/WriteLog.h"

#include <cassert>
#include <exception>
#include <string>

TThreadBase::TThreadBase(bool hold) : m_hold(hold) {}

TThreadBase::~TThreadBase()
{
    // The derived object is gone already; a loop still running here is our own misuse.
    assert(!m_thread.joinable() && "Stop() must be called by the most-derived destructor");
    // Where assert is compiled out the thread is still joined, because destroying a joinable
    // std::thread ends the program.
    if (m_thread.joinable()) {
        RequestStop();
        m_thread.join();
    }
}

void TThreadBase::Start()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_started)
            return;
        m_started = true;
    }
    // Called without the lock, so an override may use SetInterval and the other setters, which
    // take the same non-recursive mutex.
    BeforeRun();
    {
        std::lock_guard lock(m_mutex);
        // Set before the thread exists; set afterwards, it could overwrite the false that a
        // quickly ended Run() leaves.
        m_running = true;
    }
    m_thread = std::thread([this] { Run(); });
}

void TThreadBase::Stop()
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_started || m_afterRunDone)
            return;
        m_stop = true;
        m_hold = false;
    }
    m_changed.notify_all();
    if (m_thread.joinable()) {
        assert(m_thread.get_id() != std::this_thread::get_id());
        m_thread.join();
    }
    {
        std::lock_guard lock(m_mutex);
        // Tested again because the lock was released for the join; only the caller that sets the
        // flag goes on to AfterRun().
        if (m_afterRunDone)
            return;
        m_afterRunDone = true;
    }
    // Stop() is called from destructors, where an escaping exception would end the program.
    try {
        AfterRun();
    } catch (const std::exception &e) {
        WriteLog(std::string("TThreadBase.AfterRun Exception: ") + e.what());
    } catch (...) {
        WriteLog("TThreadBase.AfterRun Exception: unknown exception");
    }
}

void TThreadBase::RequestStop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
}

void TThreadBase::Wake()
{
    {
        std::lock_guard lock(m_mutex);
        m_wake = true;
    }
    m_changed.notify_all();
}

void TThreadBase::SetHold(bool hold)
{
    {
        std::lock_guard lock(m_mutex);
        m_hold = hold;
    }
    m_changed.notify_all();
}

bool TThreadBase::StopRequested() const
{
    std::lock_guard lock(m_mutex);
    return m_stop;
}

bool TThreadBase::IsRunning() const
{
    std::lock_guard lock(m_mutex);
    return m_running;
}

std::chrono::milliseconds TThreadBase::PauseFor(int intervalMs)
{
    // Whole division drops the remainder: 70 / 20 gives 3 slices, 60 ms. Zero and negative
    // intervals still give one slice.
    const int slices = intervalMs / static_cast<int>(kSlice.count());
    return kSlice * (slices < 1 ? 1 : slices);
}

// Doesn't notify the loop: a pause already under way keeps its old length, and the new one counts
// from the next pause.
void TThreadBase::SetInterval(int intervalMs)
{
    std::lock_guard lock(m_mutex);
    m_interval = intervalMs;
}

int TThreadBase::Interval() const
{
    std::lock_guard lock(m_mutex);
    return m_interval;
}

void TThreadBase::SetPauseUntilWoken(bool untilWoken)
{
    std::lock_guard lock(m_mutex);
    m_untilWoken = untilWoken;
}

bool TThreadBase::WaitFor(std::chrono::milliseconds duration)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, duration, [this] { return m_stop || m_wake; });
    // The wake-up is used up here, so it won't also cut short the pause after this step.
    m_wake = false;
    return !m_stop;
}

void TThreadBase::Run()
{
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_stop || !m_hold; });
            // Tested before the hold matters, so a stop ends the loop even while it is held.
            if (m_stop)
                break;
        }
        // Logging happens outside m_mutex: the log writer is a TThreadBase too and its own
        // queue wakes it through Wake().
        try {
            DoWork();
        } catch (const std::exception &e) {
            WriteLog(std::string("TThreadBase.Execute Exception: ") + e.what());
        } catch (...) {
            WriteLog("TThreadBase.Execute Exception: unknown exception");
        }
        if (!Pause())
            break;
    }
    std::lock_guard lock(m_mutex);
    m_running = false;
}

bool TThreadBase::Pause()
{
    std::unique_lock lock(m_mutex);
    const auto woken = [this] { return m_stop || m_wake; };
    if (m_untilWoken)
        m_changed.wait(lock, woken);
    else
        m_changed.wait_for(lock, PauseFor(m_interval), woken);
    // Cleared after the wait, not before it, or a Wake() made during DoWork() would be lost.
    // Several calls before this point count as one.
    m_wake = false;
    return !m_stop;
}
