/*
 * Turns the first table of an OpenDocument spreadsheet into a sheet grid. The package is opened as
 * a zip and its content.xml is streamed through a handler that receives element starts, ends and
 * text. A cell's start decides where its value comes from, its paragraphs collect text meanwhile,
 * its end stores the value in the open row, and the row's end hands that row to the grid builder
 * as often as it repeats. A handler serves one reading, since nothing resets its row counter or
 * done flag.
 */
#include "sheets/TOdsSheetReader.h"

#include "sheets/TSheetCellText.h"
#include "sheets/TZipArchive.h"

#include <algorithm>
#include <charconv>

namespace {

using TAttributes = const char *const *;

// A repeat count: 1 when absent or not a positive number, at most limit.
qint64 Repeat(TAttributes attributes, std::string_view name, qint64 limit)
{
    const std::string_view text = TXmlHandler::Attribute(attributes, name);
    // The whole text must be a number: "3" gives 3, while "3x" and "0" give 1. On overflow
    // from_chars still moves ptr past the digits, so the check for leftovers comes first and a
    // long run of digits reaches the limit.
    long long n = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (text.empty() || ptr != text.data() + text.size())
        return 1;
    if (ec == std::errc::result_out_of_range)
        return limit; // more digits than any count needs
    return ec == std::errc() && n > 1 ? std::min<qint64>(n, limit) : 1;
}

QString Utf8Text(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

class TContent final : public TXmlHandler
{
public:
    bool Start(std::string_view name, TAttributes a) override
    {
        if (m_depthInTable == 0) {
            if (name == "spreadsheet")
                m_inSpreadsheet = true;
            else if (m_inSpreadsheet && name == "table")
                m_depthInTable = 1;
            return true;
        }
        // Counts each element, known or not, because End takes one off for each; a start left
        // uncounted would end the table too early.
        ++m_depthInTable;
        // Once inside an inner table each further element counts too, so m_nested returns to 0
        // exactly when that table closes. Otherwise its rows would reset m_cells of the outer row.
        if (m_nested > 0 || name == "table") {
            ++m_nested; // a table inside a cell: not part of the sheet
        } else if (name == "table-row") {
            m_rowRepeat = Repeat(a, "number-rows-repeated", TSheetGridBuilder::MaxRows);
            m_column = 0;
            m_rowUsed = false;
            m_cells = {};
        } else if (name == "table-cell" || name == "covered-table-cell") {
            StartCell(a);
        } else if (m_inCell && name == "annotation") {
            ++m_note;
        } else if (m_inCell && m_note == 0) {
            if (name == "p") {
                // Line ends go between paragraphs, not after them: "a" and "b" become "a\nb".
                if (m_paragraphs++ > 0)
                    Append("\n", 1);
                ++m_inParagraph;
            } else if (name == "s") {
                // Spaces in the count given, as far as a cell text reaches.
                const qint64 spaces = Repeat(a, "c", TSheetCellText::MaxBytes);
                for (qint64 i = 0; i < spaces && Room() > 0; ++i)
                    Append(" ", 1);
            } else if (name == "tab") {
                Append("\t", 1);
            } else if (name == "line-break") {
                Append("\n", 1);
            }
        }
        return true;
    }

    bool End(std::string_view name) override
    {
        if (m_depthInTable == 0)
            return true;
        // Returning false stops the parsing; m_done lets Read tell this stop from a failure.
        if (--m_depthInTable == 0) {
            m_done = true; // the first sheet is all the import needs
            return false;
        }
        if (m_nested > 0) {
            --m_nested;
        } else if (name == "table-row") {
            EndRow();
        } else if (name == "table-cell" || name == "covered-table-cell") {
            EndCell();
        } else if (m_inCell && name == "annotation") {
            --m_note;
        } else if (m_inCell && m_note == 0 && name == "p") {
            --m_inParagraph;
        }
        return true;
    }

    bool Text(std::string_view text) override
    {
        // Text outside a paragraph, such as indentation between elements, is dropped, and so is
        // the text of a cell's annotation.
        if (m_inCell && m_note == 0 && m_nested == 0 && m_inParagraph > 0)
            Append(text.data(), static_cast<qsizetype>(text.size()));
        return true;
    }

    bool Done() const { return m_done; }
    TSheetGrid Take() { return m_builder.Take(); }

private:
    // A cell's text is collected up to what a cell text can show (and one byte more).
    qsizetype Room() const { return TSheetCellText::MaxBytes + 1 - m_text.size(); }
    void Append(const char *data, qsizetype size)
    {
        // The cut counts bytes, so it can fall inside a multi-byte character.
        if (Room() > 0)
            m_text.append(data, std::min(size, Room()));
    }

    void StartCell(TAttributes a)
    {
        m_inCell = true;
        m_note = 0;
        m_paragraphs = 0;
        m_inParagraph = 0;
        m_text.resize(0);
        m_columnRepeat = Repeat(a, "number-columns-repeated", TSheetGridBuilder::MaxColumns);
        // The typed attribute is preferred to the displayed text, which may be rounded or
        // formatted; the paragraphs serve when the attribute gives no usable value. A cell without
        // a type leaves m_value empty and its paragraphs unused.
        const std::string_view type = TXmlHandler::Attribute(a, "value-type");
        m_value.clear();
        m_fromParagraphs = false;
        if (type == "float" || type == "percentage" || type == "currency") {
            bool ok = false;
            const double v = Utf8Text(TXmlHandler::Attribute(a, "value")).toDouble(&ok);
            m_value = ok ? TSheetCellText::Number(v) : QString();
            m_fromParagraphs = !ok;
        } else if (type == "date") {
            m_value =
                TSheetCellText::IsoDateTime(Utf8Text(TXmlHandler::Attribute(a, "date-value")));
            m_fromParagraphs = m_value.isEmpty();
        } else if (type == "boolean") {
            const std::string_view v = TXmlHandler::Attribute(a, "boolean-value");
            m_value = (v == "true" || v == "1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        } else if (type == "string") {
            const std::string_view v = TXmlHandler::Attribute(a, "string-value");
            m_value = TSheetCellText::FromUtf8(QByteArrayView(v.data(), static_cast<qsizetype>(v.size())));
            m_fromParagraphs = v.empty();
        } else if (!type.empty()) {
            m_fromParagraphs = true; // time and other kinds: as shown
        }
    }

    void EndCell()
    {
        m_inCell = false;
        // Decided only here because the paragraphs arrive after the cell's start.
        const QString value =
            m_fromParagraphs ? TSheetCellText::FromUtf8(m_text) : TSheetCellText::Cut(m_value);
        if (!value.isEmpty()) {
            // Set for a value in any column, so a row filled only beyond C still counts as used.
            m_rowUsed = true;
            // With m_column 1 and a repeat of 5, columns 1 and 2 (B and C) are filled and m_column
            // moves on to 6.
            for (qint64 c = m_column; c < std::min<qint64>(m_column + m_columnRepeat, 3); ++c)
                m_cells[static_cast<size_t>(c)] = value;
        }
        // Empty cells advance the column too, or later values would slide to the left.
        m_column = std::min(m_column + m_columnRepeat, TSheetGridBuilder::MaxColumns);
    }

    void EndRow()
    {
        const qint64 first = m_row;
        // Advances before the check for use, so blank rows keep their place: a blank row repeated
        // a million times costs one addition. A used row at 10 repeated 3 times fills 10 to 12 and
        // leaves m_row at 13 (counted from 0).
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
    // Open elements from an inner table downwards, that table included; 0 outside one.
    int m_nested = 0;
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
    QByteArray m_text;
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
    // Kept apart from *error, so that the intended stop after the first sheet leaves the caller's
    // error untouched.
    QString cause;
    // The handler stops after the first sheet without a cause; a damaged part gives one.
    if (!zip.ReadXml(QStringLiteral("content.xml"), content, &cause) &&
        (!content.Done() || !cause.isEmpty())) {
        *error = cause;
        return false;
    }
    // Reached when the XML was read through without a table closing inside a spreadsheet element.
    // *grid is assigned only after this check, so a failed reading leaves it as it was.
    if (!content.Done()) {
        *error = QStringLiteral("the workbook has no worksheet");
        return false;
    }
    *grid = content.Take();
    return true;
}
