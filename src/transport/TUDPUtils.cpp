/*
 * Converts between a record's body or frame text and its parsed fields, and supplies the
 * addresses, waits and control bytes that the UDP exchange needs around them. Building and parsing
 * share one path: the codec splits the frame text, FillFields copies the parts into the record and
 * DecodeControl derives the flags from the control byte. Most operations are static and keep
 * nothing between calls. The object itself holds just a sequence counter, which HeartbeatPackage
 * advances, and a clock, which Expired reads.
 */
#include "transport/TUDPUtils.h"

#include "protocol/TCRC.h"
#include "protocol/TFrameBuilder.h"
#include "protocol/TFrameCodec.h"
#include "protocol/TCommFuncUtils.h"
#include "protocol/THexText.h"
#include "net/TNetInterfaces.h"
#include "transport/TUDPPortUtils.h"

#include <QStringList>

#include <arpa/inet.h>
#include <netdb.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace {

// A negative result means the text is not a hexadecimal number; DecodeControl relies on that. The
// view points into the local byte array, so the array has to live until the call returns.
long long HexValue(const QString &text)
{
    const QByteArray latin = text.toLatin1();
    return THexText::Value(std::string_view(latin.constData(), static_cast<size_t>(latin.size())));
}

} // namespace

TUDPUtils::TUDPUtils(std::shared_ptr<const TClock> clock) : m_clock(std::move(clock))
{
    // A null clock is replaced by the system clock, so m_clock is never null and the time methods
    // use it without a check.
    if (!m_clock)
        m_clock = TClock::System();
}

std::uint32_t TUDPUtils::NextSequence()
{
    return m_counter.NextSequence();
}

// The body is the only input; every other frame field of the record is derived from it. Only the
// low eight bits of the sequence go into the frame, so 256 is sent as 0. The fields are read back
// from the finished text, which keeps them in step with what is sent.
void TUDPUtils::BuildFrame(TDataPackage &record, std::uint32_t sequence)
{
    const QByteArray body = record.body.toLatin1();
    const std::string frame = TFrameBuilder::FrameFromBody(
        static_cast<std::uint8_t>(sequence),
        std::string_view(body.constData(), static_cast<size_t>(body.size())));
    record.frame = QString::fromLatin1(frame.data(), static_cast<qsizetype>(frame.size()));
    // The frame starts with its head: its fields and its bytes come from the text made here.
    FillFields(record, TFrameCodec::ReadFields(frame));
    TFrameBytes bytes = TFrameCodec::ToSendBytes(frame);
    // A frame that cannot be turned into bytes leaves the record with an empty byte list, so a
    // sender can tell it from a usable one.
    record.bytes = bytes.Ok() ? std::move(bytes.bytes) : std::vector<std::uint8_t>();
}

// The stored bytes are dropped first and are not rebuilt here: after a parse the record has text
// and fields but no bytes. A text without a frame head also returns true, so the result alone does
// not prove that a frame was found.
bool TUDPUtils::ParseFrame(TDataPackage &record)
{
    const QByteArray text = record.frame.toLatin1();
    record.bytes.clear();
    const qsizetype p = text.indexOf(TProtocolConsts::FrameHead);
    if (p < 0)
        return true;
    const TFrameFields f = TFrameCodec::ReadFields(
        std::string_view(text.constData() + p, static_cast<size_t>(text.size() - p)));
    FillFields(record, f);
    return TFrameCodec::LengthOk(f);
}

void TUDPUtils::FillFields(TDataPackage &record, const TFrameFields &f)
{
    auto q = [](const std::string &s) { return QString::fromLatin1(s.data(), qsizetype(s.size())); };
    record.sequence = f.sequence;
    record.control = q(f.control);
    record.command = q(f.command);
    record.lengthField = q(f.lengthText);
    // With a bad length field the payload's limits are unknown, so the payload, checksum and body
    // members keep whatever they held before.
    if (TFrameCodec::LengthOk(f)) {
        // The length field counts bytes while the payload is text with two digits per byte: a
        // length of 3 gives a payloadLength of 6.
        record.payloadLength = static_cast<int>(2 * f.length);
        record.payload = q(f.payload);
        record.firstPayloadByte = q(f.subCommand);
        record.checksum = q(f.crcReceived);
        record.body = record.control + record.command + record.lengthField + record.payload;
    }
    DecodeControl(record);
}

// On false the three flags keep their earlier values. For "90" the value is 144 and bits is 8: 144
// >> 7 is 1, so needsAck is set; 144 >> 6 is 2, whose lowest bit is 0, so isAck is not; 144 >> 4
// is 9, whose lowest bit is 1, so controlBit4 is 1.
bool TUDPUtils::DecodeControl(TDataPackage &record)
{
    const long long value = HexValue(record.control);
    if (record.control.isEmpty() || value < 0)
        return false;
    // The text is read as binary digits, four per hex digit: its first digit is the highest
    // bit. For the usual two-digit byte that is bit 7, then bit 6; the fourth digit is bit 4.
    const int bits = static_cast<int>(record.control.size()) * 4;
    auto bit = [&](int digit) { return (value >> (bits - 1 - digit)) & 1; };
    record.needsAck = bit(0) == 1;
    record.isAck = bits > 1 && bit(1) == 1;
    record.controlBit4 = bits > 3 ? static_cast<int>(bit(3)) : 0;
    return true;
}

QString TUDPUtils::CrcOfHex(const QString &hexText)
{
    const QByteArray latin = hexText.toLatin1();
    return QString::fromLatin1(TCRC::CrcOfHex(
        std::string_view(latin.constData(), static_cast<size_t>(latin.size()))));
}

