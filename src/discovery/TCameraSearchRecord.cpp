/*
 * Turns one answer of the camera SDK's search into a checked record: the address text is measured
 * within its buffer, parsed strictly and written back in dotted form, while an answer that fails a
 * check is logged and dropped.
 */
#include "discovery/TCameraSearchRecord.h"

#include "infra/WriteLog.h"
#include "protocol/TDeviceAddress.h"

#include <cstring>

std::optional<TCameraSearchRecord> TCameraSearchRecord::FromSdk(const char *ip,
                                                                std::size_t ipCapacity,
                                                                quint16 port, quint16 secondPort,
                                                                quint32 identityLow,
                                                                quint32 identityHigh)
{
    if (!ip)
        return std::nullopt;
    const void *end = std::memchr(ip, 0, ipCapacity);
    const std::size_t length =
        end ? static_cast<std::size_t>(static_cast<const char *>(end) - ip) : ipCapacity;
    const std::string_view text(ip, length);
    // Strict dotted decimal (QHostAddress would also take "1", "1.2", hex), unicast. The
    // library lets a loopback address through only from a camera on this machine.
    const std::optional<uint32_t> parsed = TDeviceAddress::ParseDotted(text);
    if (port == 0 || !parsed ||
        !(TDeviceAddress::IsUnicast(*parsed) || TDeviceAddress::IsLoopback(*parsed))) {
        WriteLog(QStringLiteral("camera search: not a device address, answer dropped: ") +
                 QString::fromStdString(TDeviceAddress::Printable(text)) + QLatin1Char(':') +
                 QString::number(port));
        return std::nullopt;
    }
    TCameraSearchRecord record;
    // Written from the parsed number, so the record does not depend on the SDK's buffer after the
    // return.
    record.ipAddress = QString::fromStdString(TDeviceAddress::Dotted(*parsed));
    record.port = port;
    record.secondPort = secondPort;
    record.identityLow = identityLow;
    record.identityHigh = identityHigh;
    return record;
}
