/*
 * Reads typed dates strictly from left to right, with one position that each step moves on, and
 * writes dates back as text. Whatever is left over at the end makes the text invalid. Range checks
 * are left to QDate and QTime, so the digit reader only has to count digits.
 */
#include "infra/TDateText.h"

namespace {

// Reads 1 to maxDigits decimal digits at *pos.
bool ReadNumber(const QString &text, qsizetype *pos, int minDigits, int maxDigits, int *value)
{
    // On failure *pos may already have moved, but *value is written only on success. Only ASCII
    // digits count.
    int digits = 0;
    int v = 0;
    while (*pos < text.size() && digits < maxDigits) {
        const char16_t c = text.at(*pos).unicode();
        if (c < u'0' || c > u'9')
            break;
        v = v * 10 + (c - u'0');
        ++digits;
        ++*pos;
    }
    if (digits < minDigits)
        return false;
    *value = v;
    return true;
}

bool IsDateSeparator(QChar c)
{
    return c == u'-' || c == u'/' || c == u'.';
}

} // namespace

bool TDateText::ToDateTime(const QString &text, QDateTime *out)
{
    qsizetype pos = 0;
    int year = 0, month = 0, day = 0;
    if (!ReadNumber(text, &pos, 4, 4, &year) || pos >= text.size() ||
        !IsDateSeparator(text.at(pos)))
        return false;
    // The second separator must equal the first, so 2021-5/18 is refused.
    const QChar separator = text.at(pos++);
    if (!ReadNumber(text, &pos, 1, 2, &month) || pos >= text.size() || text.at(pos) != separator)
        return false;
    ++pos;
    if (!ReadNumber(text, &pos, 1, 2, &day))
        return false;
    const QDate date(year, month, day);
    if (!date.isValid())
        return false;

    int hour = 0, minute = 0, second = 0, msec = 0;
    if (pos < text.size()) {
        const qsizetype gapStart = pos;
        while (pos < text.size() && (text.at(pos) == u' ' || text.at(pos) == u'T'))
            ++pos;
        // The gap is required: in 2021-05-1808:30 the day takes "18" and the hour would follow
        // directly. A blank with nothing after it fails as well.
        if (pos == gapStart || !ReadNumber(text, &pos, 1, 2, &hour))
            return false;
        if (pos >= text.size() || text.at(pos) != u':')
            return false;
        ++pos;
        if (!ReadNumber(text, &pos, 2, 2, &minute))
            return false;
        if (pos < text.size() && text.at(pos) == u':') {
            ++pos;
            if (!ReadNumber(text, &pos, 2, 2, &second))
                return false;
            if (pos < text.size() && text.at(pos) == u'.') {
                ++pos;
                const qsizetype fracStart = pos;
                if (!ReadNumber(text, &pos, 1, 3, &msec))
                    return false;
                // Scales the fraction to milliseconds by its digit count: ".5" becomes 500 and
                // ".25" becomes 250. A fourth digit is left unread and fails the end check below.
                for (qsizetype n = pos - fracStart; n < 3; ++n)
                    msec *= 10;
            }
        }
        if (pos != text.size())
            return false;
    }
    const QTime time(hour, minute, second, msec);
    if (!time.isValid())
        return false;
    *out = QDateTime(date, time);
    return true;
}

QString TDateText::FromDateTime(const QDateTime &value)
{
    // Midnight counts as having no time. Milliseconds are dropped, so 08:30:15.250 is shown as
    // 08:30:15.
    if (value.time() == QTime(0, 0))
        return value.date().toString(QStringLiteral("yyyy-MM-dd"));
    return value.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}
