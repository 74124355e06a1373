/*
 * Turns the first three cells of sheet rows (plate, start, end) into plate lines, a usable flag
 * per row, problem texts and a list of repeated cards. Import streams rows from a reader and Build
 * walks a grid, but both feed the same TWhiteListBuilder: Take per row, then Finish once.
 * LimitToBoard may follow and drops the lines whose plate gives no card bytes. Row index, line
 * index and usable bit stay in step throughout, and the download lines are the usable rows in
 * order.
 */
#include "tools/whitelist/TWhiteListImport.h"

#include "infra/TCardRules.h"
#include "infra/TDateText.h"
#include "sheets/TSheetCause.h"
#include "sheets/TSheetReader.h"

#include <QCoreApplication>
#include <QHash>
#include <algorithm>
#include <new>
#include <vector>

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

// Removes blanks inside the text as well, unlike TrimCell, which only cuts the ends: "AB 12"
// becomes "AB12".
QString WithoutBlanks(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (!c.isSpace())
            out += c;
    return out;
}

// The cards of a list, for finding the row that gave a card first: an open-addressing table of
// row indexes and the cards' hashes (8 bytes a slot), the card texts themselves not kept (a
// candidate's card is made again from its plate when the hashes agree).
class TCardSet final
{
public:
    // The index of the row that gave the card first, or -1 after adding this one.
    template <typename CardOf>
    qsizetype FindOrAdd(const QString &card, qsizetype index, CardOf cardOf)
    {
        // Grows before the table is more than three quarters full, so a free slot always remains
        // and the probe below ends. With 1024 slots, the call that finds 768 cards stored doubles
        // it. An empty table gives 4 > 0 and also grows, so the mask is never taken from size 0.
        if ((m_count + 1) * 4 > static_cast<qsizetype>(m_slots.size()) * 3)
            Grow();
        // Cut to 32 bits first, because the slot position must come from the same bits the slot
        // stores; Grow has nothing else to place an entry by.
        const auto hash = static_cast<quint32>(qHash(card, 0x9E3779B9u));
        const size_t mask = m_slots.size() - 1;
        for (size_t at = hash & mask;; at = (at + 1) & mask) {
            const quint64 slot = m_slots[at];
            if (slot == 0) {
                // The index is stored plus one, so that row 0 with hash 0 gives 1 and is not
                // mistaken for a free slot.
                m_slots[at] = static_cast<quint64>(hash) << 32 | static_cast<quint64>(index + 1);
                ++m_count;
                return -1;
            }
            const auto earlier = static_cast<qsizetype>(slot & 0xFFFFFFFFu) - 1;
            // Equal hashes do not prove equal cards, so the earlier row's card is rebuilt and
            // compared. If it differs, probing goes on to the next slot.
            if (static_cast<quint32>(slot >> 32) == hash && cardOf(earlier) == card)
                return earlier;
        }
    }
    void Clear()
    {
        m_slots = {};
        m_count = 0;
    }

private:
    void Grow()
    {
        std::vector<quint64> old = std::move(m_slots);
        // Sizes run 1024, 2048, 4096 and so on. They must stay powers of two, since size - 1
        // serves as the bit mask.
        m_slots.assign(std::max<size_t>(1024, old.size() * 2), 0);
        const size_t mask = m_slots.size() - 1;
        for (const quint64 slot : old) {
            if (slot == 0)
                continue;
            // The stored entries are already distinct, so each one just takes the first free slot
            // from its new position, with no card comparison.
            size_t at = static_cast<size_t>(slot >> 32) & mask;
            while (m_slots[at] != 0)
                at = (at + 1) & mask;
            m_slots[at] = slot;
        }
    }

    std::vector<quint64> m_slots; // hash << 32 | row index + 1; 0: free
    qsizetype m_count = 0;
};

} // namespace

