/*
 * Builds the fixed-width hex fields for plates, dates and numbers, and computes calendar
 * differences. A plate text becomes GBK hex padded with FF; EncodePlateField strips that padding,
 * replaces each prefix by its position in kPrefixes and pads again. Date fields are put together
 * from NumberToHexField, and CalendarDiff carries a day count down through hours, minutes and
 * seconds.
 */
#include "protocol/TCommFuncUtils.h"

#include "protocol/TCRC.h"
#include "protocol/TGbk.h"
#include "protocol/THex.h"
#include "protocol/THexText.h"
#include "protocol/TProtocolError.h"

#include <cassert>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string_view>
#include <vector>

namespace {

// The position in this list is the byte written to a plate field ("京" is 0, "津" is 1), so
// reordering or inserting entries changes the encoding. kArmedPolice and kTemporary must keep
// pointing at "WJ" and "临".
constexpr std::array<std::string_view, 40> kPrefixes = {
    "京", "津", "冀", "晋", "蒙", "辽", "吉", "黑", "沪", "苏", "浙", "皖", "闽", "赣",
    "鲁", "豫", "鄂", "湘", "粤", "桂", "琼", "渝", "川", "贵", "云", "藏", "陕", "甘",
    "青", "宁", "新", "港", "澳", "台", "警", "使", "WJ", "领", "学", "临"};
constexpr std::size_t kArmedPolice = 36; // "WJ"
constexpr std::size_t kTemporary = 39;   // "临"

const std::vector<std::string> &GbkPrefixes()
{
    // Converted once, on the first call, and in the order of kPrefixes, so an index found here is
    // also an index there. Initialisation of a local static is thread-safe.
    static const std::vector<std::string> prefixes = [] {
        std::vector<std::string> list;
        for (const auto prefix : kPrefixes) {
            list.push_back(TGbk::Utf8ToGbk(prefix).value());
            assert(list.back().size() == 2);
        }
        return list;
    }();
    return prefixes;
}

// The characters of a GBK text (views into it): a byte from 81 (hex) up starts a two-byte
// character.
std::vector<std::string_view> GbkChars(std::string_view text)
{
    std::vector<std::string_view> chars;
    chars.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        // A lead byte that is the last byte of the text has no partner and is taken as a character
        // of its own.
        const std::size_t length =
            (static_cast<unsigned char>(text[i]) >= 0x81 && i + 1 < text.size()) ? 2 : 1;
        chars.push_back(text.substr(i, length));
        i += length;
    }
    return chars;
}

std::string PadWithFF(std::string hex)
{
    // Text that already has 20 digits or more is returned as it is, never cut.
    while (hex.size() < 20)
        hex += "FF";
    return hex;
}

std::string_view TrimTrailingFF(std::string_view hex)
{
    // FF is no part of any GBK character, so removing these pairs takes padding and no text. Pairs
    // are counted from the end, which matches the byte boundaries when the number of digits is
    // even.
    while (hex.size() >= 2 && (hex[hex.size() - 2] == 'F' || hex[hex.size() - 2] == 'f') &&
           (hex.back() == 'F' || hex.back() == 'f'))
        hex.remove_suffix(2);
    return hex;
}

// Upper-case hex digits of value, at least minDigits of them (zeros in front).
std::string UpperHex(unsigned long long value, int minDigits)
{
    char text[32];
    int count = 0;
    // The loop runs at least once, so that 0 gives a digit. Digits are collected lowest first, the
    // zeros are added behind them, and the reverse iterators turn the whole round.
    do {
        text[count++] = "0123456789ABCDEF"[value & 0xF];
        value >>= 4;
    } while (value != 0);
    while (count < minDigits && count < static_cast<int>(sizeof text))
        text[count++] = '0';
    return std::string(std::make_reverse_iterator(text + count), std::make_reverse_iterator(text));
}

} // namespace

bool TCommFuncUtils::IsValidPlateField(std::string_view plate)
{
    const auto gbk = TGbk::Utf8ToGbk(plate);
    // A plate that has no GBK form gives an empty optional and so counts as not valid.
    return gbk && gbk->size() <= 10 && !gbk->starts_with("00");
}

long long TCommFuncUtils::CalendarDiff(TTimeUnit unit, bool absolute, TDateTime a, TDateTime b)
{
    using namespace std::chrono;
    // Rounding down, not towards zero, keeps the clock part non-negative for times before 1970
    // too.
    const local_days dayA = floor<days>(a);
    const local_days dayB = floor<days>(b);
    const hh_mm_ss clockA(a - dayA);
    const hh_mm_ss clockB(b - dayB);
    const long long dayCount = (dayA - dayB).count();
    // Each finer unit builds on the coarser one and adds a field difference that may be negative:
    // 10:05 minus 09:55 is 1 hour, and 60 + (5 - 55) = 10 minutes.
    const long long hours = dayCount * 24 + (clockA.hours() - clockB.hours()).count();
    const long long minutes = hours * 60 + (clockA.minutes() - clockB.minutes()).count();
    const long long secs = minutes * 60 + (clockA.seconds() - clockB.seconds()).count();
    const year_month_day dateA(dayA);
    const year_month_day dateB(dayB);
    const long long years = int(dateA.year()) - int(dateB.year());

    long long result = 0;
    switch (unit) {
    case TTimeUnit::Milliseconds:
        result = secs * 1000 + (clockA.subseconds() - clockB.subseconds()).count();
        break;
    case TTimeUnit::Seconds:
        result = secs;
        break;
    case TTimeUnit::Minutes:
        result = minutes;
        break;
    case TTimeUnit::Hours:
        result = hours;
        break;
    case TTimeUnit::Days:
        result = dayCount;
        break;
    case TTimeUnit::Weeks:
        result = dayCount / 7;
        break;
    case TTimeUnit::Months:
        // The day of the month plays no part: 2021-01-01 minus 2020-12-31 is 12 + (1 - 12) = 1
        // month, and 1 year in the case below.
        result = years * 12 + (static_cast<long long>(unsigned(dateA.month())) -
                               static_cast<long long>(unsigned(dateB.month())));
        break;
    case TTimeUnit::Years:
        result = years;
        break;
    }
    return absolute && result < 0 ? -result : result;
}

