/*
 * Hands out one shared machine clock, made on first use.
 */
#include "infra/TSystemClock.h"

std::shared_ptr<const TClock> TClock::System()
{
    static const std::shared_ptr<const TClock> clock = std::make_shared<TSystemClock>();
    return clock;
}
