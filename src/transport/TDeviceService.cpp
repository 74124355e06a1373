/*
 * Turns device-information replies into TDeviceInfo records. Decode takes bare payload text and
 * DecodeForward takes a checked frame; both let TDeviceReply do the decoding and pass the outcome
 * to Take. Take is where refusals are logged and where the list grows.
 */
#include "transport/TDeviceService.h"

#include "infra/WriteLog.h"

std::optional<TDeviceInfo> TDeviceService::Take(const TDeviceReplyResult &result,
                                                const QString &peer)
{
    switch (result.outcome) {
    case TDeviceReplyResult::TOutcome::Device:
        break;
    case TDeviceReplyResult::TOutcome::QueryFailed:
        WriteLog(peer + QStringLiteral(" 查询设备信息失败"));
        return std::nullopt;
    case TDeviceReplyResult::TOutcome::Malformed:
        WriteLog(QStringLiteral(" TDeviceService.GetIPAddr exception: ") +
                 QString::fromStdString(result.why));
        return std::nullopt;
    case TDeviceReplyResult::TOutcome::NotDeviceAddress:
        WriteLog(peer + QStringLiteral(": not a device address, answer dropped: ") +
                 QString::fromStdString(result.why));
        return std::nullopt;
    }
    // Nothing is compared with earlier entries, so a device that answers twice is listed twice
    // until Clear. The caller gets a copy, which later changes to the list do not touch.
    m_devices.push_back(TDeviceInfo::FromRecord(result.device));
    return m_devices.back();
}

std::optional<TDeviceInfo> TDeviceService::Decode(const QString &payload, const QString &peer)
{
    // One byte per character, so that the payload's digits keep their places.
    const QByteArray latin = payload.toLatin1();
    // The view points into latin, which therefore has to outlive this call.
    return Take(TDeviceReply::Decode(std::string_view(latin.constData(),
                                                      static_cast<std::size_t>(latin.size())),
                                     peer.toStdString()),
                peer);
}

std::optional<TDeviceInfo> TDeviceService::DecodeForward(const TDeviceFrame &frame)
{
    const TFrameFields &f = frame.frame;
    // Other frames are ordinary traffic here, so they are passed over without a log line.
    if (!f.Ok() || !TDeviceReply::IsDeviceInformation(f.command, f.subCommand))
        return std::nullopt;
    return Take(TDeviceReply::Decode(f.payload, frame.peer.toStdString()), frame.peer);
}
