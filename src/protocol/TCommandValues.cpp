/*
 * Turns command parameters into frame text, checking each value before it is narrowed to a byte.
 * Require throws when a check fails, so the conversions after it see only values that fit. Colour
 * names and colour bytes are separate tables joined by position: IndexOf finds the position of a
 * name, and DisplayColourByte refuses the -1 of an unknown one.
 */
#include "protocol/TCommandValues.h"

#include "protocol/TCRC.h"
#include "protocol/TGbk.h"
#include "protocol/THexText.h"
#include "protocol/TProtocolError.h"

#include <algorithm>
#include <array>

namespace {

void Require(bool ok, const std::string &message)
{
    if (!ok)
        throw TProtocolError(message);
}

} // namespace

std::string TCommandValues::Byte(int value, const char *what)
{
    // The message is built on every call, even when the value is good, so what must never be null.
    Require(value >= 0 && value <= 255,
            std::string(what) + " " + std::to_string(value) + " is outside 0 to 255");
    return THexText::Byte(static_cast<std::uint8_t>(value));
}

std::string TCommandValues::VolumeByte(int level, TVoiceModule module)
{
    static constexpr std::array<int, 10> e6 = {0x00, 0x03, 0x06, 0x09, 0x0C,
                                               0x10, 0x14, 0x18, 0x1C, 0x20};
    Require(level >= 0 && level <= 9,
            "volume level " + std::to_string(level) + " is outside 0 to 9");
    // Level 5 gives "10" for E6 and "05" for C4, where the level itself is sent.
    const int value = module == TVoiceModule::E6 ? e6[static_cast<std::size_t>(level)] : level;
    return THexText::Byte(static_cast<std::uint8_t>(value));
}

const std::vector<std::string> &TCommandValues::DisplayColourNames(TScreenColourType type)
{
    static const std::vector<std::string> tri = {"红", "绿", "黄"};
    static const std::vector<std::string> full = {"红", "绿", "黄", "橙", "青", "蓝", "紫", "白"};
    return type == TScreenColourType::Tri ? tri : full;
}

std::string TCommandValues::DisplayColourByte(TScreenColourType type, int index)
{
    // Same order as the full-colour names, one byte for each. Mixed colours combine the bits of
    // the basic ones: 07 (red) with 38 (green) is 3F (yellow).
    static constexpr std::array<std::uint8_t, 8> full = {0x07, 0x38, 0x3F, 0x0F,
                                                         0xF8, 0xC0, 0xC7, 0xFF};
    // The limit follows the list of the type: position 3 is accepted for a full-colour screen and
    // refused for a tri-colour one.
    const auto count = static_cast<int>(DisplayColourNames(type).size());
    Require(index >= 0 && index < count,
            "colour position " + std::to_string(index) + " is not in the list of " +
                std::to_string(count) + " colours of a " +
                (type == TScreenColourType::Tri ? "tri-colour" : "full-colour") + " screen");
    if (type == TScreenColourType::Tri)
        return THexText::Byte(static_cast<std::uint8_t>(index));
    return THexText::Byte(full[static_cast<std::size_t>(index)]);
}

const std::vector<std::string> &TCommandValues::AdvColourNames()
{
    static const std::vector<std::string> names = {"红", "橙", "黄", "绿", "青", "蓝", "紫"};
    return names;
}

int TCommandValues::IndexOf(const std::vector<std::string> &list, std::string_view name)
{
    // Names must match byte for byte, and the first of equal entries wins.
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i] == name)
            return static_cast<int>(i);
    return -1;
}

std::string TCommandValues::FillLevelByte(int intensity)
{
    Require(intensity >= 0, "fill-lamp intensity " + std::to_string(intensity) + " is below 0");
    // The cap keeps the result between 50 and 100, so no upper check is needed: 30 gives 70,
    // written "46".
    return THexText::Byte(static_cast<std::uint8_t>(100 - std::min(intensity, 50)));
}

std::string TCommandValues::TimeBytes(const std::tm &t)
{
    // Second 60 is let through because std::tm allows a leap second. The day is checked against 31
    // whatever the month.
    Require(t.tm_sec >= 0 && t.tm_sec <= 60 && t.tm_min >= 0 && t.tm_min <= 59 && t.tm_hour >= 0 &&
                t.tm_hour <= 23 && t.tm_mday >= 1 && t.tm_mday <= 31 && t.tm_mon >= 0 &&
                t.tm_mon <= 11 && t.tm_wday >= 0 && t.tm_wday <= 6 && t.tm_year + 1900 >= 0,
            "clock fields out of range");
    std::string out;
    // Tuesday 2021-05-18 13:30:05 gives "051E0D12050215"; the month is raised by one because
    // tm_mon counts from 0.
    for (int v : {t.tm_sec, t.tm_min, t.tm_hour, t.tm_mday, t.tm_mon + 1, t.tm_wday,
                  (t.tm_year + 1900) % 100})
        out += THexText::Byte(static_cast<std::uint8_t>(v));
    return out;
}

std::string TCommandValues::TextBytes(std::string_view utf8)
{
    const auto gbk = TGbk::Utf8ToGbk(utf8);
    Require(gbk.has_value(),
            "text cannot be written in GBK: " + TGbk::GbkToUtf8Lossy(TGbk::Utf8ToGbkLossy(utf8)));
    return TCRC::TextToHex(*gbk);
}
