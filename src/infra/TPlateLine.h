#pragma once

#include "infra/TIndexIterator.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <initializer_list>
#include <iterator>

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

// Plate lines in list order, kept compactly: the plates in one text, each distinct date text
// (with the date it converts to) once, and per line 16 bytes of offsets and numbers; a million
// lines of a white list take about 32 MB. Lines are handed out by value (a TPlateLine made on
// access). Lines picked from a list (Pick) share its texts.
// A value with implicitly shared storage: copies are cheap, a copy changed is detached; copy it
// freely between threads.
class TPlateLines final
{
public:
    using const_iterator = TIndexIterator<TPlateLines, TPlateLine>;

    TPlateLines() = default;
    TPlateLines(std::initializer_list<TPlateLine> lines);

    qsizetype size() const { return m_records.size(); }
    bool isEmpty() const { return m_records.isEmpty(); }
    void reserve(qsizetype lines) { m_records.reserve(lines); }
    void clear() { *this = TPlateLines(); }

    // index < size().
    TPlateLine at(qsizetype index) const;
    TPlateLine operator[](qsizetype index) const { return at(index); }
    // An empty line when index is out of range.
    TPlateLine value(qsizetype index) const;
    // The plate of a line without making the whole line (index < size()).
    QStringView PlateAt(qsizetype index) const;

    void append(const TPlateLine &line);
    // A line whose dates the caller converted from its texts already (no look-up needed).
    void append(QStringView plate, const QString &startText, const QDateTime &start,
                const QString &endText, const QDateTime &end);
    TPlateLines &operator<<(const TPlateLine &line)
    {
        append(line);
        return *this;
    }
    void insert(qsizetype index, const TPlateLine &line);

    // The lines at the given indexes (ascending or not), sharing this list's texts.
    TPlateLines Pick(const QList<qsizetype> &indexes) const;

    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size()); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }

    // Heap bytes the list holds (its share of shared texts included), for measurements.
    qsizetype HeldBytes() const;

private:
    struct TRecord
    {
        quint32 plateAt = 0;
        quint32 plateLength = 0;
        quint32 start = 0; // index into m_dates
        quint32 end = 0;
    };
    struct TDate
    {
        QString text;
        QDateTime value;
    };
    TRecord Make(QStringView plate, const QString &startText, const QDateTime *start,
                 const QString &endText, const QDateTime *end);
    quint32 DateIndex(const QString &text, const QDateTime *value);

    QString m_plates;
    QList<TDate> m_dates;
    QHash<QString, quint32> m_dateIndex;
    QList<TRecord> m_records;
};

// Every text line parsed (distinct date texts are converted once).
TPlateLines ParsePlateLines(const QStringList &lines);