QString TWhiteListImportResult::CountText() const
{
    // Counts every row taken, including those that are not usable.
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

// The import's rules, row by row as a reader meets them: the first row taken is the header, each
// following row must come next (a blank row has an empty plate and ends the walk).
class TWhiteListBuilder final
{
public:
    explicit TWhiteListBuilder(const QDateTime &now) : m_thisYear(now.date().year())
    {
        // Kept in the result so that Entries() caps end dates from the same moment the rows were
        // judged by.
        m_result.m_now = now;
    }

    // False when the walk has ended.
    bool Take(int rowNumber, const std::array<QString, 3> &cells)
    {
        // The header's cells are not looked at, only its row number. A header in row 3 makes row 4
        // the first data row and the next one expected.
        if (m_next == 0) { // the header
            m_next = rowNumber + 1;
            m_result.rows.m_firstRow = m_next;
            return true;
        }
        // A gap in the numbering ends the walk like a blank plate does: when row 6 is due and row
        // 7 arrives, nothing more is taken.
        if (rowNumber != m_next)
            return false;
        const QString plate = TrimCell(cells[0]);
        if (plate.isEmpty())
            return false;
        ++m_next;
        AddRow(plate, TrimCell(cells[1]), TrimCell(cells[2]));
        return true;
    }

    // Call it once, after the last Take: the result is moved out and the builder is spent.
    TWhiteListImportResult Finish(const QString &encoding)
    {
        m_result.encoding = encoding;
        m_cards.Clear();
        // AddRow grows the bits in steps, so 70 rows have 128 bits at this point. This cuts them
        // back to one bit per row.
        m_usable.resize(m_result.rows.m_lines.size());
        m_result.rows.m_usable = m_usable;
        // The usable rows (duplicates are not) are the download lines.
        QList<qsizetype> downloadRows;
        downloadRows.reserve(m_usable.count(true));
        for (qsizetype i = 0; i < m_usable.size(); ++i)
            if (m_usable.testBit(i))
                downloadRows.append(i);
        m_result.downloadLines = m_result.rows.m_lines.Pick(downloadRows);
        // A second hold on the same lines: LimitToBoard later narrows downloadLines, while
        // Entries() still covers every row found usable here.
        m_result.m_entryLines = m_result.downloadLines;
        return std::move(m_result);
    }

private:
    struct TConverted
    {
        QDateTime value; // invalid: the text does not convert
        int year = 0;
        bool held = false; // a card's date field holds it (TCardRules)
    };
    // Each problem twice: in English for logs and ledctl, in Chinese for the window.
    struct TProblem
    {
        QString reason;
        QString text;
        bool Empty() const { return reason.isEmpty(); }
    };

    // White lists repeat the same few dates; a local date-time costs a time zone lookup, so
    // each distinct text is converted once.
    const TConverted &Convert(const QString &text)
    {
        // Texts that do not convert are kept too, with an invalid value, so a repeated bad date is
        // also tried only once.
        auto it = m_converted.constFind(text);
        if (it == m_converted.constEnd()) {
            TConverted c;
            if (TDateText::ToDateTime(text, &c.value)) {
                c.year = c.value.date().year();
                c.held = TCardRules::DateFieldHolds(c.value.date());
            }
            it = m_converted.insert(text, c);
        }
        return *it;
    }

    // An empty result means the date is acceptable. The tests run from empty to unreadable to out
    // of range, so the text names the first cause that applies.
    static TProblem Problem(bool isStart, const QString &text, bool valid, bool held)
    {
        if (!text.isEmpty() && valid && held)
            return {};
        const QString what = QLatin1String(isStart ? "start" : "end");
        const QString shown = isStart ? QCoreApplication::translate("TWhiteListImport", "开始日期")
                                      : QCoreApplication::translate("TWhiteListImport", "结束日期");
        if (text.isEmpty())
            return {what + QStringLiteral(" date is empty"),
                    QCoreApplication::translate("TWhiteListImport", "%1为空").arg(shown)};
        if (!valid)
            return {what + QStringLiteral(" date \"") + text + QStringLiteral("\" is not a date"),
                    QCoreApplication::translate("TWhiteListImport", "%1 \"%2\" 不是日期")
                        .arg(shown, text)};
        if (!held)
            return {what + QStringLiteral(" date \"") + text +
                        QStringLiteral("\" lies outside the years 2000 to 2099"),
                    QCoreApplication::translate("TWhiteListImport",
                                                "%1 \"%2\" 不在2000年至2099年之间")
                        .arg(shown, text)};
        return {};
    }

    void AddRow(const QString &plate, const QString &startText, const QString &endText)
    {
        TWhiteListImportResult &result = m_result;
        // The row is appended below whatever its dates are like, so this index also fits its row
        // number and its usable bit.
        const qsizetype index = result.rows.m_lines.size();
        const int rowNumber = result.rows.RowNumber(index);
        // Copies, not references: the second Convert may insert into the hash, which can move its
        // entries and leave a reference from the first dangling.
        const TConverted start = Convert(startText);
        const TConverted end = Convert(endText);
        result.rows.m_lines.append(plate, startText, start.value, endText, end.value);
        // A card's date field holds the years 2000 to 2099: a start outside them (or an end
        // before them) cannot be downloaded as it stands. A capped end date (now + 15 years)
        // is one the field holds.
        const TProblem startProblem = Problem(true, startText, start.value.isValid(), start.held);
        // An end more than 20 years ahead passes because Entries() replaces it with now + 15
        // years. In 2024, an end in 2120 is 96 years ahead and accepted, although the field does
        // not hold 2120 itself.
        const TProblem endProblem = Problem(false, endText, end.value.isValid(),
                                            end.held || end.year - m_thisYear > 20);
        bool usable = startProblem.Empty() && endProblem.Empty();
        if (usable) {
            const QString card = TCardRules::CardNumber(plate);
            // Only rows with good dates reach the set, so a row with a bad date does not turn a
            // later good row for the same card into a duplicate. The first good row keeps the
            // card.
            const qsizetype first = m_cards.FindOrAdd(card, index, [&](qsizetype earlier) {
                return TCardRules::CardNumber(result.rows.m_lines.PlateAt(earlier).toString());
            });
            if (first >= 0) {
                const int firstRow = result.rows.RowNumber(first);
                result.duplicates.append(TWhiteListDuplicate{firstRow, rowNumber, card});
                result.problems.append(TWhiteListProblem{
                    rowNumber,
                    QStringLiteral("plate \"") + plate +
                        QStringLiteral("\" repeats row %1 (card %2)").arg(firstRow).arg(card),
                    QCoreApplication::translate("TWhiteListImport", "车牌 \"%1\" 与第 %2 行重复")
                        .arg(plate, QString::number(firstRow))});
                usable = false;
            }
        } else {
            const bool both = !startProblem.Empty() && !endProblem.Empty();
            result.problems.append(TWhiteListProblem{
                rowNumber,
                startProblem.reason + (both ? QStringLiteral("; ") : QString()) + endProblem.reason,
                startProblem.text + (both ? QStringLiteral("; ") : QString()) + endProblem.text});
        }
        // Doubling from 64 bits avoids a resize for each row.
        if (m_usable.size() <= index)
            m_usable.resize(std::max<qsizetype>(64, m_usable.size() * 2));
        m_usable.setBit(index, usable);
    }

    TWhiteListImportResult m_result;
    const int m_thisYear;
    int m_next = 0; // the row number the walk takes next; 0 before the header
    QHash<QString, TConverted> m_converted;
    QBitArray m_usable;
    TCardSet m_cards;
};

TWhiteListImportResult TWhiteListImport::Build(const TSheetGrid &grid, const QDateTime &now)
{
    TWhiteListBuilder builder(now);
    // Row numbers are the sheet's, counted from grid.firstRow, and the first refused row ends the
    // walk for good.
    for (size_t i = 0; i < grid.rows.size(); ++i)
        if (!builder.Take(grid.firstRow + static_cast<int>(i), grid.rows[i]))
            break;
    return builder.Finish(grid.encoding);
}

QList<TBlackWhiteDto> TWhiteListImportResult::Entries() const
{
    QList<TBlackWhiteDto> entries;
    entries.reserve(m_entryLines.size());
    const int thisYear = m_now.date().year();
    const QDateTime farEnd = m_now.addYears(15);
    for (const TPlateLine &line : m_entryLines) {
        // The same test as in AddRow, and the two must agree. With now in 2024, an end in 2045 is
        // 21 years ahead and becomes 2039, while one in 2044 is 20 ahead and stays.
        const QDateTime end = line.end.date().year() - thisYear > 20 ? farEnd : line.end;
        entries.append(TBlackWhiteDto{
            WithoutBlanks(line.plate.normalized(QString::NormalizationForm_KC)), end, line.start});
    }
    return entries;
}

TWhiteListRow TWhiteListRows::at(qsizetype index) const
{
    const TPlateLine line = m_lines.at(index);
    return TWhiteListRow{RowNumber(index), line.plate, line.startText, line.endText,
                         Usable(index)};
}

TWhiteListRow TWhiteListRows::value(qsizetype index) const
{
    // An index outside the rows gives a default row, whereas at() needs a valid one.
    return index >= 0 && index < size() ? at(index) : TWhiteListRow();
}

// Relies on downloadLines holding exactly the usable rows in order. It clears the usable flag and
// drops the line together, so that still holds afterwards.
void TWhiteListImport::LimitToBoard(TWhiteListImportResult *result)
{
    QList<qsizetype> kept; // download lines the board takes
    kept.reserve(result->downloadLines.size());
    QList<TWhiteListProblem> problems;
    qsizetype nextProblem = 0;
    qsizetype nextLine = 0;
    TWhiteListRows &rows = result->rows;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const int rowNumber = rows.RowNumber(i);
        // Merges the old problems with the new ones by row number. A row gets at most one, since
        // rows with an earlier problem are not usable and are skipped below.
        while (nextProblem < result->problems.size() &&
               result->problems[nextProblem].row <= rowNumber)
            problems.append(result->problems[nextProblem++]);
        if (!rows.Usable(i))
            continue;
        const qsizetype line = nextLine++;
        const QString plate = rows.Lines().PlateAt(i).toString();
        QString reason;
        const auto bytes = TCardRules::CardBytes(plate, &reason);
        if (bytes) {
            kept.append(line);
            continue;
        }
        rows.SetUsable(i, false);
        const QString number = TCardRules::CardNumber(plate);
        QString text;
        // The window text is chosen by words in the English reason from CardBytes, so those words
        // and these tests must change together. A reason that matches neither test gets the length
        // text.
        if (number.isEmpty())
            text = QCoreApplication::translate("TWhiteListImport", "车牌为空");
        else if (reason.contains(QLatin1String("not GBK")))
            text = QCoreApplication::translate("TWhiteListImport", "车牌 \"%1\" 含有显示屏无法存储的字符").arg(plate);
        else if (reason.contains(QLatin1String("begins with 00")))
            text = QCoreApplication::translate("TWhiteListImport", "车牌 \"%1\" 以00开头, 显示屏无法存储").arg(plate);
        else
            text = QCoreApplication::translate("TWhiteListImport", "车牌 \"%1\" 超过10个字节, 显示屏无法存储").arg(plate);
        problems.append(TWhiteListProblem{rowNumber, reason, text});
    }
    while (nextProblem < result->problems.size())
        problems.append(result->problems[nextProblem++]);
    // kept is an ordered subset of the line positions, so equal sizes mean that no line was
    // dropped.
    if (kept.size() != result->downloadLines.size())
        result->downloadLines = result->downloadLines.Pick(kept);
    result->problems = std::move(problems);
}

bool TWhiteListImport::Import(const QString &path, TCsvEncoding encoding)
{
    QString cause;
    try {
        // Rows go into the result as the reader meets them.
        TWhiteListBuilder builder(QDateTime::currentDateTime());
        QString encodingName;
        // The builder's false return tells the reader that the walk has ended. That is not a read
        // failure, and the rows taken so far become the result.
        if (TSheetReader::ReadRows(
                path,
                [&](int row, const std::array<QString, 3> &cells) { return builder.Take(row, cells); },
                &encodingName, &cause, encoding)) {
            // Assigned only on success, so a failed import leaves the result of the previous one
            // in place.
            m_result = builder.Finish(encodingName);
            m_error.clear();
            return true;
        }
    } catch (const std::bad_alloc &) {
        // The builder lives inside the try block, so its partly built rows are freed before the
        // messages below need memory.
        cause = QStringLiteral("not enough memory to read this file");
    }
    m_error = QStringLiteral("Cannot read \"") + path + QStringLiteral("\": ") + cause;
    m_message = QCoreApplication::translate("TWhiteListImport", "无法读取文件 \"%1\": %2")
                    .arg(path, TSheetCause::Local(cause));
    return false;
}
