/*
 * Turns the raw values of workbook cells into the text a cell shows, and decides whether a number
 * format stands for a date. Serial numbers and ISO texts both end in DateTime, so a date looks the
 * same whichever form the file stores. A serial that cannot be a date falls back to Number, while
 * a text that is no date gives an empty string. Texts are shortened by Cut, which FromUtf8 also
 * goes through. Nothing is kept between calls.
 */
#include "sheets/TSheetCellText.h"

#include <algorithm>
#include <cmath>

namespace {

// Reads exactly `digits` decimal digits at text[at].
bool Digits(QStringView text, qsizetype at, int digits, int *value)
{
    // The length is checked here, so callers may pass a position past the end of a short text.
    // *value is written only on success.
    if (at + digits > text.size())
        return false;
    int v = 0;
    for (int i = 0; i < digits; ++i) {
        const char16_t c = text[at + i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        v = v * 10 + (c - u'0');
    }
    *value = v;
    return true;
}

} // namespace

QString TSheetCellText::Number(double value)
{
    // Whole numbers in plain digits as far as a double holds every digit (2^53).
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) <= 9007199254740992.0)
        return QString::number(static_cast<qint64>(value));
    // Fifteen significant digits hide the noise of binary fractions: 0.1 + 0.2 shows as 0.3. NaN
    // and infinities also come here, because the test above lets only finite values through to the
    // cast.
    return QString::number(value, 'g', 15);
}

QString TSheetCellText::Cut(QString text)
{
    if (text.size() > MaxChars) {
        text.truncate(MaxChars);
        // The cut may fall between the two halves of a surrogate pair; the first half is dropped
        // then, which leaves one character less than MaxChars.
        if (text.back().isHighSurrogate())
            text.chop(1);
    }
    return text;
}

QString TSheetCellText::FromUtf8(QByteArrayView utf8)
{
    // MaxChars characters take at most 4 bytes each; 3 more finish the last one.
    return Cut(QString::fromUtf8(utf8.first(std::min(utf8.size(), MaxChars * 4 + 3))));
}

QString TSheetCellText::DecodeEscapes(const QString &text)
{
    if (!text.contains(QStringLiteral("_x")))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        // An escape is seven characters long, so "_x0041_" gives "A". Decoded characters are not
        // looked at again: "_x005F_x0041_" becomes "_x0041_" and stays that way.
        if (text[i] == u'_' && i + 6 < text.size() && text[i + 1] == u'x' && text[i + 6] == u'_') {
            bool ok = true;
            char16_t unit = 0;
            for (qsizetype k = i + 2; k < i + 6 && ok; ++k) {
                const char16_t c = text[k].unicode();
                const int digit = (c >= u'0' && c <= u'9')   ? c - u'0'
                                  : (c >= u'a' && c <= u'f') ? c - u'a' + 10
                                  : (c >= u'A' && c <= u'F') ? c - u'A' + 10
                                                             : -1;
                ok = digit >= 0;
                unit = static_cast<char16_t>(unit * 16 + digit);
            }
            if (ok) {
                out += QChar(unit);
                i += 7;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

QString TSheetCellText::DateTime(const QDate &date, int secOfDay)
{
    QString text = QString::asprintf("%04d-%02d-%02d", date.year(), date.month(), date.day());
    // Midnight counts as no time of day, so a date-time at 00:00:00 shows the date alone.
    if (secOfDay > 0 && secOfDay < 86400)
        text += QString::asprintf(" %02d:%02d:%02d", secOfDay / 3600, secOfDay / 60 % 60,
                                  secOfDay % 60);
    return text;
}

QString TSheetCellText::Serial(double serial, const QDate &origin)
{
    // 3,000,000 days reach beyond 9999 from either origin; a date needs a serial of 0 or more.
    if (!(serial >= 0 && serial < 3.0e6) || !origin.isValid())
        return Number(serial);
    // Whole seconds, so that rounding noise of the stored fraction disappears.
    const qint64 secs = std::llround(serial * 86400.0);
    // Splitting after the rounding carries into the next day: 0.999999 days are 86399.9 seconds,
    // rounded to 86400, which gives day 1 at second 0 and not a time of 24:00:00.
    const qint64 days = secs / 86400;
    const int secOfDay = static_cast<int>(secs % 86400);
    const QDate date = origin.addDays(days);
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        return Number(serial);
    return DateTime(date, secOfDay);
}

QString TSheetCellText::IsoDateTime(QStringView text)
{
    int year = 0, month = 0, day = 0;
    // Digits checks its own range, but text[4] and text[7] are read directly, so the length test
    // has to come before them.
    if (!Digits(text, 0, 4, &year) || text.size() < 10 || text[4] != u'-' ||
        !Digits(text, 5, 2, &month) || text[7] != u'-' || !Digits(text, 8, 2, &day))
        return {};
    const QDate date(year, month, day);
    if (!date.isValid() || year < 1)
        return {};
    if (text.size() == 10)
        return DateTime(date, 0);
    int hour = 0, minute = 0, second = 0;
    if (text[10] != u'T' || !Digits(text, 11, 2, &hour) || text.size() < 19 || text[13] != u':' ||
        !Digits(text, 14, 2, &minute) || text[16] != u':' || !Digits(text, 17, 2, &second) ||
        hour > 23 || minute > 59 || second > 59)
        return {};
    // A fraction of a second (and nothing else) may follow.
    for (qsizetype i = 19; i < text.size(); ++i)
        if (!(i == 19 ? text[i] == u'.' : text[i].isDigit()))
            return {};
    // A fraction is dropped, not rounded: 08:30:00.5 gives 30600 seconds and shows 08:30:00. A
    // zone such as "Z" after the seconds has already led to an empty text.
    return DateTime(date, hour * 3600 + minute * 60 + second);
}

bool TSheetCellText::IsDateFormatCode(const QString &code)
{
    // Bracketed sections are skipped because they hold letters too: the d in "[Red]0.00" must not
    // make a date. Hours alone do not count either, so "hh:mm" is no date format.
    bool quoted = false;
    int bracket = 0;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const char16_t c = code[i].unicode();
        if (c == u'"') {
            quoted = !quoted;
        } else if (quoted) {
            continue;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            ++i; // the next character is literal
        } else if (c == u'[') {
            ++bracket;
        } else if (c == u']') {
            // A closing bracket without an opening one leaves the depth at 0, so the rest of the
            // code is still examined.
            bracket = bracket > 0 ? bracket - 1 : 0;
        } else if (bracket == 0 && (c == u'y' || c == u'Y' || c == u'd' || c == u'D')) {
            return true;
        }
    }
    return false;
}

bool TSheetCellText::IsBuiltinDateFormat(qint64 id)
{
    return (id >= 14 && id <= 17) || id == 22 || (id >= 27 && id <= 36) || (id >= 50 && id <= 58);
}
