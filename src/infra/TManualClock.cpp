/*
 * Keeps a wall time and a steady time that change only by call, both guarded by one mutex. Each
 * change is made under the lock, which is then released before Moved tells the callbacks
 * registered through Watch. Advance moves both times, while SetWallTime and SetLocalTime touch the
 * wall time alone.
 */
#include "infra/TManualClock.h"

#include <ctime>
#include <vector>

TManualClock::TManualClock()
    : m_wall(std::chrono::system_clock::now()), m_steady(std::chrono::steady_clock::time_point{})
{
    SetLocalTime(2021, 5, 18, 9, 3, 7, 45);
}

TClock::WallTime TManualClock::WallNow() const
{
    std::lock_guard lock(m_mutex);
    return m_wall;
}

TClock::SteadyTime TManualClock::SteadyNow() const
{
    std::lock_guard lock(m_mutex);
    return m_steady;
}

void TManualClock::SetLocalTime(int year, int month, int day, int hour, int minute, int second,
                                int millisecond)
{
    std::tm fields{};
    // tm counts years from 1900 and months from 0, so May 2021 is stored as 121 and 4.
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    // A negative value lets mktime work out from the local time zone whether daylight saving
    // applies.
    fields.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&fields);
    SetWallTime(std::chrono::system_clock::from_time_t(seconds) +
                std::chrono::milliseconds(millisecond));
}

void TManualClock::SetWallTime(WallTime time)
{
    {
        std::lock_guard lock(m_mutex);
        m_wall = time;
    }
    Moved();
}

void TManualClock::Advance(std::chrono::milliseconds step)
{
    {
        std::lock_guard lock(m_mutex);
        m_wall += step;
        m_steady += step;
    }
    Moved();
}

int TManualClock::Watch(std::function<void()> moved) const
{
    std::lock_guard lock(m_mutex);
    m_watchers.emplace(++m_lastToken, std::move(moved));
    return m_lastToken;
}

void TManualClock::Unwatch(int token) const
{
    std::lock_guard lock(m_mutex);
    m_watchers.erase(token);
}

void TManualClock::Moved() const
{
    // The callbacks are copied and run without the lock: the mutex is not recursive, so a callback
    // that reads WallNow or calls Unwatch would otherwise deadlock.
    std::vector<std::function<void()>> watchers;
    {
        std::lock_guard lock(m_mutex);
        for (const auto &[token, moved] : m_watchers)
            watchers.push_back(moved);
    }
    for (const auto &moved : watchers)
        moved();
}
