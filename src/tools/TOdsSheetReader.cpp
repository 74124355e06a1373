/*
 * Reads the first table of an .ods package into a grid of three columns. Read opens the zip and
 * passes the tokens of content.xml to TContent::Step, which works as a state machine. Start tags
 * prepare the row or cell, characters gather in m_text, and end tags move the cell into m_cells
 * and the row into m_builder. Step stops the reading at the end of that table, so Done tells
 * whether the sheet was read completely.
 */
#include "tools/TOdsSheetReader.h"

#include "tools/TSheetCellText.h"
#include "tools/TZipArchive.h"

#include <QXmlStreamReader>
#include <algorithm>

namespace {

// Compares the local name without its namespace prefix. An absent attribute gives an empty view,
// like an empty one.
QStringView Attr(const QXmlStreamReader &xml, QStringView name)
{
    for (const QXmlStreamAttribute &a : xml.attributes())
        if (a.name() == name)
            return a.value();
    return {};
}

// A repeat count: 1 when absent or not a positive number, at most the sheet's size.
qint64 Repeat(const QXmlStreamReader &xml, QStringView name, qint64 limit)
{
    bool ok = false;
    const qint64 n = Attr(xml, name).toLongLong(&ok);
    return ok && n > 1 ? std::min(n, limit) : 1;
}

class TContent final
{
public:
    // Returning false asks for the reading to stop; that happens once, at the end of the first
    // table.
    bool Step(QXmlStreamReader &xml)
    {
        const QStringView name = xml.name();
        switch (xml.tokenType()) {
        case QXmlStreamReader::StartElement:
            // Outside a table the code waits for the spreadsheet element and then for a table
            // after it; other elements are passed over.
            if (m_depthInTable == 0) {
                if (name == u"spreadsheet")
                    m_inSpreadsheet = true;
                else if (m_inSpreadsheet && name == u"table")
                    m_depthInTable = 1;
                return true;
            }
            // Goes up for each start tag inside the table and down for each end tag, so it reaches
            // zero exactly at the table's own end tag.
            ++m_depthInTable;
            // m_nested counts the elements open within an inner table, that table included. While
            // it isn't zero, inner rows and cells can't disturb the outer ones.
            if (m_nested > 0 || name == u"table") {
                ++m_nested; // a table inside a cell: not part of the sheet
            } else if (name == u"table-row") {
                m_rowRepeat = Repeat(xml, u"number-rows-repeated", TSheetGridBuilder::MaxRows);
                m_column = 0;
                m_rowUsed = false;
                m_cells = {};
            } else if (name == u"table-cell" || name == u"covered-table-cell") {
                // Cells covered by a merged one take up a column too; without them the cells after
                // a merge would move left.
                StartCell(xml);
            } else if (m_inCell && name == u"annotation") {
                // While a note is open its paragraphs are ignored, so comments on a cell don't end
                // up in its text.
                ++m_note;
            } else if (m_inCell && m_note == 0) {
                if (name == u"p") {
                    // The break goes before the second and later paragraphs: "a" and "b" give a,
                    // line break, b.
                    if (m_paragraphs++ > 0)
                        m_text += u'\n';
                    ++m_inParagraph;
                } else if (name == u"s") {
                    // This element stands for a run of spaces, one when the count is absent; the
                    // cap of 1000 limits the memory a file can ask for.
                    m_text += QString(Repeat(xml, u"c", 1000), u' ');
                } else if (name == u"tab") {
                    m_text += u'\t';
                } else if (name == u"line-break") {
                    m_text += u'\n';
                }
            }
            return true;
        case QXmlStreamReader::EndElement:
            if (m_depthInTable == 0)
                return true;
            if (--m_depthInTable == 0) {
                m_done = true; // the first sheet is all the import needs
                return false;
            }
            if (m_nested > 0) {
                --m_nested;
            } else if (name == u"table-row") {
                EndRow();
            } else if (name == u"table-cell" || name == u"covered-table-cell") {
                EndCell();
            } else if (m_inCell && name == u"annotation") {
                --m_note;
            } else if (m_inCell && m_note == 0 && name == u"p") {
                --m_inParagraph;
            }
            return true;
        case QXmlStreamReader::Characters:
            // Text outside paragraphs, such as indentation between tags, is dropped. Text in
            // elements nested in a paragraph still counts.
            if (m_inCell && m_note == 0 && m_nested == 0 && m_inParagraph > 0)
                m_text += xml.text();
            return true;
        default:
            return true;
        }
    }

