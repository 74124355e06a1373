/*
 * Reads the first worksheet of an .xlsx package held in memory. TWorkbook follows the relations
 * from the package root to the workbook part, and from there to the sheet, the shared strings and
 * the styles. Strings and styles are loaded into tables first, because cells refer to them by
 * index and are turned into text as soon as they are met. Each part is streamed through a callback
 * that keeps its state in local variables of the calling method. A failure puts its cause in
 * *error and returns false up the chain, and the grid is assigned only once the sheet is complete.
 */
#include "tools/TXlsxSheetReader.h"

#include "tools/TSheetCellText.h"
#include "tools/TZipArchive.h"

#include <QDir>
#include <QHash>
#include <QXmlStreamReader>
#include <vector>

namespace {

bool Is(const QXmlStreamReader &xml, QStringView name)
{
    // Compares the local name only, so an element matches with or without a namespace prefix.
    return xml.name() == name;
}

// The attribute of that local name (any namespace prefix, or none when plain is true).
QStringView Attr(const QXmlStreamReader &xml, QStringView name, bool plain = true)
{
    for (const QXmlStreamAttribute &a : xml.attributes())
        if (a.name() == name && (!plain || a.prefix().isEmpty()))
            return a.value();
    // A missing attribute gives an empty view, which toLongLong turns into 0: a cell without a
    // style index gets style 0. Callers copy with toString what they need beyond the current
    // element.
    return {};
}

// A relationship target relative to the part that names it ("worksheets/sheet1.xml" from
// "xl/workbook.xml"), or from the package root when it begins with "/".
QString ResolveTarget(const QString &fromPart, QStringView target)
{
    // Part names in the archive have no leading slash, so "/xl/styles.xml" becomes
    // "xl/styles.xml".
    if (target.startsWith(u'/'))
        return QDir::cleanPath(target.mid(1).toString());
    const qsizetype slash = fromPart.lastIndexOf(u'/');
    const QString base = slash < 0 ? QString() : fromPart.left(slash + 1);
    // Cleaning the path folds ".." steps, so that "xl/../custom/a.xml" becomes the "custom/a.xml"
    // under which a part can be looked up.
    return QDir::cleanPath(base + target.toString());
}

// "_rels/.rels" for "", "xl/_rels/workbook.xml.rels" for "xl/workbook.xml".
QString RelsOf(const QString &part)
{
    // Without a slash the index is -1, so left(0) is empty and mid(0) is the whole name; that
    // makes the empty part name work for the package root.
    const qsizetype slash = part.lastIndexOf(u'/');
    return part.left(slash + 1) + QStringLiteral("_rels/") + part.mid(slash + 1) +
           QStringLiteral(".rels");
}

struct TRelation
{
    QString type; // the last segment of the relationship type: "worksheet", "styles", ...
    // Already resolved to a full part name, ready for a lookup in the archive.
    QString target;
};

bool ReadRelations(const TZipArchive &zip, const QString &part, QHash<QString, TRelation> *out,
                   QString *error)
{
    const QString rels = RelsOf(part);
    // A part without relations is no error here. *out stays empty, and the caller decides whether
    // something it needs is missing.
    if (!zip.Has(rels))
        return true;
    return zip.ReadXml(
        rels,
        [&](QXmlStreamReader &xml) {
            if (xml.isStartElement() && Is(xml, u"Relationship")) {
                // Only the text after the last slash is kept, so relation types that differ just
                // in their namespace are treated alike. If an Id occurs twice, the later relation
                // replaces the earlier one.
                const QStringView type = Attr(xml, u"Type");
                out->insert(Attr(xml, u"Id").toString(),
                            TRelation{type.mid(type.lastIndexOf(u'/') + 1).toString(),
                                      ResolveTarget(part, Attr(xml, u"Target"))});
            }
            return true;
        },
        error);
}

// Column (0-based) and row (1-based) of a reference such as "C12"; false when it is not one.
bool ParseReference(QStringView ref, qint64 *column, qint64 *row)
{
    qsizetype i = 0;
    qint64 c = 0;
    // Letters count as base-26 digits from 1 to 26. For "C12", c is 3 and r is 12, giving column 2
    // and row 12; "AA1" gives c = 27 and column 26.
    for (; i < ref.size() && ref[i].isLetter() && ref[i].unicode() < 128; ++i) {
        c = c * 26 + (ref[i].toUpper().unicode() - u'A' + 1);
        // Checked inside the loop, so an overlong reference is refused before the number can
        // overflow. The row is limited in the same way.
        if (c > TSheetGridBuilder::MaxColumns)
            return false;
    }
    qint64 r = 0;
    const qsizetype digits = i;
    for (; i < ref.size() && ref[i].isDigit(); ++i) {
        r = r * 10 + (ref[i].unicode() - u'0');
        if (r > TSheetGridBuilder::MaxRows)
            return false;
    }
    // Both halves must be present, with nothing after the digits, and row 0 does not exist. The
    // outputs are written only on success.
    if (c == 0 || i == digits || i != ref.size() || r == 0)
        return false;
    *column = c - 1;
    *row = r;
    return true;
}

// Good for one Read: the tables of strings and styles are filled by appending and never cleared.
class TWorkbook final
{
public:
    explicit TWorkbook(const TZipArchive &zip) : m_zip(zip) {}

