#pragma once

#include <string>
#include <string_view>

// Conversions between texts and frame text (two upper-case hex digits per byte) for the
// fields of the white list and card download commands. Texts are UTF-8 on our side and GBK
// bytes inside frames.
//
// Stateless, any thread. Reading hex raises TProtocolError for a pair that is not hex (the
// callers catch and log it); TextToHex raises it for a character GBK lacks.
class THex final
{
public:
    // The GBK bytes of the text as frame text.
    static std::string TextToHex(std::string_view text);
    // The text the frame text denotes, decoded from GBK (bytes that are not GBK become U+FFFD).
    // An odd number of digits is completed with a "0".
    static std::string HexToText(std::string_view hex);
    // As HexToText, but the bytes themselves (GBK), undecoded.
    static std::string HexToBytes(std::string_view hex);
    // The frame text read as one hexadecimal number: 1 to 8 digits, either case.
    static long long HexToInt(std::string_view hex);
    // See TCommFuncUtils::NumberToHexField.
    static std::string NumberToHexField(int widthType, double number);
};