    bool Done() const { return m_done; }
    TSheetGrid Take() { return m_builder.Take(); }

private:
    // Takes the value from the attributes where the type has one. Otherwise it sets
    // m_fromParagraphs, because the shown text follows later and is complete only in EndCell. A
    // cell without a type stays empty.
    void StartCell(QXmlStreamReader &xml)
    {
        m_inCell = true;
        m_note = 0;
        m_paragraphs = 0;
        m_inParagraph = 0;
        m_text.clear();
        m_columnRepeat = Repeat(xml, u"number-columns-repeated", TSheetGridBuilder::MaxColumns);
        const QStringView type = Attr(xml, u"value-type");
        m_value.clear();
        m_fromParagraphs = false;
        if (type == u"float" || type == u"percentage" || type == u"currency") {
            bool ok = false;
            // The attribute holds the stored number, while the shown text is formatted: 0.5 may be
            // shown as 50%.
            const double v = Attr(xml, u"value").toDouble(&ok);
            m_value = ok ? TSheetCellText::Number(v) : QString();
            m_fromParagraphs = !ok;
        } else if (type == u"date") {
            m_value = TSheetCellText::IsoDateTime(Attr(xml, u"date-value"));
            m_fromParagraphs = m_value.isEmpty();
        } else if (type == u"boolean") {
            const QStringView v = Attr(xml, u"boolean-value");
            m_value = (v == u"true" || v == u"1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        } else if (type == u"string") {
            const QStringView v = Attr(xml, u"string-value");
            m_value = v.toString();
            m_fromParagraphs = v.isEmpty();
        } else if (!type.isEmpty()) {
            m_fromParagraphs = true; // time and other kinds: as shown
        }
    }

    void EndCell()
    {
        m_inCell = false;
        const QString value = m_fromParagraphs ? m_text : m_value;
        if (!value.isEmpty()) {
            m_rowUsed = true;
            // Only the first three columns are kept. A cell at column 1 repeated 5 times fills
            // columns 1 and 2.
            for (qint64 c = m_column; c < std::min<qint64>(m_column + m_columnRepeat, 3); ++c)
                m_cells[static_cast<size_t>(c)] = value;
        }
        // The position moves on for empty cells as well and stops at the limit, so a long series
        // of repeats can't make it grow without end.
        m_column = std::min(m_column + m_columnRepeat, TSheetGridBuilder::MaxColumns);
    }

    void EndRow()
    {
        const qint64 first = m_row;
        // Done before the check for an empty row, so that gaps keep their place. With m_row 4 and
        // a repeat of 3, the cells go to rows 4, 5 and 6, and the next row is 7.
        m_row = std::min(m_row + m_rowRepeat, TSheetGridBuilder::MaxRows);
        if (!m_rowUsed)
            return;
        for (qint64 r = first; r < m_row; ++r) {
            bool any = false;
            for (size_t c = 0; c < 3; ++c)
                if (!m_cells[c].isEmpty()) {
                    m_builder.Put(r, static_cast<qint64>(c), m_cells[c]);
                    any = true;
                }
            if (!any)
                m_builder.Put(r, 3, QStringLiteral("*")); // used beyond column C only
        }
    }

    TSheetGridBuilder m_builder;
    bool m_inSpreadsheet = false;
    bool m_done = false;
    int m_depthInTable = 0; // element depth inside the first table (1: the table itself)
    int m_nested = 0;
    // Zero-based index of the next row to be written.
    qint64 m_row = 0;
    qint64 m_rowRepeat = 1;
    qint64 m_column = 0;
    qint64 m_columnRepeat = 1;
    bool m_rowUsed = false;
    std::array<QString, 3> m_cells;
    bool m_inCell = false;
    int m_note = 0;
    int m_paragraphs = 0;
    int m_inParagraph = 0;
    QString m_text;
    QString m_value;
    bool m_fromParagraphs = false;
};

} // namespace

bool TOdsSheetReader::Read(QByteArrayView package, TSheetGrid *grid, QString *error)
{
    TZipArchive zip;
    if (!zip.Open(package, error))
        return false;
    if (!zip.Has(QStringLiteral("content.xml"))) {
        *error = QStringLiteral("not an .ods workbook (no content part)");
        return false;
    }
    TContent content;
    QString cause;
    // A finished table counts as success whatever ReadXml returns, since Step itself breaks off
    // the reading. The cause is reported only when the table was not completed.
    if (!zip.ReadXml(
            QStringLiteral("content.xml"), [&](QXmlStreamReader &xml) { return content.Step(xml); },
            &cause) &&
        !content.Done()) {
        *error = cause;
        return false;
    }
    // The content was read to its end, but no table in a spreadsheet element was found.
    if (!content.Done()) {
        *error = QStringLiteral("the workbook has no worksheet");
        return false;
    }
    *grid = content.Take();
    return true;
}
