#pragma once

#include "infra/TClock.h"

// The real clocks of the machine.
class TSystemClock final : public TClock
{
public:
    WallTime WallNow() const override { return std::chrono::system_clock::now(); }
    SteadyTime SteadyNow() const override { return std::chrono::steady_clock::now(); }
};
