#pragma once

#include <QDate>
#include <QString>
#include <array>
#include <optional>
#include <string_view>

// One card (a plate) of a card download, as small as the board's own card record: the card
// number (the GBK bytes of the plate, at most 10, padded with 0xFF) and its period as days
// since 2000-01-01 (a card's date field holds the years 2000 to 2099 only, and the zero date
// 1899-12-30). 14 bytes, so that a list of a million cards costs 14 MB while it waits to be
// sent.
// A plain value.
class TCardDate final
{
public:
    TCardDate() = default;
    // A card from the number's GBK bytes; nothing when there are more than 10 of them or a date
    // is one the date field cannot hold (TCardRules::DateFieldHolds).
    static std::optional<TCardDate> Make(std::string_view gbk, const QDate &start,
                                         const QDate &end);
    // A card from its number as frame text (hex digits, see CardNumber) with dates left
    // invalid; for reading a board's answer about cards whose period does not matter.
    static TCardDate FromHex(const QString &hexNumber);

    // The number as frame text: the GBK bytes as upper-case hex, padded with "FF" to 20 digits.
    QString CardNumber() const;
    // Invalid for a card made by FromHex.
    QDate StartDate() const { return DateOf(m_start); }
    QDate EndDate() const { return DateOf(m_end); }

private:
    static constexpr quint16 kNoDate = 0xFFFF;
    static QDate DateOf(quint16 days);

    std::array<char, 10> m_number{};
    quint16 m_start = kNoDate;
    quint16 m_end = kNoDate;
};
