#pragma once

#include "infra/TClock.h"

#include <map>
#include <mutex>

// A clock that moves only when told to, for tests of date changes, rolling and deadlines.
// Both times start at a fixed point and Advance moves them together; watchers are told after
// every move.
//
// Threading: all operations are safe from any thread.
class TManualClock final : public TClock
{
public:
    TManualClock();

    WallTime WallNow() const override;
    SteadyTime SteadyNow() const override;

    // Sets the wall time to a local date and time (as the log shows it); steady time is kept.
    void SetLocalTime(int year, int month, int day, int hour, int minute, int second,
                      int millisecond = 0);
    void SetWallTime(WallTime time);
    // Moves both times forward.
    void Advance(std::chrono::milliseconds step);

    int Watch(std::function<void()> moved) const override;
    void Unwatch(int token) const override;

private:
    void Moved() const;

    mutable std::mutex m_mutex;
    WallTime m_wall;
    SteadyTime m_steady;
    mutable std::map<int, std::function<void()>> m_watchers;
    mutable int m_lastToken = 0;
};
