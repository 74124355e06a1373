#pragma once

#include "discovery/TCameraSearchRecord.h"

#include <functional>

// The camera SDK's own device search, as the main window starts and stops it. The camera
// libraries' binding implements it; without one the main window lists cameras from the raw
// Ethernet search only.
//
// Start may be called again (it stops the previous search first). `found` may be called on
// any thread, also after Stop has begun; the main window hands each record to the GUI thread
// by a queued call. Stop returns when no further call of `found` will start.
class TCameraSearch
{
public:
    virtual ~TCameraSearch() = default;
    virtual void Start(std::function<void(const TCameraSearchRecord &)> found) = 0;
    virtual void Stop() = 0;
};