    bool Read(TSheetGrid *grid, QString *error)
    {
        QHash<QString, TRelation> root;
        if (!ReadRelations(m_zip, QString(), &root, error))
            return false;
        // The usual place of the workbook part, used when the package root names no other.
        QString workbook = QStringLiteral("xl/workbook.xml");
        for (const TRelation &r : std::as_const(root))
            if (r.type == QStringLiteral("officeDocument"))
                workbook = r.target;
        if (!m_zip.Has(workbook)) {
            *error = QStringLiteral("not an .xlsx workbook (no workbook part)");
            return false;
        }
        QString sheetId;
        if (!ReadWorkbook(workbook, &sheetId, error))
            return false;
        QHash<QString, TRelation> rels;
        if (!ReadRelations(m_zip, workbook, &rels, error))
            return false;
        if (sheetId.isEmpty()) {
            *error = QStringLiteral("the workbook has no worksheet");
            return false;
        }
        // The sheet is named by a relation id, not by a path, so the relations of the workbook
        // part are needed to find it.
        const auto sheet = rels.constFind(sheetId);
        if (sheet == rels.constEnd() || !m_zip.Has(sheet->target)) {
            *error = QStringLiteral("the part of the first worksheet is missing");
            return false;
        }
        // This loop must finish before ReadSheet, because CellText looks up strings and date
        // styles immediately. The relations come in no fixed order, which does no harm as the two
        // tables do not depend on each other.
        for (const TRelation &r : std::as_const(rels)) {
            if (r.type == QStringLiteral("sharedStrings")) {
                // Cells that refer to a missing table fail when they are met.
                if (m_zip.Has(r.target) && !ReadStrings(r.target, error))
                    return false;
            } else if (r.type == QStringLiteral("styles")) {
                // Without a styles part m_dateStyles stays empty, and numeric cells are shown as
                // plain numbers.
                if (m_zip.Has(r.target) && !ReadStyles(r.target, error))
                    return false;
            }
        }
        return ReadSheet(sheet->target, grid, error);
    }

private:
    // Takes the first sheet element that has an id, in the order of the workbook. That id carries
    // a namespace prefix, which is why Attr is called with plain set to false.
    bool ReadWorkbook(const QString &part, QString *sheetId, QString *error)
    {
        return m_zip.ReadXml(
            part,
            [&](QXmlStreamReader &xml) {
                if (!xml.isStartElement())
                    return true;
                if (Is(xml, u"workbookPr")) {
                    const QStringView v = Attr(xml, u"date1904");
                    // In such workbooks serial 0 is 1904-01-01, so the same number means a day
                    // 1462 days later than with the default origin.
                    if (v == u"1" || v == u"true")
                        m_origin = QDate(1904, 1, 1);
                } else if (Is(xml, u"sheet") && sheetId->isEmpty()) {
                    *sheetId = Attr(xml, u"id", false).toString();
                }
                return true;
            },
            error);
    }

    bool ReadStrings(const QString &part, QString *error)
    {
        QString text;
        // Depth inside phonetic hints (rPh). Their text is a reading aid and not part of the
        // string, so it is left out.
        int phonetic = 0;
        bool inText = false;
        return m_zip.ReadXml(
            part,
            [&](QXmlStreamReader &xml) {
                switch (xml.tokenType()) {
                case QXmlStreamReader::StartElement:
                    // Cleared per entry, not per run: the runs "Ab" and "c" of one formatted entry
                    // add up to "Abc".
                    if (Is(xml, u"si"))
                        text.clear();
                    else if (Is(xml, u"rPh"))
                        ++phonetic;
                    else if (Is(xml, u"t"))
                        inText = phonetic == 0;
                    break;
                case QXmlStreamReader::EndElement:
                    // Pushed even when empty, since cells refer to entries by position.
                    if (Is(xml, u"si"))
                        m_strings.push_back(text);
                    else if (Is(xml, u"rPh"))
                        --phonetic;
                    else if (Is(xml, u"t"))
                        inText = false;
                    break;
                case QXmlStreamReader::Characters:
                    // Appends, because the reader may deliver one text in several pieces.
                    if (inText)
                        text += xml.text();
                    break;
                default:
                    break;
                }
                return true;
            },
            error);
    }

