/*
 * Turns the first worksheet of a zipped XML workbook into a grid of texts. The package relations
 * lead to the workbook part, whose own relations lead to the sheet, the styles and the shared
 * strings. The order matters: the workbook part sets the date origin and the styles mark the date
 * formats, and both must be known when the sheet handler converts a number. Shared-string cells
 * are only noted during the sheet pass; the strings pass then keeps the entries they show, and the
 * last step puts those in the grid.
 */
#include "sheets/TXlsxSheetReader.h"

#include "sheets/TSheetCellText.h"
#include "sheets/TZipArchive.h"

#include <QDir>
#include <QHash>
#include <algorithm>
#include <charconv>
#include <functional>
#include <limits>
#include <vector>

namespace {

using TAttributes = const char *const *;

QString Text(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// A whole decimal number; fallback when the text is not one.
qint64 Integer(std::string_view text, qint64 fallback)
{
    // from_chars stops at the first character that does not fit, so the end pointer is compared
    // too: "12a" gives the fallback, not 12. So do a leading space, a "+" and a number too large
    // for 64 bits.
    qint64 v = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    return (ec == std::errc() && ptr == text.data() + text.size() && !text.empty()) ? v : fallback;
}

// Element handlers written as lambdas.
class TLambdaHandler final : public TXmlHandler
{
public:
    // The defaults accept everything, so a reader sets only the callbacks it needs. A callback
    // that returns false ends the parse and must have set the cause itself, since ReadXml adds
    // none for it.
    std::function<bool(std::string_view, TAttributes)> start = [](auto, auto) { return true; };
    std::function<bool(std::string_view)> end = [](auto) { return true; };
    std::function<bool(std::string_view)> text = [](auto) { return true; };

    bool Start(std::string_view name, TAttributes attributes) override
    {
        return start(name, attributes);
    }
    bool End(std::string_view name) override { return end(name); }
    bool Text(std::string_view t) override { return text(t); }
};

// A relationship target relative to the part that names it ("worksheets/sheet1.xml" from
// "xl/workbook.xml"), or from the package root when it begins with "/".
QString ResolveTarget(const QString &fromPart, const QString &target)
{
    if (target.startsWith(u'/'))
        return QDir::cleanPath(target.mid(1));
    // The archive looks members up by exact name, so the joined path is normalized:
    // "../customXml/item1.xml" named by "xl/workbook.xml" becomes "customXml/item1.xml".
    const qsizetype slash = fromPart.lastIndexOf(u'/');
    const QString base = slash < 0 ? QString() : fromPart.left(slash + 1);
    return QDir::cleanPath(base + target);
}

// "_rels/.rels" for "", "xl/_rels/workbook.xml.rels" for "xl/workbook.xml".
QString RelsOf(const QString &part)
{
    const qsizetype slash = part.lastIndexOf(u'/');
    return part.left(slash + 1) + QStringLiteral("_rels/") + part.mid(slash + 1) +
           QStringLiteral(".rels");
}

// Calls found(id, type, target) for each relationship of the part, in document order; type is
// the last segment of the relationship type ("worksheet", "styles", ...).
bool ReadRelations(const TZipArchive &zip, const QString &part,
                   const std::function<void(const QString &, const QString &, const QString &)> &found,
                   QString *error)
{
    const QString rels = RelsOf(part);
    // A part without a relationships part simply has no relations: found is not called and the
    // result is true, so callers must check what they collected.
    if (!zip.Has(rels))
        return true;
    TLambdaHandler handler;
    handler.start = [&](std::string_view name, TAttributes a) {
        if (name == "Relationship") {
            const QString type = Text(TXmlHandler::Attribute(a, "Type"));
            found(Text(TXmlHandler::Attribute(a, "Id")), type.mid(type.lastIndexOf(u'/') + 1),
                  ResolveTarget(part, Text(TXmlHandler::Attribute(a, "Target"))));
        }
        return true;
    };
    return zip.ReadXml(rels, handler, error);
}

// Column (0-based) and row (1-based) of a reference such as "C12"; false when it is not one.
bool ParseReference(std::string_view ref, qint64 *column, qint64 *row)
{
    // The letters are digits of a base-26 number that run from A = 1 to Z = 26. For "AB7" c is 1,
    // then 1 * 26 + 2 = 28, so the column is 27 and the row 7. Clearing bit 0x20 turns lower case
    // into upper case.
    size_t i = 0;
    qint64 c = 0;
    for (; i < ref.size() && ((ref[i] >= 'A' && ref[i] <= 'Z') || (ref[i] >= 'a' && ref[i] <= 'z'));
         ++i) {
        c = c * 26 + ((ref[i] & ~0x20) - 'A' + 1);
        // Tested after each letter, so a long run of letters is refused before c can overflow; the
        // digits below are bounded in the same way.
        if (c > TSheetGridBuilder::MaxColumns)
            return false;
    }
    qint64 r = 0;
    const size_t digits = i;
    for (; i < ref.size() && ref[i] >= '0' && ref[i] <= '9'; ++i) {
        r = r * 10 + (ref[i] - '0');
        if (r > TSheetGridBuilder::MaxRows)
            return false;
    }
    // Refuses "12" (no letters), "C" (no digits), "C12x" (something left over) and "C0". A refused
    // reference leaves both outputs as they were.
    if (c == 0 || i == digits || i != ref.size() || r == 0)
        return false;
    *column = c - 1;
    *row = r;
    return true;
}

// What a cell's t attribute makes of its value.
enum class TCellType { Number, Shared, Text, Bool, IsoDate };

// A text of a string cell: escapes decoded, cut to the longest cell text.
QString StringText(QByteArrayView utf8)
{
    return TSheetCellText::Cut(TSheetCellText::DecodeEscapes(
        QString::fromUtf8(utf8.first(std::min(utf8.size(), TSheetCellText::MaxBytes)))));
}

// Bytes of a cell's value kept while it is read (the rest could never be shown).
void AppendCapped(QByteArray *to, std::string_view piece)
{
    const qsizetype room = TSheetCellText::MaxBytes + 1 - to->size();
    if (room > 0)
        to->append(piece.data(), std::min<qsizetype>(room, static_cast<qsizetype>(piece.size())));
}

// A cell of columns A to C that shows a shared string, resolved once the sheet is read.
// Each part is read at most once, whatever the relationships say: the workbook, its first
// worksheet, its first styles part and its first shared-strings part. The sheet is read before
// the shared strings, and of those only the ones that cells of columns A to C show are kept;
// the rest of the table costs one counter.
class TWorkbook final
{
public:
    explicit TWorkbook(const TZipArchive &zip) : m_zip(zip) {}

    // Writes *grid only at the very end, so a failed read leaves the caller's grid untouched. Each
    // step that fails returns at once with the cause already set.
    bool Read(TSheetGrid *grid, QString *error)
    {
        QString workbook;
        if (!ReadRelations(
                m_zip, QString(),
                [&](const QString &, const QString &type, const QString &target) {
                    if (workbook.isEmpty() && type == QStringLiteral("officeDocument"))
                        workbook = target;
                },
                error))
            return false;
        if (workbook.isEmpty())
            workbook = QStringLiteral("xl/workbook.xml");
        if (!m_zip.Has(workbook)) {
            *error = QStringLiteral("not an .xlsx workbook (no workbook part)");
            return false;
        }
        QString sheetId;
        if (!ReadWorkbook(workbook, &sheetId, error))
            return false;
        if (sheetId.isEmpty()) {
            *error = QStringLiteral("the workbook has no worksheet");
            return false;
        }
        QString sheet, strings, styles;
        if (!ReadRelations(
                m_zip, workbook,
                [&](const QString &id, const QString &type, const QString &target) {
                    // The sheet is found by the id the workbook gives it, strings and styles by
                    // their type. The id is tested first, so the relationship that names the sheet
                    // is not also taken for one of the others.
                    if (sheet.isEmpty() && id == sheetId)
                        sheet = target;
                    else if (strings.isEmpty() && type == QStringLiteral("sharedStrings"))
                        strings = target;
                    else if (styles.isEmpty() && type == QStringLiteral("styles"))
                        styles = target;
                },
                error))
            return false;
        if (sheet.isEmpty() || !m_zip.Has(sheet)) {
            *error = QStringLiteral("the part of the first worksheet is missing");
            return false;
        }
        // A part named twice (styles that are also the sheet) is still read only for its
        // first role.
        if (!styles.isEmpty() && styles != sheet && m_zip.Has(styles) &&
            !ReadStyles(styles, error))
            return false;
        // The styles must be in place by now, because CellText looks them up while the sheet is
        // parsed. Without a styles part m_dateStyles stays empty and date serials show as plain
        // numbers.
        TSheetGridBuilder builder;
        if (!ReadSheet(sheet, &builder, error))
            return false;
        // Cells that refer to a missing table fail below.
        if (m_largestIndex >= 0 && !strings.isEmpty() && strings != sheet && strings != styles &&
            m_zip.Has(strings) && !ReadStrings(strings, error))
            return false;
        // Indexes count from 0, so with 10 entries the largest valid one is 9. Cells beyond column
        // C take part in this test too. Once it has passed, ReadStrings has met every index in
        // m_needed, so the lookup below finds an exact match.
        if (m_largestIndex >= 0 && m_largestIndex >= m_stringCount) {
            *error = QStringLiteral("cell %1: refers to shared string %2, which the workbook "
                                    "does not have")
                         .arg(m_largestIndexCell)
                         .arg(m_largestIndex);
            return false;
        }
        for (const TSharedCell &cell : m_shared) {
            // m_texts runs parallel to m_needed: with m_needed {2, 5}, index 5 is found at
            // position 1 and shows m_texts[1].
            const auto at = std::lower_bound(m_needed.begin(), m_needed.end(), cell.index);
            builder.Put(cell.row, cell.column, m_texts[static_cast<size_t>(at - m_needed.begin())]);
        }
        *grid = builder.Take();
        return true;
    }

private:
    // Takes the date system and the id of the first sheet that has one. Attribute compares names
    // without their prefix, so "id" matches r:id but not sheetId.
    bool ReadWorkbook(const QString &part, QString *sheetId, QString *error)
    {
        TLambdaHandler handler;
        handler.start = [&](std::string_view name, TAttributes a) {
            if (name == "workbookPr") {
                const std::string_view v = TXmlHandler::Attribute(a, "date1904");
                if (v == "1" || v == "true")
                    m_origin = QDate(1904, 1, 1);
            } else if (name == "sheet" && sheetId->isEmpty()) {
                *sheetId = Text(TXmlHandler::Attribute(a, "id"));
            }
            return true;
        };
        return m_zip.ReadXml(part, handler, error);
    }

    // Counts the table's entries and keeps the texts of m_needed (sorted, distinct).
    bool ReadStrings(const QString &part, QString *error)
    {
        QByteArray text;
        int phonetic = 0;
        bool inText = false;
        bool keep = false;
        size_t next = 0; // the next entry of m_needed
        m_texts.assign(m_needed.size(), QString());
        TLambdaHandler handler;
        handler.start = [&](std::string_view name, TAttributes) {
            if (name == "si") {
                text.resize(0);
                // m_needed is ascending and m_stringCount grows by one per entry, so comparing
                // with the next wanted index is enough. With m_needed {2, 5}, entries 0 and 1 are
                // skipped, entry 2 fills m_texts[0] and entry 5 fills m_texts[1].
                keep = next < m_needed.size() && m_needed[next] == m_stringCount;
            } else if (name == "rPh") {
                ++phonetic;
            } else if (name == "t") {
                // An entry may hold several runs, each with its own t; text is cleared only at si,
                // so the runs join up. A t within rPh is a phonetic guide and stays out.
                inText = keep && phonetic == 0;
            }
            return true;
        };
        handler.end = [&](std::string_view name) {
            if (name == "si") {
                if (keep)
                    m_texts[next++] = StringText(text);
                keep = false;
                // Skipped entries count as well, because this is both the index of the next entry
                // and the total that Read checks the largest index against.
                ++m_stringCount;
            } else if (name == "rPh") {
                --phonetic;
            } else if (name == "t") {
                inText = false;
            }
            return true;
        };
        handler.text = [&](std::string_view t) {
            if (inText)
                AppendCapped(&text, t);
            return true;
        };
        return m_zip.ReadXml(part, handler, error);
    }

    // Fills m_dateStyles with one flag per xf of cellXfs, in order, since a cell's s attribute is
    // an index into that list. The xf elements of cellStyleXfs must stay out, or the positions
    // would shift.
    bool ReadStyles(const QString &part, QString *error)
    {
        QHash<qint64, bool> customDates;
        bool inCellXfs = false;
        std::vector<qint64> xfFormats;
        TLambdaHandler handler;
        handler.start = [&](std::string_view name, TAttributes a) {
            if (name == "numFmt")
                customDates.insert(Integer(TXmlHandler::Attribute(a, "numFmtId"), -1),
                                   TSheetCellText::IsDateFormatCode(
                                       Text(TXmlHandler::Attribute(a, "formatCode"))));
            else if (name == "cellXfs")
                inCellXfs = true;
            else if (inCellXfs && name == "xf")
                xfFormats.push_back(Integer(TXmlHandler::Attribute(a, "numFmtId"), 0));
            return true;
        };
        handler.end = [&](std::string_view name) {
            if (name == "cellXfs")
                inCellXfs = false;
            return true;
        };
        const bool ok = m_zip.ReadXml(part, handler, error);
        // Resolved after the parse, when all the declared formats are known, so their place in the
        // part does not matter. A code the workbook declares for an id goes before the built-in
        // meaning of that id.
        m_dateStyles.reserve(xfFormats.size());
        for (const qint64 id : xfFormats) {
            const auto it = customDates.constFind(id);
            m_dateStyles.push_back(
                it != customDates.constEnd() ? *it : TSheetCellText::IsBuiltinDateFormat(id));
        }
        return ok;
    }

    // Walks rows and cells in document order, keeps a running position for cells that carry no
    // reference, and hands each finished cell to the builder or to NoteShared. At the end m_needed
    // is ready for ReadStrings.
    bool ReadSheet(const QString &part, TSheetGridBuilder *builder, QString *error)
    {
        qint64 row = 0;    // 1-based; 0 before the first row
        qint64 column = 0; // 0-based, of the next cell without a reference
        qint64 cellRow = 0, cellColumn = 0;
        TCellType type = TCellType::Number;
        QByteArray value;
        qint64 style = 0;
        enum class In { Other, Value, InlineText } in = In::Other;
        int phonetic = 0;
        bool inCell = false;
        TLambdaHandler handler;
        handler.start = [&](std::string_view name, TAttributes a) {
            if (name == "c") {
                inCell = true;
                type = TCellType::Number;
                style = 0;
                // The running position is the default and an r attribute overrides it: in row 5, a
                // cell without r that follows C5 is D5.
                cellRow = row;
                cellColumn = column;
                value.resize(0);
                for (; a[0] != nullptr; a += 2) {
                    const std::string_view n = TXmlHandler::LocalName(a[0]);
                    const std::string_view v = a[1];
                    if (n == "r") {
                        if (!ParseReference(v, &cellColumn, &cellRow)) {
                            *error = QStringLiteral("the sheet has a bad cell reference \"%1\"")
                                         .arg(Text(v.substr(0, 20)));
                            return false;
                        }
                    } else if (n == "t") {
                        type = TypeOf(v);
                    } else if (n == "s") {
                        style = Integer(v, -1);
                    }
                }
                // cellRow can be 0 only for a cell without a reference that comes before any row
                // element; it counts as row 1.
                if (cellRow == 0)
                    cellRow = row = 1;
                column = cellColumn + 1;
            } else if (name == "row") {
                const std::string_view r = TXmlHandler::Attribute(a, "r");
                // Null data means that r is absent, and the row follows the previous one. An r
                // that is present but empty or no number gives -1 and fails the range test below.
                const qint64 next = r.data() == nullptr ? row + 1 : Integer(r, -1);
                if (next < 1 || next > TSheetGridBuilder::MaxRows) {
                    *error = QStringLiteral("the sheet has a row number out of range (row %1)")
                                 .arg(r.data() == nullptr ? QString::number(next)
                                                          : Text(r.substr(0, 20)));
                    return false;
                }
                row = next;
                column = 0;
            } else if (inCell && name == "v") {
                in = In::Value;
            } else if (inCell && name == "rPh") {
                ++phonetic;
            } else if (inCell && name == "t") {
                in = phonetic == 0 ? In::InlineText : In::Other;
            }
            return true;
        };
        handler.end = [&](std::string_view name) {
            if (name == "c" && inCell) {
                inCell = false;
                QString text;
                if (type == TCellType::Shared) {
                    if (!NoteShared(value, cellRow, cellColumn, builder, error)) {
                        *error = QStringLiteral("cell %1: ").arg(CellName(cellColumn, cellRow)) +
                                 *error;
                        return false;
                    }
                    return true;
                }
                if (!CellText(type, value, style, &text, error)) {
                    *error =
                        QStringLiteral("cell %1: ").arg(CellName(cellColumn, cellRow)) + *error;
                    return false;
                }
                // The builder counts rows from 0, the sheet from 1: C12 goes to row 11, column 2.
                builder->Put(cellRow - 1, cellColumn, std::move(text));
            } else if (name == "v" || name == "t") {
                in = In::Other;
            } else if (name == "rPh") {
                --phonetic;
            }
            return true;
        };
        handler.text = [&](std::string_view t) {
            if (in != In::Other)
                AppendCapped(&value, t);
            return true;
        };
        if (!m_zip.ReadXml(part, handler, error))
            return false;
        CompactShared();
        std::vector<quint32> needed;
        needed.reserve(m_shared.size());
        for (const TSharedCell &cell : m_shared)
            needed.push_back(cell.index);
        std::sort(needed.begin(), needed.end());
        needed.erase(std::unique(needed.begin(), needed.end()), needed.end());
        m_needed = std::move(needed);
        return true;
    }

    // A shared-string cell: in columns A to C noted for later, beyond them it marks the row used.
    bool NoteShared(const QByteArray &value, qint64 row, qint64 column, TSheetGridBuilder *builder,
                    QString *error)
    {
        if (value.isEmpty())
            return true;
        const qint64 index = Integer(std::string_view(value.constData(), value.size()), -1);
        if (index < 0 || index > std::numeric_limits<quint32>::max()) {
            *error = QStringLiteral("refers to shared string %1, which the workbook does not have")
                         .arg(QString::fromUtf8(value.left(20)));
            return false;
        }
        if (index > m_largestIndex) {
            m_largestIndex = index;
            m_largestIndexCell = CellName(column, row);
        }
        // The text itself is not needed beyond column C, so the index is not noted, but the
        // largest index above still covers it.
        if (column > 2) {
            builder->Put(row - 1, column, QStringLiteral("*"));
            return true;
        }
        m_shared.push_back({static_cast<quint32>(row - 1), static_cast<quint32>(column),
                            static_cast<quint32>(index)});
        // A cell written again replaces the earlier one: at most one entry per cell is kept.
        if (m_shared.size() >= 2 * 3 * static_cast<size_t>(TSheetGridBuilder::MaxRows))
            CompactShared();
        return true;
    }

    // Columns A to C have at most 3 * MaxRows cells, so a compaction started at twice that number
    // removes at least half of the entries, which keeps both the list and the work bounded.
    void CompactShared() { KeepLastPerCell(&m_shared); }

    static QString CellName(qint64 column, qint64 row)
    {
        // The reverse of the column count in ParseReference; there is no zero digit, hence the c -
        // 1. Column 27 starts with c = 28, which gives B and c = 1, then A and c = 0: "AB".
        QString letters;
        for (qint64 c = column + 1; c > 0; c = (c - 1) / 26)
            letters.prepend(QChar(static_cast<char16_t>(u'A' + (c - 1) % 26)));
        return letters + QString::number(row);
    }

    bool CellText(TCellType type, const QByteArray &value, qint64 style, QString *text,
                  QString *error)
    {
        switch (type) {
        case TCellType::Shared: // resolved by NoteShared
            return true;
        case TCellType::Text:
            *text = StringText(value);
            return true;
        case TCellType::Bool:
            *text = value.trimmed() == "1" ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
            return true;
        case TCellType::IsoDate:
            *text = TSheetCellText::IsoDateTime(QString::fromUtf8(value.trimmed()));
            if (text->isEmpty())
                *text = TSheetCellText::FromUtf8(value);
            return true;
        case TCellType::Number:
            break;
        }
        if (value.isEmpty())
            return true;
        bool ok = false;
        const double number = value.toDouble(&ok);
        if (!ok) {
            *error =
                QStringLiteral("\"%1\" is not a number").arg(QString::fromUtf8(value.left(20)));
            return false;
        }
        // A style of -1 (an unreadable s) or one beyond the list counts as no date.
        const bool date = style >= 0 && static_cast<size_t>(style) < m_dateStyles.size() &&
                          m_dateStyles[static_cast<size_t>(style)];
        if (!date) {
            *text = TSheetCellText::Number(number);
            return true;
        }
        // Lists repeat a few dates: each distinct value is written once (up to a bound).
        auto it = m_dates.constFind(number);
        if (it == m_dates.constEnd()) {
            // At 4096 entries the store is full: known dates are still found, new ones are written
            // afresh each time, so memory stays bounded.
            if (m_dates.size() >= 4096) {
                *text = TSheetCellText::Serial(number, m_origin);
                return true;
            }
            it = m_dates.insert(number, TSheetCellText::Serial(number, m_origin));
        }
        *text = *it;
        return true;
    }

    static TCellType TypeOf(std::string_view t)
    {
        if (t == "s")
            return TCellType::Shared;
        if (t == "inlineStr" || t == "str" || t == "e")
            return TCellType::Text;
        if (t == "b")
            return TCellType::Bool;
        if (t == "d")
            return TCellType::IsoDate;
        // "n" and any unknown type are read as numbers; a value that is no number then fails in
        // CellText.
        return TCellType::Number;
    }

    const TZipArchive &m_zip;
    // Day 0 of the date serials, changed to 1904-01-01 by ReadWorkbook. Counted from 1899-12-30,
    // serial 61 falls on 1900-03-01.
    QDate m_origin{1899, 12, 30};
    std::vector<bool> m_dateStyles; // by cell format index
    QHash<double, QString> m_dates;
    std::vector<TSharedCell> m_shared; // cells of columns A to C that show a shared string
    std::vector<quint32> m_needed;     // the indexes they show, sorted, distinct
    std::vector<QString> m_texts;      // the texts of m_needed
    qint64 m_stringCount = 0;          // entries of the table
    qint64 m_largestIndex = -1;        // the largest index a cell shows, and where
    QString m_largestIndexCell;
};

} // namespace

bool TXlsxSheetReader::Read(QByteArrayView package, TSheetGrid *grid, QString *error)
{
    TZipArchive zip;
    if (!zip.Open(package, error))
        return false;
    return TWorkbook(zip).Read(grid, error);
}
