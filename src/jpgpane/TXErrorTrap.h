#pragma once

#include <X11/Xlib.h>

// Catches the X errors of one display connection of ours while it lives, so that a window
// that has gone away (or any other failing request) does not reach the program's error handler
// (Xlib's default one ends the process). Errors of other connections go on to the handler
// that was installed before.
//
// Threads: traps on different connections may live in different threads at once; the
// process-wide handler is installed while at least one trap lives and put back after the
// last one. One trap per connection at a time.
class TXErrorTrap final
{
public:
    explicit TXErrorTrap(Display *display);
    ~TXErrorTrap();
    TXErrorTrap(const TXErrorTrap &) = delete;
    TXErrorTrap &operator=(const TXErrorTrap &) = delete;

    // Waits until the server has handled every request sent so far; true when none of them
    // (since the trap was made or last cleared) failed.
    bool Sync();
    // Forgets the errors seen so far.
    void Clear() { m_failed = false; }

private:
    static int Handler(Display *display, XErrorEvent *event);

    Display *m_display;
    bool m_failed = false;
};
