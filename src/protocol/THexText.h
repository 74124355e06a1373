#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Small building blocks of frame text: two upper-case hex digits per byte, no separators.
// Pure functions, any thread, no failures (DigitValue reports a non-digit as -1).
class THexText final
{
public:
    // 0 to 15 for '0'-'9', 'A'-'F', 'a'-'f'; -1 for anything else.
    static int DigitValue(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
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
