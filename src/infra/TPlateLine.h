#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// One plate line of a white list download, read once: the plate and the two date texts as the
// list shows them, and the dates they convert to (TDateText). The line's text is
// plate + "--" + start text + "--" + end text.
// A plain value: copy it freely between threads (the texts are shared, not copied).
struct TPlateLine final
{
    QString plate;     // trimmed, as listed (blanks inside are kept here)
    QString startText; // trimmed
    QString endText;   // trimmed
    QDateTime start;   // invalid when startText is no date
    QDateTime end;     // invalid when endText is no date

    // plate + "--" + startText + "--" + endText.
    QString Text() const;

    // A line split at "--": part 0 before the first, part 1 between the first and the second,
    // part 2 after the second; each trimmed, the dates converted.
    static TPlateLine Parse(const QString &line);
};

// Plate lines in list order.
using TPlateLines = QList<TPlateLine>;

// Every text line parsed (distinct date texts are converted once).
TPlateLines ParsePlateLines(const QStringList &lines);
