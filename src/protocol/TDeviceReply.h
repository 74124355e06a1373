#pragma once

#include <string>
#include <string_view>

// One device that answered the device search: who answered, where and what it is. A plain
// value record; texts as the search list shows them (the Chinese names of TDeviceNames).
struct TDeviceRecord final
{
    std::string ipAddress;     // dotted decimal
    std::string subnetMask;    // dotted decimal
    std::string gateway;       // dotted decimal
    std::string macAddress;    // 12 upper-case hex digits, no separators
    int port = 0;              // the device's UDP port; 0 when the reply does not carry it
    std::string typeName;      // from the type code; empty for an unknown code
    std::string editionCode;   // 2 hex digits (board types 00 to 03)
    std::string edition;       // from the edition code; empty when unknown
    std::string laneStateCode; // 8 hex digits (parking boards, type 00)
    std::string laneState;     // from the lane state code
    std::string typeCode;      // 2 upper-case hex digits
};

// What a device-information reply gave: a device, or why none.
struct TDeviceReplyResult final
{
    enum class TOutcome
    {
        Device,           // `device` is filled
        QueryFailed,      // the reply's status byte says the query failed (01)
        Malformed,        // too short or not hex; `why` says what ("reply too short: 12 bytes")
        NotDeviceAddress, // names no device address or carries port 0; `why` is "address:port"
    };
    TOutcome outcome = TOutcome::Malformed;
    TDeviceRecord device;
    std::string why;

    bool Ok() const { return outcome == TOutcome::Device; }
};

// The device search on the wire: the request and the decoding of the device-information
// replies (command FF, first payload byte 00). Payload bytes, numbered from 0: 0 result,
// 1 status (01: the query failed), 2 type code, 3-6 address, 7-10 mask, 11-14 gateway,
// 15-20 MAC, 21-22 port (big-endian), 23 edition code (board types 00 to 03), 24-27 lane
// state (parking boards, type 00). Type to MAC must be there; port, edition and lane state
// are read when the reply is long enough; bytes after byte 100 are not read.
//
// A device must name an address it can be reached at and a port it listens on
// (protocol/TDeviceAddress.h): the peer the reply came from decides whether a loopback
// address is one (a device simulated on this machine).
//
// Pure functions; any thread; the outcome says what went wrong, nothing is thrown and nothing
// is logged (the callers log).
class TDeviceReply final
{
public:
    // Body of the device-search request: control 8F, command FF, length 0001, payload 00.
    static constexpr std::string_view QueryBody = "8FFF000100";
    // Payload hex digits read after the result byte (100 bytes).
    static constexpr std::size_t MaxDigits = 200;

    // Command code (either case) and first payload byte of a device-information reply.
    static bool IsDeviceInformation(std::string_view command, std::string_view firstPayloadByte);

    // Decodes the payload (hex text of either case) of a device-information reply that came
    // from `peer` (dotted decimal).
    static TDeviceReplyResult Decode(std::string_view payload, std::string_view peer);
};
