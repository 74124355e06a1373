#include "transport/TDeviceService.h"

#include "infra/WriteLog.h"
#include "protocol/TDeviceAddress.h"
#include "protocol/THexText.h"

#include <QStringList>

#include <charconv>
#include <stdexcept>

namespace {

// Payload bytes decoded: at most 100 after the first (the reply text is cut at 200 digits).
constexpr int kMaxDigits = 200;

int HexDigit(QChar c)
{
    return c.unicode() < 0x80 ? THexText::DigitValue(static_cast<char>(c.unicode())) : -1;
}

int ByteAt(const QString &t, int index)
{
    // Two hex digits, the usual case, without a copy; anything else as QString::toInt reads it.
    const qsizetype at = qsizetype(index) * 2;
    if (at + 1 < t.size()) {
        const int high = HexDigit(t[at]);
        const int low = HexDigit(t[at + 1]);
        if (high >= 0 && low >= 0)
            return high * 16 + low;
    }
    bool ok = false;
    const int value = t.mid(index * 2, 2).toInt(&ok, 16);
    if (!ok)
        throw std::runtime_error("payload byte " + std::to_string(index + 1) + " is not hex");
    return value;
}

QString Dotted(const QString &t, int first)
{
    // Four numbers as "a.b.c.d", written by std::to_chars (QString::number goes through the
    // locale's number formatting, which was the most of a reply's decoding).
    char text[32];
    char *end = text;
    for (int i = 0; i < 4; ++i) {
        if (i > 0)
            *end++ = '.';
        end = std::to_chars(end, text + sizeof(text), ByteAt(t, first + i)).ptr;
    }
    return QString::fromLatin1(text, end - text);
}

} // namespace

std::optional<TDeviceInfo> TDeviceService::Decode(const QString &payload, const QString &peer)
{
    try {
        // t holds payload bytes 1, 2, ...: payload byte k is byte k - 1 of t.
        QString t = payload.mid(2, kMaxDigits);
        if (t.left(2) == QLatin1String("01")) {
            WriteLog(peer + QStringLiteral(" 查询设备信息失败"));
            return std::nullopt;
        }
        t = t.toUpper();
        // Type, address, mask, gateway and MAC must be there (payload bytes 2 to 20).
        if (t.size() < 20 * 2)
            throw std::runtime_error("reply too short: " + std::to_string(payload.size() / 2) +
                                     " bytes");
        TDeviceInfo info;
        ByteAt(t, 1);
        info.typeCode = t.mid(2, 2);
        info.typeName = TDeviceInfo::TypeNameOf(info.typeCode);
        info.ipAddress = Dotted(t, 2);
        info.subnetMask = Dotted(t, 6);
        info.gateway = Dotted(t, 10);
        for (int i = 14; i < 20; ++i)
            ByteAt(t, i);
        info.macAddress = t.mid(28, 12);
        if (t.size() >= 22 * 2)
            info.port = ByteAt(t, 20) * 256 + ByteAt(t, 21);
        // A device names an address it can be reached at, and a port it listens on.
        uint32_t address = 0;
        for (int i = 2; i < 6; ++i)
            address = address << 8 | static_cast<uint32_t>(ByteAt(t, i));
        const bool named = TDeviceAddress::IsDeviceAddress(
            address, TDeviceAddress::ParseDotted(peer.toStdString()));
        if (!named || (t.size() >= 22 * 2 && !TDeviceAddress::IsPort(info.port))) {
            WriteLog(peer + QStringLiteral(": not a device address, answer dropped: ") + info.ipAddress +
                     QLatin1Char(':') + QString::number(info.port));
            return std::nullopt;
        }
        const bool board =
            info.typeCode >= QLatin1String("00") && info.typeCode <= QLatin1String("03");
        if (board && t.size() >= 23 * 2) {
            ByteAt(t, 22);
            info.editionCode = t.mid(44, 2);
            info.edition = TDeviceInfo::EditionOf(info.typeCode, info.editionCode);
        }
        if (info.typeCode == QLatin1String("00") && t.size() >= 27 * 2) {
            for (int i = 23; i < 27; ++i)
                ByteAt(t, i);
            info.laneStateCode = t.mid(46, 8);
            info.laneState = TDeviceInfo::LaneStateOf(info.laneStateCode);
        }
        m_devices.push_back(info);
        return info;
    } catch (const std::exception &e) {
        WriteLog(QStringLiteral(" TDeviceService.GetIPAddr exception: ") +
                 QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

std::optional<TDeviceInfo> TDeviceService::DecodeForward(const TDeviceFrame &frame)
{
    const TFrameFields &f = frame.frame;
    if (!f.Ok() || !IsDeviceInformation(QString::fromStdString(f.command),
                                        QString::fromStdString(f.subCommand)))
        return std::nullopt;
    return Decode(QString::fromStdString(f.payload), frame.peer);
}
