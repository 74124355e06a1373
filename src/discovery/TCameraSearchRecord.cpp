#include "discovery/TCameraSearchRecord.h"

#include <QHostAddress>

#include <cstring>

std::optional<TCameraSearchRecord> TCameraSearchRecord::FromSdk(const char *ip,
                                                                std::size_t ipCapacity,
                                                                quint16 port, quint16 secondPort,
                                                                quint32 identityLow,
                                                                quint32 identityHigh)
{
    if (!ip || port == 0)
        return std::nullopt;
    const void *end = std::memchr(ip, 0, ipCapacity);
    const std::size_t length =
        end ? static_cast<std::size_t>(static_cast<const char *>(end) - ip) : ipCapacity;
    const QString text = QString::fromLatin1(ip, static_cast<qsizetype>(length)).trimmed();
    QHostAddress address;
    // Dotted decimal with four parts only (QHostAddress also takes "1", "1.2", hex, ...).
    if (text.count(QLatin1Char('.')) != 3 || !address.setAddress(text) ||
        address.protocol() != QAbstractSocket::IPv4Protocol)
        return std::nullopt;
    TCameraSearchRecord record;
    record.ipAddress = address.toString();
    record.port = port;
    record.secondPort = secondPort;
    record.identityLow = identityLow;
    record.identityHigh = identityHigh;
    return record;
}
