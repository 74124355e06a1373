#pragma once

#include <QDateTime>
#include <QString>

// The date texts a white list accepts, as an operator types them into a spreadsheet:
// year-month-day with "-", "/" or "." between the parts (2021-05-18, 2021/5/18, 2021.5.18),
// optionally followed by a time of day (08:30, 08:30:15, 08:30:15.250). Stateless; any thread.
class TDateText final
{
public:
    // Converts a trimmed date text. False (and *out untouched) when the text is not a valid
    // date of that form, e.g. 2021-13-01, 2021-02-30 or a text with trailing characters.
    static bool ToDateTime(const QString &text, QDateTime *out);

    // The text a real date cell is shown as: yyyy-MM-dd, plus " hh:mm:ss" when it has a time.
    static QString FromDateTime(const QDateTime &value);
};
