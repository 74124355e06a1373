/*
 * Converts field texts to hex digits and back by joining the GBK conversion with the digit
 * helpers. HexToText decodes what HexToBytes returns, so a bad pair raises the same error in both.
 */
#include "protocol/THex.h"

#include "protocol/TCRC.h"
#include "protocol/TCommFuncUtils.h"
#include "protocol/TGbk.h"
#include "protocol/THexText.h"
#include "protocol/TProtocolError.h"

std::string THex::TextToHex(std::string_view text)
{
    const auto gbk = TGbk::Utf8ToGbk(text);
    // The trip to GBK and back puts a "?" where a character has no GBK form, so the message shows
    // where the trouble lies.
    if (!gbk)
        throw TProtocolError("the text \"" + TGbk::GbkToUtf8Lossy(TGbk::Utf8ToGbkLossy(text)) +
                             "\" holds characters GBK cannot carry");
    return TCRC::TextToHex(*gbk);
}

std::string THex::HexToBytes(std::string_view hex)
{
    std::string bytes;
    bytes.reserve(hex.size() / 2 + 1);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = THexText::DigitValue(hex[i]);
        // A lone last digit counts as the high one: "ABC" gives the bytes AB and C0.
        const int low = i + 1 < hex.size() ? THexText::DigitValue(hex[i + 1]) : 0;
        if (high < 0 || low < 0)
            throw TProtocolError("\"" + std::string(hex.substr(i, 2)) + "\" at position " +
                                 std::to_string(i) + " is not a hex pair");
        bytes += static_cast<char>(high * 16 + low);
    }
    return bytes;
}

std::string THex::HexToText(std::string_view hex)
{
    return TGbk::GbkToUtf8Lossy(HexToBytes(hex));
}

long long THex::HexToInt(std::string_view hex)
{
    // After these tests Value cannot return its -1.
    if (hex.empty() || hex.size() > 8 || !THexText::IsHex(hex))
        throw TProtocolError("\"" + std::string(hex) + "\" is not a hex number of 1 to 8 digits");
    return THexText::Value(hex);
}

std::string THex::NumberToHexField(int widthType, double number)
{
    return TCommFuncUtils::NumberToHexField(widthType, number);
}
