#pragma once

#include <chrono>
#include <functional>
#include <memory>

// Where time comes from for logic whose timing must be tested: the log writer's dates and
// rolling, the transport's deadlines. Production code uses TSystemClock; tests use
// TManualClock and move time by hand.
//
// Threading: implementations are safe to call from any thread.
class TClock
{
public:
    using WallTime = std::chrono::system_clock::time_point;
    using SteadyTime = std::chrono::steady_clock::time_point;

    virtual ~TClock() = default;

    // Calendar time (shown as local time in logs and file names).
    virtual WallTime WallNow() const = 0;
    // Monotonic time for intervals and deadlines.
    virtual SteadyTime SteadyNow() const = 0;

    // Calls `moved` whenever the clock is moved by hand (on the thread that moves it), so that
    // code waiting for a deadline can look again; the real clock never calls it. Returns a
    // token for Unwatch (0: nothing to undo).
    virtual int Watch(std::function<void()> moved) const
    {
        (void)moved;
        return 0;
    }
    virtual void Unwatch(int token) const { (void)token; }

    // The program's real clock, shared.
    static std::shared_ptr<const TClock> System();
};