bool TUDPUtils::HexToBytes(const QString &text, std::vector<std::uint8_t> &out)
{
    out.clear();
    // Checked before the conversion to Latin-1, which cannot represent every character and would
    // hide what the text really contained.
    for (const QChar c : text)
        if (c.unicode() > 0x7F)
            return false;
    const QByteArray latin = text.toLatin1();
    TFrameBytes bytes = TFrameCodec::HexToBytes(
        std::string_view(latin.constData(), static_cast<size_t>(latin.size())), SIZE_MAX / 2);
    if (!bytes.Ok())
        return false;
    out = std::move(bytes.bytes);
    return true;
}

// The count must not be negative, because it is converted to an unsigned size, and the pointer
// must cover that many bytes.
QString TUDPUtils::BytesToHex(const std::uint8_t *bytes, int count)
{
    return QString::fromStdString(THexText::FromBytes(bytes, static_cast<size_t>(count)));
}

QString TUDPUtils::LocalAddress()
{
    return QString::fromStdString(TNetInterfaces::LocalAddress());
}

QString TUDPUtils::BroadcastAddress() { return BroadcastAddressOf(LocalAddress()); }

// Only the first number selects the class: 10 takes the first branch, 200 the second, and 172
// falls through to the last line. The parts that are kept are copied as text.
QString TUDPUtils::BroadcastAddressOf(const QString &address)
{
    const QStringList parts = address.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return {};
    bool ok = false;
    const int a = parts[0].toInt(&ok);
    if (!ok)
        return {};
    if (a <= 127)
        return parts[0] + QStringLiteral(".255.255.255");
    if (a >= 192)
        return parts[0] + QLatin1Char('.') + parts[1] + QLatin1Char('.') + parts[2] +
               QStringLiteral(".255");
    return parts[0] + QLatin1Char('.') + parts[1] + QStringLiteral(".255.255");
}

qint64 TUDPUtils::TimeBetween(int unit, int absolute, const QDateTime &a, const QDateTime &b)
{
    // The range check protects the cast below, which relies on both enumerations numbering their
    // units alike.
    if (unit < Milliseconds || unit > Years)
        return 0;
    // The calendar fields of local time, as DateDiff reads them.
    auto fields = [](const QDateTime &t) {
        // 2440588 is the Julian day of 1 January 1970, where the chrono day count starts, so
        // Julian day 2440589 becomes day 1. Working from date and time of day rather than from
        // elapsed time means a daylight saving change between the two values adds or removes no
        // hour.
        const QDateTime local = t.toLocalTime();
        return TCommFuncUtils::TDateTime(
            std::chrono::local_days(std::chrono::days(local.date().toJulianDay() - 2440588)) +
            std::chrono::milliseconds(local.time().msecsSinceStartOfDay()));
    };
    return TCommFuncUtils::CalendarDiff(static_cast<TCommFuncUtils::TTimeUnit>(unit),
                                        absolute == 1, fields(a), fields(b));
}

// The comparison is strict: a time exactly as old as the limit has not expired. The argument must
// come from the same clock's SteadyNow.
bool TUDPUtils::Expired(TClock::SteadyTime t) const
{
    return m_clock->SteadyNow() - t > std::chrono::seconds(TProtocolConsts::DuplicateMemorySeconds);
}

QString TUDPUtils::SplitPeerText(const QString &text, const QString &part,
                                 const QString &separator)
{
    if (text.trimmed().isEmpty())
        return {};
    // An empty separator would be found at position 0 and make the first part always empty, so the
    // default takes its place.
    const QString sep = separator.isEmpty() ? QStringLiteral("--") : separator;
    // Only the first separator splits: "a--b--c" gives "a" for part "0" and "b--c" for the other.
    const qsizetype at = text.indexOf(sep);
    if (at < 0)
        return text;
    if (part == QLatin1String("0"))
        return text.left(at).trimmed();
    return text.mid(at + sep.size(), 5000).trimmed();
}

// The four zeros are the length field of a body without payload; for command "FE" the result is
// "40FE0000".
QString TUDPUtils::AckBody(const TDataPackage &record)
{
    return QLatin1String(TProtocolConsts::AckControl) + record.command + QStringLiteral("0000");
}

TDataPackage TUDPUtils::HeartbeatPackage()
{
    TDataPackage record;
    record.body = QStringLiteral("00FE0000");
    BuildFrame(record, NextSequence());
    return record;
}

// The leading digit carries the flags that DecodeControl reads: 8 is binary 1000 and sets
// needsAck, 9 is binary 1001 and sets controlBit4 as well. The type fills the low digit, which is
// why it is limited to 0 to 2.
QString TUDPUtils::FlagsFor(const QString &kind, int type)
{
    if (type < 0 || type > 2)
        return {};
    if (kind == QLatin1String("0"))
        return QStringLiteral("8") + QString::number(type);
    if (kind == QLatin1String("1"))
        return QStringLiteral("9") + QString::number(type);
    return {};
}

// The limit is the same for every command; both arguments are ignored.
int TUDPUtils::MaxSends(const QString &, const QString &) { return TProtocolConsts::ResendLimit; }

// Covers the full wait after each permitted transmission, plus a margin of 200 milliseconds.
int TUDPUtils::ExchangeWait(const QString &command, const QString &firstPayloadByte)
{
    return AckWait() * MaxSends(command, firstPayloadByte) + 200;
}

// Everything but the peer address is derived again from the frame text, so the copy has no bytes.
// The parse result is ignored: a frame with a bad length field still yields a copy with the fields
// before it.
TDataPackage TUDPUtils::CopyPackage(const TDataPackage &record)
{
    TDataPackage copy;
    copy.peerAddress = record.peerAddress;
    copy.frame = record.frame;
    ParseFrame(copy);
    return copy;
}

int TUDPUtils::AllocatePort(int hint) { return TUDPPortUtils::Global().Allocate(hint); }
