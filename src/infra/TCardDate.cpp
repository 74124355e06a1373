/*
 * Packs a card into ten number bytes and two 16-bit day counts, and unpacks it again. Make refuses
 * what does not fit, while FromHex takes what it can read and leaves both dates unset. Two values
 * at the top of the range are kept as marks, which real days never reach: 2099-12-31 is day 36524.
 */
#include "infra/TCardDate.h"

#include "infra/TCardRules.h"
#include "protocol/THexText.h"

namespace {

const QDate &Epoch()
{
    static const QDate epoch(2000, 1, 1);
    return epoch;
}

// The day 1899-12-30, the zero of workbook dates, which the date field holds as year 0.
constexpr quint16 kZeroDate = 0xFFFE;

// Days since 2000-01-01 of a date the card's date field holds (the zero date apart); nothing
// otherwise.
std::optional<quint16> DaysOf(const QDate &date)
{
    if (!date.isValid() || !TCardRules::DateFieldHolds(date))
        return std::nullopt;
    // Must come before the subtraction: this date lies 36526 days before the epoch, and the cast
    // would turn that into 29010, a day in 2079.
    if (date == QDate(1899, 12, 30))
        return kZeroDate;
    return static_cast<quint16>(Epoch().daysTo(date));
}

int HexValue(QChar c)
{
    // Without the range test the cast would cut U+0131 down to 0x31 and read it as the digit 1.
    return c.unicode() < 0x80 ? THexText::DigitValue(static_cast<char>(c.unicode())) : -1;
}

} // namespace

std::optional<TCardDate> TCardDate::Make(std::string_view gbk, const QDate &start,
                                         const QDate &end)
{
    const std::optional<quint16> from = DaysOf(start);
    const std::optional<quint16> to = DaysOf(end);
    if (gbk.size() > 10 || !from || !to)
        return std::nullopt;
    TCardDate card;
    card.m_number.fill('\xFF');
    std::copy(gbk.begin(), gbk.end(), card.m_number.begin());
    card.m_start = *from;
    card.m_end = *to;
    return card;
}

TCardDate TCardDate::FromHex(const QString &hexNumber)
{
    TCardDate card;
    card.m_number.fill('\xFF');
    // Stops at the tenth byte, an odd last digit or the first pair that is not hex; the bytes not
    // reached stay 0xFF.
    for (qsizetype i = 0; i + 1 < hexNumber.size() && i / 2 < 10; i += 2) {
        const int high = HexValue(hexNumber[i]);
        const int low = HexValue(hexNumber[i + 1]);
        if (high < 0 || low < 0)
            break;
        card.m_number[static_cast<size_t>(i / 2)] = static_cast<char>(high << 4 | low);
    }
    return card;
}

QString TCardDate::CardNumber() const
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    QString text(20, Qt::Uninitialized);
    QChar *out = text.data();
    for (const char byte : m_number) {
        // Where char is signed, a byte such as 0xBE would shift to a negative index.
        const auto b = static_cast<unsigned char>(byte);
        *out++ = QLatin1Char(kDigits[b >> 4]);
        *out++ = QLatin1Char(kDigits[b & 0x0F]);
    }
    return text;
}

QDate TCardDate::DateOf(quint16 days)
{
    if (days == kZeroDate)
        return QDate(1899, 12, 30);
    return days == kNoDate ? QDate() : Epoch().addDays(days);
}
