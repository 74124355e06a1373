/*
 * Computes the frame checksum a byte at a time through a 256-entry table built at compile time.
 * Both checksum functions start from 0 and pass each byte to UpdateCrc, one taking raw bytes and
 * the other pairs of hex digits, so equal bytes give equal values.
 */
#include "protocol/TCRC.h"

#include "protocol/THexText.h"

namespace {

constexpr std::array<std::uint16_t, 256> MakeTable()
{
    std::array<std::uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned r = i << 8;
        // The test looks at bit 15 alone; bits shifted above it stay in r until the mask below
        // drops them. For i = 1, seven shifts give 0x8000 and the eighth leaves 0x8005.
        for (int bit = 0; bit < 8; ++bit)
            r = (r & 0x8000u) ? ((r << 1) ^ 0x8005u) : (r << 1);
        table[i] = static_cast<std::uint16_t>(r & 0xFFFFu);
    }
    return table;
}

constexpr std::array<std::uint16_t, 256> kTable = MakeTable();
static_assert(kTable[1] == 0x8005 && kTable[2] == 0x800F && kTable[3] == 0x000A);

} // namespace

const std::array<std::uint16_t, 256> &TCRC::Table()
{
    return kTable;
}

std::uint16_t TCRC::CrcOfBytes(const std::uint8_t *bytes, std::size_t count)
{
    std::uint16_t crc = 0;
    for (std::size_t i = 0; i < count; ++i)
        crc = UpdateCrc(crc, bytes[i]);
    return crc;
}

std::string TCRC::CrcOfHex(std::string_view frameText)
{
    std::uint16_t crc = 0;
    for (std::size_t i = 0; i + 1 < frameText.size(); i += 2) {
        const int hi = THexText::DigitValue(frameText[i]);
        const int lo = THexText::DigitValue(frameText[i + 1]);
        const auto byte =
            (hi < 0 || lo < 0) ? std::uint8_t{0} : static_cast<std::uint8_t>(hi * 16 + lo);
        crc = UpdateCrc(crc, byte);
    }
    return THexText::Word(crc);
}

std::string TCRC::TextToHex(std::string_view text)
{
    return THexText::FromBytes(text.data(), text.size());
}
