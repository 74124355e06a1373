#include "tools/whitelist/TWhiteListImport.h"

#include "infra/TCardRules.h"
#include "infra/TDateText.h"
#include "sheets/TSheetReader.h"

#include <QCoreApplication>
#include <QHash>
#include <new>

namespace {

// Trim as the spreadsheet texts are trimmed: every control character and blank at both ends.
QString TrimCell(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text.at(begin).unicode() <= 0x20 || text.at(begin).isSpace()))
        ++begin;
    while (end > begin && (text.at(end - 1).unicode() <= 0x20 || text.at(end - 1).isSpace()))
        --end;
    return (begin == 0 && end == text.size()) ? text : text.mid(begin, end - begin);
}

QString WithoutBlanks(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (!c.isSpace())
            out += c;
    return out;
}

} // namespace

QString TWhiteListImportResult::CountText() const
{
    return QCoreApplication::translate("TWhiteListImport", " 共 %1 个").arg(rows.size());
}

TWhiteListImportResult TWhiteListImport::Build(const TSheetGrid &grid, const QDateTime &now)
{
    TWhiteListImportResult result;
    const int thisYear = now.date().year();
    const QDateTime farEnd = now.addYears(15);

    // White lists repeat the same few dates; a local date-time costs a time zone lookup, so
    // each distinct text is converted once.
    struct TConverted
    {
        QDateTime value; // invalid: the text does not convert
        int year = 0;
        bool held = false; // a card's date field holds it (TCardRules)
    };
    QHash<QString, TConverted> converted;
    auto convert = [&](const QString &text) -> TConverted {
        auto it = converted.constFind(text);
        if (it == converted.constEnd()) {
            TConverted c;
            if (TDateText::ToDateTime(text, &c.value)) {
                c.year = c.value.date().year();
                c.held = TCardRules::DateFieldHolds(c.value.date());
            }
            it = converted.insert(text, c);
        }
        return *it;
    };

    result.rows.reserve(static_cast<qsizetype>(grid.rows.size()));
    result.downloadLines.reserve(static_cast<qsizetype>(grid.rows.size()));
    result.entries.reserve(static_cast<qsizetype>(grid.rows.size()));
    // The first used row is the header.
    for (size_t i = 1; i < grid.rows.size(); ++i) {
        const auto &cells = grid.rows[i];
        TWhiteListRow row;
        row.row = grid.firstRow + static_cast<int>(i);
        row.plate = TrimCell(cells[0]);
        if (row.plate.isEmpty())
            break;
        row.start = TrimCell(cells[1]);
        row.end = TrimCell(cells[2]);

        const TConverted start = convert(row.start);
        const TConverted end = convert(row.end);
        const QDateTime endValue = end.year - thisYear > 20 ? farEnd : end.value;
        // A card's date field holds the years 2000 to 2099: a start outside them (or an end
        // before them) cannot be downloaded as it stands.
        auto problem = [](const char *what, const QString &text, bool valid,
                          bool held) -> QString {
            if (text.isEmpty())
                return QLatin1String(what) + QStringLiteral(" date is empty");
            if (!valid)
                return QLatin1String(what) + QStringLiteral(" date \"") + text +
                       QStringLiteral("\" is not a date");
            if (!held)
                return QLatin1String(what) + QStringLiteral(" date \"") + text +
                       QStringLiteral("\" lies outside the years 2000 to 2099");
            return {};
        };
        // A capped end date (now + 15 years) is one the field holds.
        const QString startProblem =
            problem("start", row.start, start.value.isValid(), start.held);
        const QString endProblem = problem("end", row.end, end.value.isValid(),
                                           end.held || end.year - thisYear > 20);
        row.usable = startProblem.isEmpty() && endProblem.isEmpty();
        if (row.usable) {
            result.downloadLines.append(
                TPlateLine{row.plate, row.start, row.end, start.value, end.value});
            result.entries.append(
                TBlackWhiteDto{WithoutBlanks(row.plate), endValue, start.value});
        } else {
            const QString glue = startProblem.isEmpty() || endProblem.isEmpty()
                                     ? QString()
                                     : QStringLiteral("; ");
            result.problems.append(TWhiteListProblem{row.row, startProblem + glue + endProblem});
        }
        result.rows.append(std::move(row));
    }
    return result;
}

bool TWhiteListImport::Import(const QString &path)
{
    QString cause;
    try {
        TSheetGrid grid;
        if (TSheetReader::Read(path, &grid, &cause)) {
            TWhiteListImportResult result = Build(grid, QDateTime::currentDateTime());
            m_result = std::move(result);
            m_error.clear();
            return true;
        }
    } catch (const std::bad_alloc &) {
        cause = QStringLiteral("not enough memory to read this file");
    }
    m_error = QStringLiteral("Cannot read \"") + path + QStringLiteral("\": ") + cause;
    return false;
}
