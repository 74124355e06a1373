#pragma once

#include <QDateTime>
#include <QString>

#include <optional>
#include <string>

// What a board's card record can hold, in one place for the white list import, the card
// download and ledctl: a card number (the plate as it is sent: Unicode NFKC, so full-width
// letters and digits become ASCII; blanks removed, upper-cased,
// at most 10 GBK bytes, not beginning with "00") and two date fields (a year within the
// century: 2000 to 2099, or the empty date 1899-12-30).
// Stateless; any thread.
class TCardRules final
{
public:
    // The plate as the board receives it.
    static QString CardNumber(const QString &plate);
    // Empty when the board can store the plate; otherwise why not, e.g.
    // "plate \"京Aü1\" cannot be stored on a board (not GBK once upper-cased)".
    static QString PlateProblem(const QString &plate);
    // The card number's GBK bytes when the board can store the plate; otherwise nothing, and
    // *problem (when given) says why, as PlateProblem does.
    static std::optional<std::string> CardBytes(const QString &plate, QString *problem = nullptr);
    // True when a date field can hold the date.
    static bool DateFieldHolds(const QDate &date);
    // The end date a card is given: one more than 20 calendar years after now's year becomes
    // the moment 15 years after now (as for the cameras' white list entries).
    static QDateTime CappedEnd(const QDateTime &end, const QDateTime &now);
};