    bool ReadStyles(const QString &part, QString *error)
    {
        QHash<qint64, bool> customDates;
        // Elements named xf also occur outside cellXfs, but a cell's style index counts only those
        // inside it. Taking the others too would shift the index.
        bool inCellXfs = false;
        std::vector<qint64> xfFormats;
        const bool ok = m_zip.ReadXml(
            part,
            [&](QXmlStreamReader &xml) {
                if (xml.isStartElement()) {
                    if (Is(xml, u"numFmt"))
                        customDates.insert(
                            Attr(xml, u"numFmtId").toLongLong(),
                            TSheetCellText::IsDateFormatCode(Attr(xml, u"formatCode").toString()));
                    else if (Is(xml, u"cellXfs"))
                        inCellXfs = true;
                    else if (inCellXfs && Is(xml, u"xf"))
                        xfFormats.push_back(Attr(xml, u"numFmtId").toLongLong());
                } else if (xml.isEndElement() && Is(xml, u"cellXfs")) {
                    inCellXfs = false;
                }
                return true;
            },
            error);
        m_dateStyles.reserve(xfFormats.size());
        // Resolved only after the whole part has been read, so the order of formats and styles
        // within it does not matter. The workbook's own format codes go before the built-in
        // identifiers.
        for (const qint64 id : xfFormats) {
            const auto it = customDates.constFind(id);
            m_dateStyles.push_back(it != customDates.constEnd()
                                       ? *it
                                       : TSheetCellText::IsBuiltinDateFormat(id));
        }
        return ok;
    }

    bool ReadSheet(const QString &part, TSheetGrid *grid, QString *error)
    {
        TSheetGridBuilder builder;
        // The position carries over from cell to cell, because both the row number and the cell
        // reference are optional in the file.
        qint64 row = 0;    // 1-based; 0 before the first row
        qint64 column = 0; // 0-based, of the next cell without a reference
        QString type, value, ref;
        qint64 style = 0;
        enum class In { Other, Value, InlineText } in = In::Other;
        int phonetic = 0;
        bool inCell = false;
        const bool ok = m_zip.ReadXml(
            part,
            [&](QXmlStreamReader &xml) {
                switch (xml.tokenType()) {
                case QXmlStreamReader::StartElement:
                    if (Is(xml, u"row")) {
                        const QStringView r = Attr(xml, u"r");
                        // A row without a number follows the previous one. Text that is not a
                        // number becomes 0 and fails the range test below.
                        const qint64 next = r.isEmpty() ? row + 1 : r.toLongLong();
                        if (next < 1 || next > TSheetGridBuilder::MaxRows) {
                            *error = QStringLiteral("the sheet has a row number out of range "
                                                    "(row %1)")
                                         .arg(r.isEmpty() ? QString::number(next) : r.toString());
                            return false;
                        }
                        row = next;
                        // Cells without a reference count from column A again in each row.
                        column = 0;
                    } else if (Is(xml, u"c")) {
                        inCell = true;
                        // Reference, type and style are kept as copies until the end of the cell,
                        // because the value comes only after its start tag.
                        ref = Attr(xml, u"r").toString();
                        type = Attr(xml, u"t").toString();
                        style = Attr(xml, u"s").toLongLong();
                        value.clear();
                    } else if (inCell && Is(xml, u"v")) {
                        in = In::Value;
                    } else if (inCell && Is(xml, u"rPh")) {
                        ++phonetic;
                    } else if (inCell && Is(xml, u"t")) {
                        in = phonetic == 0 ? In::InlineText : In::Other;
                    }
                    break;
                case QXmlStreamReader::EndElement:
                    if (Is(xml, u"c") && inCell) {
                        inCell = false;
                        // The running position is the default, and a reference overrides both
                        // column and row. After B3, a cell without a reference lands in C3.
                        qint64 cellColumn = column, cellRow = row;
                        if (!ref.isEmpty() && !ParseReference(ref, &cellColumn, &cellRow)) {
                            *error = QStringLiteral("the sheet has a bad cell reference \"%1\"")
                                         .arg(ref.left(20));
                            return false;
                        }
                        // Only a cell outside any row and without a reference gets here; it counts
                        // as being in row 1.
                        if (cellRow == 0)
                            cellRow = row = 1;
                        column = cellColumn + 1;
                        QString text;
                        // CellText knows only the content, so the position is put in front of its
                        // message here, as in "cell C12: ...".
                        if (!CellText(type, value, style, &text, error)) {
                            *error = QStringLiteral("cell %1: ").arg(CellName(cellColumn, cellRow)) +
                                     *error;
                            return false;
                        }
                        // The builder counts rows from 0, while references and row numbers count
                        // from 1.
                        builder.Put(cellRow - 1, cellColumn, std::move(text));
                    } else if (Is(xml, u"v") || Is(xml, u"t")) {
                        in = In::Other;
                    } else if (Is(xml, u"rPh")) {
                        --phonetic;
                    }
                    break;
                case QXmlStreamReader::Characters:
                    // Appends, so the runs of an inline string and split pieces of text join into
                    // one value.
                    if (in != In::Other)
                        value += xml.text();
                    break;
                default:
                    break;
                }
                return true;
            },
            error);
        if (!ok)
            return false;
        *grid = builder.Take();
        return true;
    }

