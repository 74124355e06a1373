#pragma once

#include "sdk/kqlpr/KqLPRSDK.h"

#include <QDateTime>
#include <QString>

// The vehicle record the add and edit dialogs write: id, plate, the flag words 1, enabled,
// expiry, alarm, and for a new row the plate again at +320; every other byte 0. Nothing is
// built for an empty plate or one longer than 31 GBK bytes: the message to show comes back.
class TWhiteListVehicle final
{
public:
    static QString Build(int id, const QString &plate, bool enabled, const QDateTime &expiry,
                         bool alarm, bool plateAgain, KqLPRVehicle *vehicle);
};
