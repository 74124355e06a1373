#pragma once

#include <QMetaType>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

// One result of the camera SDK's device search, as the main window lists it: the camera's
// address, its two ports and its two identity words. A value that crosses from the SDK's
// search thread to the GUI thread by a queued signal.
struct TCameraSearchRecord final
{
    QString ipAddress;        // dotted decimal, a valid IPv4 address
    quint16 port = 0;         // first port of the result (never 0)
    quint16 secondPort = 0;
    quint32 identityLow = 0;
    quint32 identityHigh = 0;

    // Builds a record from what the SDK hands its search callback: the address as text of at
    // most `ipCapacity` bytes (read no further, zero-terminated or not). Nothing for a missing
    // address, one that is not strict dotted decimal, 0.0.0.0/8, multicast, 240.0.0.0/4 or the
    // broadcast, or a first port of 0 (the SDK's "ignore this result"); each logged as
    // "camera search: not a device address, answer dropped: " + the text (escaped) + ":port".
    static std::optional<TCameraSearchRecord> FromSdk(const char *ip, std::size_t ipCapacity,
                                                      quint16 port, quint16 secondPort,
                                                      quint32 identityLow, quint32 identityHigh);
};

Q_DECLARE_METATYPE(TCameraSearchRecord)
