#pragma once

#include <QObject>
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
    void Detach();
    bool Attached() const;

    // Data the owner keeps with its relay for the callbacks (the plate key of a pane, ...);
    // set before the relay is handed to the library, read-only afterwards.
    QByteArray key;
    int tag = 0;

private:
    explicit TCallbackRelay(QObject *target) : m_target(target) {}

    mutable std::mutex m_lock;
    QObject *m_target;
};