long long TCommFuncUtils::DateDiff(int unit, int absolute, TDateTime a, TDateTime b)
{
    // Checked before the cast, so that only enumerators reach CalendarDiff; unit 0, milliseconds,
    // cannot be asked for here.
    if (unit < 1 || unit > 7)
        return 0;
    return CalendarDiff(static_cast<TTimeUnit>(unit), absolute == 1, a, b);
}

std::string TCommFuncUtils::DateToHexField(std::chrono::year_month_day date)
{
    const int year = int(date.year());
    if (year != 1899 && (year < 2000 || year > 2099))
        throw TProtocolError("the date field holds the years 2000 to 2099, not " +
                             std::to_string(year));
    const int shortYear = year == 1899 ? 0 : year % 2000;
    // The bytes hold the numbers in plain binary, not as decimal digits: day 18 is written "12".
    return NumberToHexField(1, shortYear) + NumberToHexField(1, unsigned(date.month())) +
           NumberToHexField(1, unsigned(date.day()));
}

std::string TCommFuncUtils::TextToHexPadded(std::string_view text)
{
    return PadWithFF(THex::TextToHex(text));
}

std::string TCommFuncUtils::BytesToHexPadded(std::string_view gbk)
{
    return PadWithFF(TCRC::TextToHex(gbk));
}

std::string TCommFuncUtils::HexToTextTrimmed(std::string_view hex)
{
    return THex::HexToText(TrimTrailingFF(hex));
}

bool TCommFuncUtils::LooksLikePlate(std::string_view plate)
{
    for (const std::string_view prefix : kPrefixes)
        if (plate.size() > prefix.size() && plate.starts_with(prefix))
            return true;
    return false;
}

std::string TCommFuncUtils::EncodePlateField(std::string_view hexPlate)
{
    const auto &prefixes = GbkPrefixes();
    const std::string bytes = THex::HexToBytes(TrimTrailingFF(hexPlate));
    const std::vector<std::string_view> chars = GbkChars(bytes);

    // "WJ" stands for the armed police only when a province (or another prefix) follows it.
    bool armedPolice = false;
    // GbkChars splits "WJ" into two one-byte characters, hence the two comparisons.
    if (chars.size() >= 3 && chars[0] == "W" && chars[1] == "J") {
        std::string next(chars[2]);
        // Two single bytes are joined because the list also holds "WJ", which can itself be the
        // prefix that follows.
        if (next.size() == 1 && chars.size() >= 4)
            next += chars[3];
        for (const auto &prefix : prefixes)
            armedPolice = armedPolice || next == prefix;
    }

    std::string field;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        // The flag is decided at the start of the plate but applies to every "WJ" in it. The extra
        // step of i skips the "J".
        if (armedPolice && chars[i] == "W" && i + 1 < chars.size() && chars[i + 1] == "J") {
            field += static_cast<char>(kArmedPolice);
            ++i;
            continue;
        }
        // Every prefix is two bytes long (one GBK character, or "WJ", which is never looked up
        // here): a one-byte character is none of them.
        std::size_t index = chars[i].size() == 2 ? 0 : prefixes.size();
        while (index < prefixes.size() && (index == kArmedPolice || chars[i] != prefixes[index]))
            ++index;
        // These are two letters F, which the hex conversion below turns into "4646"; the padding
        // is the byte FF, so the two stay distinct.
        if (index == kTemporary)
            field += "FF";
        else if (index < prefixes.size())
            field += static_cast<char>(index);
        else
            field += chars[i];
    }
    // "京A12345" becomes the byte 00 and six ASCII characters, so the result is
    // "00413132333435FFFFFF".
    return PadWithFF(TCRC::TextToHex(field));
}

std::string TCommFuncUtils::PlateField(std::string_view plate)
{
    return EncodePlateField(TextToHexPadded(plate));
}

std::string TCommFuncUtils::NumberToHexField(int widthType, double number)
{
    // Must come before the casts below: converting NaN or an infinity to an integer is undefined.
    if (!std::isfinite(number))
        return "0000";
    // The fraction is dropped, not rounded: 12.9 with width type 1 gives "0C".
    const double whole = std::trunc(number);
    switch (widthType) {
    case 1:
        if (number > 625)
            return "00";
        return whole < 0 ? "00" : UpperHex(static_cast<unsigned long long>(whole), 2);
    case 2:
        if (number > 65535)
            return "0000";
        return whole < 0 ? "0000" : UpperHex(static_cast<unsigned long long>(whole), 4);
    default:
        // Where assertions are compiled out, another width type gives an empty text.
        assert(false && "width type 1 or 2");
        return std::string();
    }
}
