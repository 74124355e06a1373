#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>

// What a library callback gets as its user data instead of a window: a relay that posts to
// the window while it is attached. A window detaches it before it goes (and before it
// unregisters the callback), so a callback that runs meanwhile posts nothing; the relay itself
// lives until the library is cleaned up (ReleaseAll), as a late callback may still read it.
// Post() is thread-safe.
class TCallbackRelay final
{
public:
    // A new relay to `target`, owned by the process-wide list.
    static TCallbackRelay *Make(QObject *target);
    // Frees every relay; only after the library has been cleaned up.
    static void ReleaseAll();

    // `function(target)` runs later on the target's thread, unless the target is gone by then.
    template <typename F>
    bool Post(F &&function)
    {
        std::lock_guard lock(m_lock);
        if (!m_target)
            return false;
        QObject *target = m_target;
        return QMetaObject::invokeMethod(
            target, [target, f = std::forward<F>(function)]() mutable { f(target); },
            Qt::QueuedConnection);
    }
    // Like Post, for the newest of a stream (plates): while one such post waits for the
    // target's thread, a later one takes its place and the older is dropped (counted, with a
    // warning line at the first drop and every 100th). A target that falls behind the camera
    // thus holds one waiting plate, not a backlog.
    template <typename F>
    bool PostLatest(F &&function)
    {
        std::lock_guard lock(m_lock);
        if (!m_target)
            return false;
        const bool waiting = static_cast<bool>(m_latest);
        m_latest = std::function<void(QObject *)>(std::forward<F>(function));
        if (waiting) {
            if (m_dropped++ % 100 == 0)
                WarnDropped(m_dropped);
            return true;
        }
        QObject *target = m_target;
        return QMetaObject::invokeMethod(
            target,
            [this, target] {
                std::function<void(QObject *)> latest;
                {
                    std::lock_guard guard(m_lock);
                    latest = std::move(m_latest);
                    m_latest = nullptr;
                }
                if (latest)
                    latest(target);
            },
            Qt::QueuedConnection);
    }
    // Posts of PostLatest dropped for a newer one.
    uint64_t Dropped() const
    {
        std::lock_guard lock(m_lock);
        return m_dropped;
    }
    void Detach();
    bool Attached() const;

    // Data the owner keeps with its relay for the callbacks (the plate key of a pane, ...);
    // set before the relay is handed to the library, read-only afterwards.
    QByteArray key;
    int tag = 0;

private:
    explicit TCallbackRelay(QObject *target) : m_target(target) {}
    static void WarnDropped(uint64_t dropped);

    mutable std::mutex m_lock;
    QObject *m_target;
    std::function<void(QObject *)> m_latest; // PostLatest's waiting call
    uint64_t m_dropped = 0;
};
