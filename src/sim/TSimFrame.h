#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One frame as a simulated board sees it on the wire: head AA 55, sequence, control byte,
// command code, big-endian length, payload, CRC-16 (polynomial 0x8005, MSB first, initial 0)
// over control..payload, tail AF.
//
// The simulator keeps its own byte-level reader and writer on purpose: it is the peer of the
// program's codec, so a fault there must not be mirrored here. Plain value type, no threads.
struct TSimFrame final
{
    uint8_t sequence = 0;
    uint8_t control = 0;
    uint8_t command = 0;
    std::vector<uint8_t> payload;

    bool NeedsAck() const { return (control & 0x80) != 0; }
    bool IsAck() const { return (control & 0x40) != 0; }

    // The frame's bytes, with a correct checksum.
    std::vector<uint8_t> Build() const;
    // The acknowledgement of this frame: control 40, same command and sequence, no payload.
    TSimFrame AckOf() const;

    static uint16_t Crc(const uint8_t *data, size_t count);
};

// What one datagram holds, cut into frames. Bytes before a head and between frames are
// skipped; a frame with a wrong tail is skipped from its head on; a frame with a wrong
// checksum is reported and skipped; a frame cut short by the end of the datagram is reported.
struct TSimScan final
{
    struct TItem
    {
        TSimFrame frame;
        std::vector<uint8_t> raw; // the frame's bytes as received
        bool crcOk = true;
    };
    std::vector<TItem> frames;
    size_t skippedBytes = 0; // noise, broken tails
    bool truncated = false;  // a head whose frame runs past the datagram's end

    static TSimScan Of(const uint8_t *data, size_t count);
};

// Upper-case hex text of bytes, two digits per byte, no separators.
std::string SimHex(const uint8_t *data, size_t count);
inline std::string SimHex(const std::vector<uint8_t> &bytes)
{
    return SimHex(bytes.data(), bytes.size());
}
std::string SimHexByte(uint8_t value);
// Bytes of a hex text; blanks are ignored. False for an odd digit count or a non-hex digit.
bool SimParseHex(const std::string &text, std::vector<uint8_t> *bytes);
