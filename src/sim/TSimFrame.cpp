/*
 * Turns simulated board frames into bytes and back, and bytes into hex text and back. Build writes
 * one frame, while TSimScan::Of walks a buffer and cuts out whatever frames it holds. Both call
 * Crc over the same span, from the control byte to the last payload byte, so a change of that span
 * or of the field offsets has to be made in both.
 */
#include "sim/TSimFrame.h"

#include <algorithm>
#include <array>

namespace {

// Entry i is what the CRC register holds after byte i has been shifted out of its top, so Crc can
// take a whole byte per step. For i = 1, seven shifts turn 0x0100 into 0x8000 and the eighth gives
// 0x8005.
constexpr std::array<uint16_t, 256> MakeTable()
{
    std::array<uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        uint16_t crc = static_cast<uint16_t>(i << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x8005 : (crc << 1));
        table[i] = crc;
    }
    return table;
}

constexpr std::array<uint16_t, 256> kTable = MakeTable();

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

uint16_t TSimFrame::Crc(const uint8_t *data, size_t count)
{
    uint16_t crc = 0;
    for (size_t i = 0; i < count; ++i)
        crc = static_cast<uint16_t>(kTable[((crc >> 8) ^ data[i]) & 0xFF] ^ (crc << 8));
    return crc;
}

std::vector<uint8_t> TSimFrame::Build() const
{
    // The length field has two bytes, so a longer payload is cut to 65535 bytes; header and
    // checksum then describe the cut payload.
    const size_t length = std::min<size_t>(payload.size(), 0xFFFF);
    std::vector<uint8_t> out(10 + length);
    out[0] = 0xAA;
    out[1] = 0x55;
    out[2] = sequence;
    out[3] = control;
    out[4] = command;
    out[5] = static_cast<uint8_t>(length >> 8);
    out[6] = static_cast<uint8_t>(length & 0xFF);
    std::copy_n(payload.begin(), length, out.begin() + 7);
    // Starts at the control byte, so the sequence byte is not covered; the 4 stands for control,
    // command and the two length bytes.
    const uint16_t crc = Crc(out.data() + 3, 4 + length);
    out[7 + length] = static_cast<uint8_t>(crc >> 8);
    out[8 + length] = static_cast<uint8_t>(crc & 0xFF);
    out[9 + length] = 0xAF;
    return out;
}

TSimFrame TSimFrame::AckOf() const
{
    TSimFrame ack;
    ack.sequence = sequence;
    ack.control = 0x40;
    ack.command = command;
    return ack;
}

TSimScan TSimScan::Of(const uint8_t *data, size_t count)
{
    TSimScan scan;
    size_t i = 0;
    while (i < count) {
        // A single last byte cannot be a head, so it counts as skipped.
        if (i + 1 >= count || data[i] != 0xAA || data[i + 1] != 0x55) {
            ++scan.skippedBytes;
            ++i;
            continue;
        }
        if (count - i < 10) {
            scan.truncated = true;
            scan.skippedBytes += count - i;
            break;
        }
        // Length bytes 01 02 give 258, and so a frame of 268 bytes.
        const size_t length = (static_cast<size_t>(data[i + 5]) << 8) | data[i + 6];
        const size_t total = 10 + length;
        if (count - i < total) {
            scan.truncated = true;
            scan.skippedBytes += count - i;
            break;
        }
        // The length is not to be relied on here, so the scan moves one byte and can still find a
        // frame that starts inside the supposed one.
        if (data[i + total - 1] != 0xAF) {
            // Not a frame after all: look for the next head from the byte after this one.
            ++scan.skippedBytes;
            ++i;
            continue;
        }
        TItem item;
        item.raw.assign(data + i, data + i + total);
        item.frame.sequence = data[i + 2];
        item.frame.control = data[i + 3];
        item.frame.command = data[i + 4];
        item.frame.payload.assign(data + i + 7, data + i + 7 + length);
        const uint16_t received =
            static_cast<uint16_t>((data[i + 7 + length] << 8) | data[i + 8 + length]);
        // A wrong checksum still yields an item, and the scan moves past the whole frame.
        item.crcOk = received == TSimFrame::Crc(data + i + 3, 4 + length);
        scan.frames.push_back(std::move(item));
        i += total;
    }
    return scan;
}

std::string SimHex(const uint8_t *data, size_t count)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(count * 2);
    for (size_t i = 0; i < count; ++i) {
        text.push_back(digits[data[i] >> 4]);
        text.push_back(digits[data[i] & 0x0F]);
    }
    return text;
}

std::string SimHexByte(uint8_t value)
{
    return SimHex(&value, 1);
}

bool SimParseHex(const std::string &text, std::vector<uint8_t> *bytes)
{
    std::string digits;
    digits.reserve(text.size());
    for (char c : text) {
        if (c == ' ' || c == '\t')
            continue;
        if (HexDigit(c) < 0)
            return false;
        digits.push_back(c);
    }
    if (digits.size() % 2 != 0)
        return false;
    // Touched only after all checks, so a failed parse leaves the caller's bytes as they were; an
    // empty text succeeds with no bytes.
    bytes->clear();
    bytes->reserve(digits.size() / 2);
    for (size_t i = 0; i < digits.size(); i += 2)
        bytes->push_back(static_cast<uint8_t>(HexDigit(digits[i]) * 16 + HexDigit(digits[i + 1])));
    return true;
}
