/*
 * Writes bytes as digit pairs, high digit first, and reads hex digits back as numbers. IsHex and
 * Value both judge a character by DigitValue, so they accept the same digits in either case.
 */
#include "protocol/THexText.h"

namespace {
constexpr char kDigits[] = "0123456789ABCDEF";
}

std::string THexText::Byte(std::uint8_t value)
{
    return {kDigits[value >> 4], kDigits[value & 0x0F]};
}

std::string THexText::Word(std::uint16_t value)
{
    return {kDigits[(value >> 12) & 0x0F], kDigits[(value >> 8) & 0x0F],
            kDigits[(value >> 4) & 0x0F], kDigits[value & 0x0F]};
}

std::string THexText::FromBytes(const void *bytes, std::size_t count)
{
    const auto *p = static_cast<const std::uint8_t *>(bytes);
    std::string out;
    out.resize(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        out[2 * i] = kDigits[p[i] >> 4];
        out[2 * i + 1] = kDigits[p[i] & 0x0F];
    }
    return out;
}

bool THexText::IsHex(std::string_view text)
{
    for (char c : text)
        if (DigitValue(c) < 0)
            return false;
    return true;
}

long long THexText::Value(std::string_view text)
{
    // Eight digits reach at most FFFFFFFF, which a long long holds as a positive number, so -1
    // stays free to mean failure.
    if (text.empty() || text.size() > 8)
        return -1;
    long long v = 0;
    for (char c : text) {
        const int d = DigitValue(c);
        if (d < 0)
            return -1;
        // "1F" gives 1, then 1 * 16 + 15 = 31.
        v = v * 16 + d;
    }
    return v;
}

std::string THexText::Upper(std::string_view text)
{
    std::string out(text);
    // Characters outside a to f stay as they are, hex or not.
    for (char &c : out)
        if (c >= 'a' && c <= 'f')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}
