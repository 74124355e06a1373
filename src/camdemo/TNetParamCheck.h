#pragma once

#include <QString>

// Checks the network dialog's address, mask and gateway before anything reaches the camera:
// dotted IPv4 texts, a mask of contiguous ones, an address and gateway that are ordinary hosts
// of the mask's subnet (not the subnet's own or broadcast address, not 0.x, 127.x, multicast).
// Empty result = fine; otherwise the message to show.
class TNetParamCheck final
{
public:
    static QString Check(const QString &ip, const QString &mask, const QString &gateway);
    static QString ConfirmQuestion(const QString &oldIp, const QString &ip);
};
