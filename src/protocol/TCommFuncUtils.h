#pragma once

#include <chrono>
#include <string>
#include <string_view>

// Plate, date and number fields of the white list and card download commands (a card record
// is plate field + start date field + end date field), and small date and text helpers.
//
// Texts are UTF-8 on our side and GBK bytes inside frames; all results are frame text.
// Stateless, any thread. Operations that read hex raise TProtocolError for digits that are not
// hex, and those that take a text raise it for a character GBK lacks; DateToHexField raises it
// for a year the field cannot hold; NumberToHexField never raises.
class TCommFuncUtils final
{
public:
    using TDateTime = std::chrono::local_time<std::chrono::milliseconds>;

    // True when the plate's GBK text has at most 10 bytes and does not begin with "00".
    static bool IsValidPlateField(std::string_view plate);
    // Units of a calendar difference.
    enum class TTimeUnit { Milliseconds = 0, Seconds, Minutes, Hours, Days, Weeks, Months, Years };

    // a - b in the unit, on calendar fields: whole days come from the dates and the rest from
    // the clock fields taken one by one, so fields smaller than the unit are ignored (seconds
    // ignore milliseconds, minutes ignore seconds); weeks are days / 7 rounded towards zero;
    // months are 12 x the year difference + the month difference. absolute: a negative result
    // turns positive. The one implementation behind DateDiff and TUDPUtils::TimeBetween.
    static long long CalendarDiff(TTimeUnit unit, bool absolute, TDateTime a, TDateTime b);
    // CalendarDiff for unit 1 seconds, 2 minutes, 3 hours, 4 days, 5 weeks, 6 months,
    // 7 years; other units give 0. absolute 1 turns a negative result positive.
    static long long DateDiff(int unit, int absolute, TDateTime a, TDateTime b);
    // Year within the century (0 for the empty date of 1899), month and day as three
    // one-byte fields: 2021-05-18 gives "150512". The field holds the years 2000 to 2099 (and
    // 1899); any other year raises TProtocolError rather than reach a board changed (1999 as
    // 2000) or as three digits (2300).
    static std::string DateToHexField(std::chrono::year_month_day date);
    // The text's GBK bytes as frame text, padded with "FF" pairs to at least 20 digits.
    static std::string TextToHexPadded(std::string_view text);
    // GBK bytes as frame text, padded as TextToHexPadded pads.
    static std::string BytesToHexPadded(std::string_view gbk);
    // Trailing "FF" pairs removed, then THex::HexToText.
    static std::string HexToTextTrimmed(std::string_view hex);
    // The plate field of a plate stored as frame text (GBK bytes padded with FF): each plate
    // prefix becomes one byte holding its index ("WJ" only when a province follows it; every
    // occurrence of a prefix is replaced, not only the first), "临" becomes the two characters
    // "FF", then FF pairs up to 10 bytes.
    static std::string EncodePlateField(std::string_view hexPlate);
    // EncodePlateField of a plate given as text.
    static std::string PlateField(std::string_view plate);
    // True when the UTF-8 plate begins with a plate prefix (a province character, "WJ", "使",
    // "临", ...) followed by at least one more character: what a plate in a white list looks
    // like, whatever else it holds.
    static bool LooksLikePlate(std::string_view plate);
    // Width type 1: one byte ("00" above 625); width type 2: two bytes, high byte first
    // ("0000" above 65535). The whole part of the number counts; a number that has none (not
    // a number, infinite) gives "0000", a negative one a zero field.
    static std::string NumberToHexField(int widthType, double number);
};