    static QString CellName(qint64 column, qint64 row)
    {
        QString letters;
        // The reverse of ParseReference. Column 27 starts with c = 28, which gives "B", then c =
        // 1, which gives "A", so the name is "AB". Subtracting 1 first is needed because there is
        // no letter for zero.
        for (qint64 c = column + 1; c > 0; c = (c - 1) / 26)
            letters.prepend(QChar(static_cast<char16_t>(u'A' + (c - 1) % 26)));
        return letters + QString::number(row);
    }

    // Turns the raw value into text according to the cell's type. A cell without a type, or with
    // one not listed here, is read as a number, and an empty value gives an empty text.
    bool CellText(const QString &type, const QString &value, qint64 style, QString *text,
                  QString *error) const
    {
        if (type == u"s") {
            if (value.isEmpty())
                return true;
            bool ok = false;
            const qint64 index = value.toLongLong(&ok);
            // A bad index fails the whole read instead of leaving a gap in the imported data. This
            // is also where a missing table of strings shows up.
            if (!ok || index < 0 || static_cast<size_t>(index) >= m_strings.size()) {
                *error = QStringLiteral("refers to shared string %1, which the workbook does "
                                        "not have")
                             .arg(value.left(20));
                return false;
            }
            *text = m_strings[static_cast<size_t>(index)];
        } else if (type == u"inlineStr" || type == u"str" || type == u"e") {
            *text = value;
        } else if (type == u"b") {
            *text = value.trimmed() == u"1" ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        } else if (type == u"d") {
            *text = TSheetCellText::IsoDateTime(value.trimmed());
            // A date that cannot be parsed is passed on as written.
            if (text->isEmpty())
                *text = value;
        } else if (!value.isEmpty()) {
            bool ok = false;
            // Parsed independently of the system's locale, with a point as the decimal sign, as
            // the file format writes it.
            const double number = value.trimmed().toDouble(&ok);
            if (!ok) {
                *error = QStringLiteral("\"%1\" is not a number").arg(value.left(20));
                return false;
            }
            // A style index outside the table counts as no date. The same stored number, such as
            // 45292, therefore becomes a date or stays "45292" by its style alone.
            const bool date = style >= 0 && static_cast<size_t>(style) < m_dateStyles.size() &&
                              m_dateStyles[static_cast<size_t>(style)];
            *text = date ? TSheetCellText::Serial(number, m_origin)
                         : TSheetCellText::Number(number);
        }
        return true;
    }

    // Held by reference, so the archive has to outlive this object; in TXlsxSheetReader::Read it
    // is a local variable declared first.
    const TZipArchive &m_zip;
    QDate m_origin{1899, 12, 30};
    std::vector<QString> m_strings;
    std::vector<bool> m_dateStyles; // by cell format index
};

} // namespace

bool TXlsxSheetReader::Read(QByteArrayView package, TSheetGrid *grid, QString *error)
{
    TZipArchive zip;
    // Open fills *error itself when the bytes cannot be opened as an archive.
    if (!zip.Open(package, error))
        return false;
    // A new TWorkbook for each call, so strings, styles and date origin of one workbook cannot
    // reach the next.
    return TWorkbook(zip).Read(grid, error);
}
