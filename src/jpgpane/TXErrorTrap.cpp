/*
 * Records X errors per display connection while a trap for it exists. Xlib has one error handler
 * for the whole process, so the first trap installs Handler and the last one removes it; g_lock
 * guards the shared lists.
 */
#include "jpgpane/TXErrorTrap.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

using TErrorHandler = int (*)(Display *, XErrorEvent *);

std::mutex g_lock;
// Entry i here belongs to entry i of g_displays, so both lists must change together.
std::vector<TXErrorTrap *> g_traps;
std::vector<Display *> g_displays;
TErrorHandler g_previous = nullptr;

} // namespace

TXErrorTrap::TXErrorTrap(Display *display) : m_display(display)
{
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_traps.empty())
        g_previous = XSetErrorHandler(&TXErrorTrap::Handler);
    g_traps.push_back(this);
    g_displays.push_back(display);
}

TXErrorTrap::~TXErrorTrap()
{
    // Errors of requests still on their way must arrive while the trap is in place.
    XSync(m_display, False);
    // Taken only after XSync, which can run Handler; Handler locks the same mutex and would
    // deadlock.
    std::lock_guard<std::mutex> guard(g_lock);
    const auto at = std::find(g_traps.begin(), g_traps.end(), this);
    g_displays.erase(g_displays.begin() + (at - g_traps.begin()));
    g_traps.erase(at);
    if (g_traps.empty()) {
        const TErrorHandler current = XSetErrorHandler(g_previous);
        // The program changed the handler meanwhile: leave its choice in place.
        if (current != &TXErrorTrap::Handler)
            XSetErrorHandler(current);
        g_previous = nullptr;
    }
}

bool TXErrorTrap::Sync()
{
    XSync(m_display, False);
    return !m_failed;
}

int TXErrorTrap::Handler(Display *display, XErrorEvent *event)
{
    TErrorHandler forward = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        const auto at = std::find(g_displays.begin(), g_displays.end(), display);
        if (at != g_displays.end()) {
            g_traps[static_cast<std::size_t>(at - g_displays.begin())]->m_failed = true;
            return 0;
        }
        // Copied under the lock but called after its release, so the other handler runs without
        // g_lock held.
        forward = g_previous;
    }
    return forward ? forward(display, event) : 0;
}
