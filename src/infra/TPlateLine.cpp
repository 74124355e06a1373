#include "infra/TPlateLine.h"

#include "infra/TDateText.h"

#include <QHash>

namespace {

const QString kSeparator = QStringLiteral("--");

// Part n of a line split at "--": 0 before the first, 1 between the first and the second,
// 2 after the second.
QString LinePart(const QString &line, int n)
{
    const qsizetype first = line.indexOf(kSeparator);
    if (n == 0)
        return first < 0 ? line : line.left(first);
    if (first < 0)
        return {};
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
