/*
 * Turns the hex text of a device-information reply into a TDeviceRecord, or into an outcome with a
 * reason. Decode drops the result byte, handles a failed query, then reads fields at fixed offsets
 * through ByteAt, which throws TBadReply on a bad digit; Decode catches it and answers Malformed.
 * Dotted and Digits turn the bytes into the record's texts. Fields at the end are read only when
 * the reply is long enough for them.
 */
#include "protocol/TDeviceReply.h"

#include "protocol/TDeviceAddress.h"
#include "protocol/TDeviceNames.h"
#include "protocol/THexText.h"

#include <charconv>
#include <cstdint>

namespace {

// A reply that cannot be read (carried out of the decoding as its reason).
struct TBadReply final
{
    std::string why;
};

// Byte `index` of t: payload byte index + 1 (t starts with the status byte).
int ByteAt(std::string_view t, std::size_t index)
{
    // A missing digit yields -1 like a non-hex one, so reading past the end throws instead of
    // overrunning.
    const std::size_t at = index * 2;
    const int high = at < t.size() ? THexText::DigitValue(t[at]) : -1;
    const int low = at + 1 < t.size() ? THexText::DigitValue(t[at + 1]) : -1;
    if (high < 0 || low < 0)
        throw TBadReply{"payload byte " + std::to_string(index + 1) + " is not hex"};
    return high * 16 + low;
}

std::string Dotted(std::string_view t, std::size_t first)
{
    char text[32];
    char *end = text;
    for (std::size_t i = 0; i < 4; ++i) {
        if (i > 0)
            *end++ = '.';
        end = std::to_chars(end, text + sizeof(text), ByteAt(t, first + i)).ptr;
    }
    return std::string(text, end);
}

// Copies digits without checking them, so Decode runs ByteAt over the same bytes first. `at`
// counts digits, not bytes: byte 14, the first of the MAC, starts at digit 28.
std::string Digits(std::string_view t, std::size_t at, std::size_t count)
{
    return THexText::Upper(t.substr(at, count));
}

} // namespace

bool TDeviceReply::IsDeviceInformation(std::string_view command, std::string_view firstPayloadByte)
{
    return THexText::Upper(command) == "FF" && firstPayloadByte == "00";
}

TDeviceReplyResult TDeviceReply::Decode(std::string_view payload, std::string_view peer)
{
    TDeviceReplyResult result;
    // t holds payload bytes 1, 2, ...: payload byte k is byte k - 1 of t.
    const std::string_view t = payload.size() > 2 ? payload.substr(2, MaxDigits) : std::string_view();
    // Tested before the length, so a short failure reply is QueryFailed, not Malformed.
    if (t.substr(0, 2) == "01") {
        result.outcome = TDeviceReplyResult::TOutcome::QueryFailed;
        return result;
    }
    try {
        // Type, address, mask, gateway and MAC must be there (payload bytes 2 to 20).
        if (t.size() < 20 * 2)
            throw TBadReply{"reply too short: " + std::to_string(payload.size() / 2) + " bytes"};
        TDeviceRecord &d = result.device;
        ByteAt(t, 1);
        d.typeCode = Digits(t, 2, 2);
        d.typeName = TDeviceNames::TypeName(d.typeCode);
        d.ipAddress = Dotted(t, 2);
        d.subnetMask = Dotted(t, 6);
        d.gateway = Dotted(t, 10);
        for (std::size_t i = 14; i < 20; ++i)
            ByteAt(t, i);
        d.macAddress = Digits(t, 28, 12);
        const bool hasPort = t.size() >= 22 * 2;
        // High byte first: 1F 90 gives 31 * 256 + 144 = 8080. Without these bytes the port stays 0
        // and is not checked below.
        if (hasPort)
            d.port = ByteAt(t, 20) * 256 + ByteAt(t, 21);
        // A device names an address it can be reached at, and a port it listens on.
        std::uint32_t address = 0;
        for (std::size_t i = 2; i < 6; ++i)
            address = address << 8 | static_cast<std::uint32_t>(ByteAt(t, i));
        const bool named =
            TDeviceAddress::IsDeviceAddress(address, TDeviceAddress::ParseDotted(peer));
        if (!named || (hasPort && !TDeviceAddress::IsPort(d.port))) {
            result.outcome = TDeviceReplyResult::TOutcome::NotDeviceAddress;
            // `why` is built before the reset, which wipes the fields it uses.
            result.why = d.ipAddress + ':' + std::to_string(d.port);
            result.device = {};
            return result;
        }
        // Two upper-case digits compare as text in numeric order: "0A" sorts after "03", so it is
        // no board.
        const bool board = d.typeCode >= "00" && d.typeCode <= "03";
        if (board && t.size() >= 23 * 2) {
            ByteAt(t, 22);
            d.editionCode = Digits(t, 44, 2);
            d.edition = TDeviceNames::Edition(d.typeCode, d.editionCode);
        }
        if (d.typeCode == "00" && t.size() >= 27 * 2) {
            for (std::size_t i = 23; i < 27; ++i)
                ByteAt(t, i);
            d.laneStateCode = Digits(t, 46, 8);
            d.laneState = TDeviceNames::LaneState(d.laneStateCode);
        }
        result.outcome = TDeviceReplyResult::TOutcome::Device;
        return result;
    } catch (const TBadReply &bad) {
        result.outcome = TDeviceReplyResult::TOutcome::Malformed;
        result.why = bad.why;
        // Drops the fields that were filled before the bad byte was met.
        result.device = {};
        return result;
    }
}
