#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kq_hex_detail {
constexpr std::array<signed char, 256> MakeDigitValues()
{
    std::array<signed char, 256> t{};
    for (auto &v : t)
        v = -1;
    for (int i = 0; i < 10; ++i)
        t[static_cast<std::size_t>('0' + i)] = static_cast<signed char>(i);
    for (int i = 0; i < 6; ++i) {
        t[static_cast<std::size_t>('A' + i)] = static_cast<signed char>(10 + i);
        t[static_cast<std::size_t>('a' + i)] = static_cast<signed char>(10 + i);
    }
    return t;
}
inline constexpr std::array<signed char, 256> kDigitValues = MakeDigitValues();
} // namespace kq_hex_detail

// Small building blocks of frame text: two upper-case hex digits per byte, no separators.
// Pure functions, any thread, no failures (DigitValue reports a non-digit as -1).
class THexText final
{
public:
    // 0 to 15 for '0'-'9', 'A'-'F', 'a'-'f'; -1 for anything else.
    static int DigitValue(char c)
    {
        return kq_hex_detail::kDigitValues[static_cast<unsigned char>(c)];
    }

    // "0A" for 10.
    static std::string Byte(std::uint8_t value);
    // "8C1B" for 0x8C1B.
    static std::string Word(std::uint16_t value);
    // Two digits per byte.
    static std::string FromBytes(const void *bytes, std::size_t count);
    // True when every character is a hex digit (either case); true for an empty text.
    static bool IsHex(std::string_view text);
    // The value of a text of at most 8 hex digits; -1 when it is empty or not hex.
    static long long Value(std::string_view text);
    // The text with a-f folded to A-F.
    static std::string Upper(std::string_view text);
};
