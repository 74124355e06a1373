#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The checksum of display-board frames: CRC-16 with polynomial 0x8005, initial value 0, bits
// most significant first, no reflection and no final XOR (CRC-16/UMTS). It covers the control
// byte, command code, length field and payload of a frame.
//
// TCRC holds no state; its table is one constant shared by every instance. All operations are
// pure and may run on any thread. Nothing here fails: a pair of CrcOfHex's text that is not hex
// counts as the byte 00, and a last single digit is ignored.
class TCRC final
{
public:
    // The most-significant-bit-first table of the polynomial (entry 1 is 0x8005).
    static const std::array<std::uint16_t, 256> &Table();

    // One step of the checksum.
    static std::uint16_t UpdateCrc(std::uint16_t crc, std::uint8_t byte)
    {
        return static_cast<std::uint16_t>(Table()[((crc >> 8) ^ byte) & 0xFFu] ^ (crc << 8));
    }

    // The checksum of raw bytes.
    static std::uint16_t CrcOfBytes(const std::uint8_t *bytes, std::size_t count);

    // The checksum of the bytes a frame text denotes, as four upper-case hex digits ("8C1B").
    static std::string CrcOfHex(std::string_view frameText);

    // Each byte of the text becomes two upper-case hex digits, nothing between them. Texts
    // carried in frames are GBK bytes (see TGbk); this converts whatever bytes it is given.
    static std::string TextToHex(std::string_view text);
};
