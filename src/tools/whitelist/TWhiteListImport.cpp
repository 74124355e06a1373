#include "tools/whitelist/TWhiteListImport.h"

#include "infra/TCardRules.h"
#include "infra/TDateText.h"
#include "sheets/TSheetCause.h"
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

QString TWhiteListImportResult::SummaryText() const
{
    QString text = CountText();
    if (!encoding.isEmpty())
        text += QCoreApplication::translate("TWhiteListImport", "  编码: %1").arg(encoding);
    if (!duplicates.isEmpty())
        text += QCoreApplication::translate("TWhiteListImport", "  重复 %1 个").arg(duplicates.size());
    return text;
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

    result.encoding = grid.encoding;
    QHash<QString, int> cards; // card number -> sheet row of its first appearance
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
        // Each problem twice: in English for logs and ledctl, in Chinese for the window.
        struct TProblem
        {
            QString reason;
            QString text;
            bool Empty() const { return reason.isEmpty(); }
        };
        auto problem = [](bool isStart, const QString &text, bool valid, bool held) -> TProblem {
            const QString what = QLatin1String(isStart ? "start" : "end");
            const QString shown = isStart ? QCoreApplication::translate("TWhiteListImport", "开始日期")
                                          : QCoreApplication::translate("TWhiteListImport", "结束日期");
            if (text.isEmpty())
                return {what + QStringLiteral(" date is empty"), QCoreApplication::translate("TWhiteListImport", "%1为空").arg(shown)};
            if (!valid)
                return {what + QStringLiteral(" date \"") + text +
                            QStringLiteral("\" is not a date"),
                        QCoreApplication::translate("TWhiteListImport", "%1 \"%2\" 不是日期").arg(shown, text)};
            if (!held)
                return {what + QStringLiteral(" date \"") + text +
                            QStringLiteral("\" lies outside the years 2000 to 2099"),
                        QCoreApplication::translate("TWhiteListImport", "%1 \"%2\" 不在2000年至2099年之间")
                            .arg(shown, text)};
            return {};
        };
        // A capped end date (now + 15 years) is one the field holds.
        const TProblem startProblem = problem(true, row.start, start.value.isValid(), start.held);
        const TProblem endProblem = problem(false, row.end, end.value.isValid(),
                                            end.held || end.year - thisYear > 20);
        row.usable = startProblem.Empty() && endProblem.Empty();
        QString duplicateProblem;
        QString duplicateText;
        if (row.usable) {
            const QString card = TCardRules::CardNumber(row.plate);
            const auto first = cards.constFind(card);
            if (first != cards.constEnd()) {
                result.duplicates.append(TWhiteListDuplicate{*first, row.row, card});
                duplicateProblem = QStringLiteral("plate \"") + row.plate +
                                   QStringLiteral("\" repeats row %1 (card %2)")
                                       .arg(*first)
                                       .arg(card);
                duplicateText = QCoreApplication::translate("TWhiteListImport", "车牌 \"%1\" 与第 %2 行重复")
                                    .arg(row.plate, QString::number(*first));
                row.usable = false;
            } else {
                cards.insert(card, row.row);
            }
        }
        if (!duplicateProblem.isEmpty()) {
            result.problems.append(TWhiteListProblem{row.row, duplicateProblem, duplicateText});
        } else if (row.usable) {
            result.downloadLines.append(
                TPlateLine{row.plate, row.start, row.end, start.value, end.value});
            result.entries.append(
                TBlackWhiteDto{WithoutBlanks(row.plate.normalized(QString::NormalizationForm_KC)),
                               endValue, start.value});
        } else {
            const bool both = !startProblem.Empty() && !endProblem.Empty();
            result.problems.append(TWhiteListProblem{
                row.row,
                startProblem.reason + (both ? QStringLiteral("; ") : QString()) + endProblem.reason,
                startProblem.text + (both ? QStringLiteral("; ") : QString()) + endProblem.text});
        }
        result.rows.append(std::move(row));
    }
    return result;
}

void TWhiteListImport::LimitToBoard(TWhiteListImportResult *result)
{
    TPlateLines lines;
    lines.reserve(result->downloadLines.size());
    QList<TWhiteListProblem> problems;
    qsizetype nextProblem = 0;
    qsizetype nextLine = 0;
    for (TWhiteListRow &row : result->rows) {
        while (nextProblem < result->problems.size() &&
               result->problems[nextProblem].row <= row.row)
            problems.append(result->problems[nextProblem++]);
        if (!row.usable)
            continue;
        const TPlateLine &line = result->downloadLines[nextLine++];
        QString reason;
        const auto bytes = TCardRules::CardBytes(row.plate, &reason);
        if (bytes) {
            lines.append(line);
            continue;
        }
        row.usable = false;
        const QString number = TCardRules::CardNumber(row.plate);
        QString text;
        if (number.isEmpty())
            text = QCoreApplication::translate("TWhiteListImport", "车牌为空");
        else if (reason.contains(QLatin1String("not GBK")))
            text = QCoreApplication::translate("TWhiteListImport", "车牌 \"%1\" 含有显示屏无法存储的字符").arg(row.plate);
        else if (reason.contains(QLatin1String("begins with 00")))
            text = QCoreApplication::translate("TWhiteListImport", "车牌 \"%1\" 以00开头, 显示屏无法存储").arg(row.plate);
        else
            text = QCoreApplication::translate("TWhiteListImport", "车牌 \"%1\" 超过10个字节, 显示屏无法存储").arg(row.plate);
        problems.append(TWhiteListProblem{row.row, reason, text});
    }
    while (nextProblem < result->problems.size())
        problems.append(result->problems[nextProblem++]);
    result->downloadLines = std::move(lines);
    result->problems = std::move(problems);
}

bool TWhiteListImport::Import(const QString &path, TCsvEncoding encoding)
{
    QString cause;
    try {
        TSheetGrid grid;
        if (TSheetReader::Read(path, &grid, &cause, encoding)) {
            TWhiteListImportResult result = Build(grid, QDateTime::currentDateTime());
            m_result = std::move(result);
            m_error.clear();
            return true;
        }
    } catch (const std::bad_alloc &) {
        cause = QStringLiteral("not enough memory to read this file");
    }
    m_error = QStringLiteral("Cannot read \"") + path + QStringLiteral("\": ") + cause;
    m_message = QCoreApplication::translate("TWhiteListImport", "无法读取文件 \"%1\": %2")
                    .arg(path, TSheetCause::Local(cause));
    return false;
}
