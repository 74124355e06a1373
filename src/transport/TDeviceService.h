#pragma once

#include "transport/TDeviceFrame.h"
#include "transport/TDeviceInfo.h"

#include <QString>
#include <optional>
#include <vector>

// The device search as the tools see it: the request body that goes to the search group and
// the decoding of the device-information replies into TDeviceInfo records, kept in a list.
// The decoding is the protocol's (protocol/TDeviceReply.h), which ledctl's search shares; this
// class logs what it refused and keeps what it decoded.
//
// Owned by one thread (the one that receives the replies); not thread-safe. A reply that
// cannot be decoded is logged (WriteLog) and gives no device; nothing is thrown.
class TDeviceService final
{
public:
    // Body of the device-search request: control 8F, command FF, length 0001, payload 00.
    static QString QueryBody() { return QString::fromLatin1(TDeviceReply::QueryBody); }
    // Command code and first payload byte of a device-information reply.
    static bool IsDeviceInformation(const QString &command, const QString &firstPayloadByte)
    {
        return TDeviceReply::IsDeviceInformation(command.toLatin1().toStdString(),
                                                 firstPayloadByte.toLatin1().toStdString());
    }

    // Decodes the payload (hex text) of a device-information reply from `peer`; the device is
    // appended to the list and returned. Nothing for a reply whose status says the query
    // failed (logged as peer + " 查询设备信息失败"), nor for one too short or not hex
    // (logged as " TDeviceService.GetIPAddr exception: " + reason), nor for one that names
    // no device address (not unicast IPv4, or loopback from a peer that is not; see
    // protocol/TDeviceAddress.h) or carries port 0
    // (logged as peer + ": not a device address, answer dropped: " + address:port).
    std::optional<TDeviceInfo> Decode(const QString &payload, const QString &peer);

    // The same for a frame forward of the transport: decodes it when it is a
    // device-information reply (command FF, first payload byte 00); nothing for any other
    // frame.
    std::optional<TDeviceInfo> DecodeForward(const TDeviceFrame &frame);

    void Clear() { m_devices.clear(); }
    const std::vector<TDeviceInfo> &Devices() const { return m_devices; }

private:
    std::optional<TDeviceInfo> Take(const TDeviceReplyResult &result, const QString &peer);

    std::vector<TDeviceInfo> m_devices;
};
