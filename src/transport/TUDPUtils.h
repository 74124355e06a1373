#pragma once

#include "infra/TClock.h"
#include "protocol/TFrameBuilder.h"
#include "transport/TDataPackage.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// Builds, takes apart and acknowledges frame texts for the UDP transport (through the frame
// codec of src/protocol: TFrameBuilder, TFrameCodec), with a sequence counter of its own (every
// sender and heartbeat has one object).
//
// Frame text: "AA55" + two-digit sequence + body + four-digit checksum + "AF", where the body
// is control byte + command code + four-digit length field (payload bytes) + payload.
//
// Threading: NextSequence belongs to the owner's thread; every other operation is const or
// static. Errors are results (false, empty text), never thrown.
class TUDPUtils final
{
public:
    // Time units of TimeBetween.
    enum TimeUnit { Milliseconds = 0, Seconds, Minutes, Hours, Days, Weeks, Months, Years };

    explicit TUDPUtils(std::shared_ptr<const TClock> clock = TClock::System());

    // Adds 1 to the counter, 0 after 255; returns the new value (1, 2, ..., 255, 0, 1, ...).
    std::uint32_t NextSequence();

    // Sets checksum, frame and every parsed field from the record's body.
    static void BuildFrame(TDataPackage &record, std::uint32_t sequence);
    // Fills the parsed fields from the record's frame text, relative to the first "AA55" in it
    // (nothing changes when there is none). False when the length field is not hexadecimal;
    // the fields before it are filled then.
    static bool ParseFrame(TDataPackage &record);
    // Fills the parsed fields from a frame the codec has parsed already (TFrameCodec), without
    // reading any text again: what the receive path does with every frame it takes.
    static void FillFields(TDataPackage &record, const TFrameFields &fields);
    // needsAck (bit 7), isAck (bit 6) and controlBit4 from the control byte text; false when
    // that text is empty or not hexadecimal.
    static bool DecodeControl(TDataPackage &record);

    // Checksum of the bytes a hex text denotes, four upper-case digits.
    static QString CrcOfHex(const QString &hexText);
    // False for an odd length or a pair that is not hex (out is then empty).
    static bool HexToBytes(const QString &text, std::vector<std::uint8_t> &out);
    static QString BytesToHex(const std::uint8_t *bytes, int count);

    // The first IPv4 address of an interface that is up and not loopback; else the first IPv4
    // address a lookup of the host name gives; else "127.0.0.1".
    static QString LocalAddress();
    // The classful broadcast address of LocalAddress.
    static QString BroadcastAddress();
    // The classful broadcast address of a dotted IPv4 address: first number up to 127 gives
    // a.255.255.255, 192 and above a.b.c.255, otherwise a.b.255.255. Empty for a bad address.
    static QString BroadcastAddressOf(const QString &address);

    // a - b in the unit, computed on the calendar fields of local time (seconds ignore the
    // milliseconds, minutes ignore the seconds, ...); absolute = 1 makes it non-negative.
    // Any other unit gives 0.
    static qint64 TimeBetween(int unit, int absolute, const QDateTime &a, const QDateTime &b);
    // True when more than the duplicate memory (10 s) has passed since t, by the clock's
    // monotonic time (no calendar conversion: it runs on every duplicate check).
    bool Expired(TClock::SteadyTime t) const;
    TClock::WallTime WallNow() const { return m_clock->WallNow(); }
    TClock::SteadyTime SteadyNow() const { return m_clock->SteadyNow(); }
    const std::shared_ptr<const TClock> &Clock() const { return m_clock; }

    // Part "0": the trimmed text before the first separator; any other part: the trimmed text
    // after it (at most 5000 characters). Without the separator both parts are the whole text;
    // an empty or blank text gives an empty result.
    static QString SplitPeerText(const QString &text, const QString &part,
                                 const QString &separator = QStringLiteral("--"));

    // "40" + the record's command code + "0000".
    static QString AckBody(const TDataPackage &record);
    // A new record with body "00FE0000", built with NextSequence.
    TDataPackage HeartbeatPackage();
    // Control bytes of the card download: kind "0" and type 0, 1, 2 give "80", "81", "82";
    // kind "1" gives "90", "91", "92"; anything else gives an empty text.
    static QString FlagsFor(const QString &kind, int type);
    // Milliseconds to wait for an acknowledgement.
    static int AckWait() { return TProtocolConsts::AckWaitMs; }
    // Transmissions of a frame before giving up.
    static int MaxSends(const QString &command, const QString &firstPayloadByte);
    // AckWait * MaxSends + 200 milliseconds.
    static int ExchangeWait(const QString &command, const QString &firstPayloadByte);
    // Parsed frames go to the service owner.
    static bool ForwardToOwner() { return true; }
    // A new record with the same peer address and frame text, parsed.
    static TDataPackage CopyPackage(const TDataPackage &record);
    // A local port from the program's port allocator.
    static int AllocatePort(int hint);

private:
    std::shared_ptr<const TClock> m_clock;
    TFrameBuilder m_counter;
};
