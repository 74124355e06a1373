/*
 * Keeps the relays in one process-wide list, so the raw pointers from Make stay valid until
 * ReleaseAll clears it; Detach empties a relay but does not free it.
 */
#include "camdemo/TCallbackRelay.h"

#include <QtGlobal>

#include <list>
#include <memory>

namespace {

std::mutex listLock;
std::list<std::unique_ptr<TCallbackRelay>> &Relays()
{
    static std::list<std::unique_ptr<TCallbackRelay>> relays;
    return relays;
}

} // namespace

TCallbackRelay *TCallbackRelay::Make(QObject *target)
{
    std::lock_guard lock(listLock);
    Relays().push_back(std::unique_ptr<TCallbackRelay>(new TCallbackRelay(target)));
    return Relays().back().get();
}

void TCallbackRelay::ReleaseAll()
{
    std::lock_guard lock(listLock);
    Relays().clear();
}

void TCallbackRelay::WarnDropped(uint64_t dropped)
{
    qWarning("camdemo: plates come faster than the window shows them: %llu older plates not shown",
             static_cast<unsigned long long>(dropped));
}

void TCallbackRelay::Detach()
{
    // Post holds this lock while it queues, so once Detach has returned, nothing more is queued
    // for the old target.
    std::lock_guard lock(m_lock);
    m_target = nullptr;
}

bool TCallbackRelay::Attached() const
{
    std::lock_guard lock(m_lock);
    return m_target != nullptr;
}
