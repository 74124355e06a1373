/*
 * Splits plate lines at "--", converts their two dates, and packs many lines into TPlateLines.
 * Plates are stored end to end in one string and dates in a table; a line is then a small record
 * of offset, length and two table indexes, which Make builds and at turns back into a TPlateLine.
 * ParsePlateLines shares one date cache across the whole list, while TPlateLine::Parse uses one
 * for its single line.
 */
#include "infra/TPlateLine.h"

#include "infra/TDateText.h"

#include <QHash>

namespace {

const QString kSeparator = QStringLiteral("--");

// Part n of a line split at "--": 0 before the first, 1 between the first and the second,
// 2 after the second.
QString LinePart(const QString &line, int n)
{
    // For "A--B--C" first is 1 and second is 4, giving "A", "B" and "C". A line without a
    // separator is all part 0, and any third "--" stays inside part 2.
    const qsizetype first = line.indexOf(kSeparator);
    if (n == 0)
        return first < 0 ? line : line.left(first);
    if (first < 0)
        return {};
    // The search resumes behind the two characters of the first separator, so "A----C" has second
    // at 3 and an empty part 1.
    const qsizetype second = line.indexOf(kSeparator, first + 2);
    if (n == 1)
        return second < 0 ? line.mid(first + 2) : line.mid(first + 2, second - first - 2);
    return second < 0 ? QString() : line.mid(second + 2);
}

// Date texts repeat in white lists, and a local date-time costs a time zone lookup: each
// distinct text is converted once per list.
class TDateCache final
{
public:
    QDateTime Of(const QString &text)
    {
        auto it = m_values.constFind(text);
        if (it == m_values.constEnd()) {
            QDateTime value;
            TDateText::ToDateTime(text, &value);
            // The value is stored whatever the conversion made of it, so a text that is no date is
            // not tried again either.
            it = m_values.insert(text, value);
        }
        return *it;
    }

private:
    QHash<QString, QDateTime> m_values;
};

TPlateLine ParseWith(const QString &line, TDateCache &dates)
{
    TPlateLine out;
    out.plate = LinePart(line, 0).trimmed();
    out.startText = LinePart(line, 1).trimmed();
    out.endText = LinePart(line, 2).trimmed();
    out.start = dates.Of(out.startText);
    out.end = dates.Of(out.endText);
    return out;
}

} // namespace

QString TPlateLine::Text() const
{
    return plate + kSeparator + startText + kSeparator + endText;
}

TPlateLine TPlateLine::Parse(const QString &line)
{
    TDateCache dates;
    return ParseWith(line, dates);
}

TPlateLines ParsePlateLines(const QStringList &lines)
{
    TDateCache dates;
    TPlateLines out;
    out.reserve(lines.size());
    for (const QString &line : lines)
        out.append(ParseWith(line, dates));
    return out;
}

TPlateLines::TPlateLines(std::initializer_list<TPlateLine> lines)
{
    reserve(static_cast<qsizetype>(lines.size()));
    for (const TPlateLine &line : lines)
        append(line);
}

// Finds or adds the m_dates entry for a text. With a null value any entry of that text will do,
// and a new one is converted here; otherwise the stored value must match too. The same text with
// another value gets an entry of its own, so lines already stored keep their dates.
quint32 TPlateLines::DateIndex(const QString &text, const QDateTime *value)
{
    auto it = m_dateIndex.constFind(text);
    if (it != m_dateIndex.constEnd() && (!value || m_dates.at(*it).value == *value))
        return *it;
    TDate date{text, {}};
    if (value)
        date.value = *value;
    else
        TDateText::ToDateTime(text, &date.value);
    const auto index = static_cast<quint32>(m_dates.size());
    m_dates.append(std::move(date));
    // The hash keeps pointing to the first entry of a text. The iterator is still valid here
    // because only m_dates has changed since the look-up.
    if (it == m_dateIndex.constEnd())
        m_dateIndex.insert(text, index);
    return index;
}

TPlateLines::TRecord TPlateLines::Make(QStringView plate, const QString &startText,
                                       const QDateTime *start, const QString &endText,
                                       const QDateTime *end)
{
    TRecord record;
    // The offset must be read before the plate is appended: with "ABC" stored, adding "DE" gives
    // plateAt 3 and plateLength 2.
    record.plateAt = static_cast<quint32>(m_plates.size());
    record.plateLength = static_cast<quint32>(plate.size());
    m_plates.append(plate);
    record.start = DateIndex(startText, start);
    record.end = DateIndex(endText, end);
    return record;
}

void TPlateLines::append(const TPlateLine &line)
{
    m_records.append(Make(line.plate, line.startText, &line.start, line.endText, &line.end));
}

void TPlateLines::append(QStringView plate, const QString &startText, const QDateTime &start,
                         const QString &endText, const QDateTime &end)
{
    m_records.append(Make(plate, startText, &start, endText, &end));
}

void TPlateLines::insert(qsizetype index, const TPlateLine &line)
{
    // Only the record goes to the given position. The plate still lands at the end of m_plates, so
    // the order of the texts there may differ from the order of the lines.
    m_records.insert(index, Make(line.plate, line.startText, &line.start, line.endText, &line.end));
}

TPlateLine TPlateLines::at(qsizetype index) const
{
    const TRecord &r = m_records.at(index);
    const TDate &start = m_dates.at(r.start);
    const TDate &end = m_dates.at(r.end);
    return TPlateLine{m_plates.mid(r.plateAt, r.plateLength), start.text, end.text, start.value,
                      end.value};
}

TPlateLine TPlateLines::value(qsizetype index) const
{
    return index >= 0 && index < size() ? at(index) : TPlateLine();
}

QStringView TPlateLines::PlateAt(qsizetype index) const
{
    const TRecord &r = m_records.at(index);
    // The view points into m_plates and copies nothing, so use it only while this list exists and
    // is unchanged.
    return QStringView(m_plates).mid(r.plateAt, r.plateLength);
}

TPlateLines TPlateLines::Pick(const QList<qsizetype> &indexes) const
{
    TPlateLines out;
    // The texts and tables are taken over whole, so the offsets and indexes in the picked records
    // hold without translation. An index may occur twice and then gives two lines.
    out.m_plates = m_plates;
    out.m_dates = m_dates;
    out.m_dateIndex = m_dateIndex;
    out.m_records.reserve(indexes.size());
    for (const qsizetype index : indexes)
        out.m_records.append(m_records.at(index));
    return out;
}

qsizetype TPlateLines::HeldBytes() const
{
    // Capacities are counted, not sizes, so reserved but unused room is included; a QString
    // character takes two bytes.
    qsizetype bytes = m_plates.capacity() * 2 +
                      m_records.capacity() * static_cast<qsizetype>(sizeof(TRecord)) +
                      m_dates.capacity() * static_cast<qsizetype>(sizeof(TDate));
    for (const TDate &date : m_dates)
        bytes += date.text.capacity() * 2;
    return bytes;
}
