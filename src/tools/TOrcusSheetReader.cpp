/*
 * Feeds a workbook to liborcus and gathers what the library calls back with. Read hands a TFactory
 * to the .ods or .xlsx filter, and during parsing the factory gives out the objects that receive
 * strings, styles, the date origin and cells. Numbers stay raw, next to their format index,
 * because only the complete styles and origin tell whether and how they become dates.
 * TFactory::Grid makes the texts afterwards, so it must run after read_file, and only once, as it
 * moves the stored texts out. Exceptions on the way end in Read as an error message.
 */
#include "tools/TOrcusSheetReader.h"

#include "infra/TDateText.h"

#include <QDate>
#include <QFile>
#include <cctype>
#include <cmath>
#include <memory>
#include <orcus/orcus_ods.hpp>
#include <orcus/orcus_xlsx.hpp>
#include <orcus/spreadsheet/factory.hpp>
#include <orcus/spreadsheet/import_interface.hpp>
#include <orcus/spreadsheet/styles.hpp>
#include <orcus/string_pool.hpp>
#include <stdexcept>
#include <unordered_map>

namespace {

namespace ss = orcus::spreadsheet;

QString NumberText(double value)
{
    // Whole numbers below 1e15 are printed through qint64, so 42.0 gives "42" and no exponent can
    // appear. The finite test comes first because casting an infinity or NaN to an integer is
    // undefined.
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(static_cast<qint64>(value));
    // Fifteen significant digits hide binary noise: 0.1 + 0.2 comes out as "0.3".
    return QString::number(value, 'g', 15);
}

// A number format shows a date when its code has a year or day part outside quoted text and
// bracketed sections (yyyy-mm-dd, d/m/yy, [$-804]yyyy"年"m"月"d"日").
bool IsDateFormatCode(std::string_view code)
{
    bool quoted = false;
    // Depth of open brackets. The "d" of "[Red]0.00" lies at depth 1 and so does not make that
    // format a date.
    int bracket = 0;
    for (size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '"') {
            quoted = !quoted;
        } else if (quoted) {
            continue;
        } else if (c == '\\' || c == '_' || c == '*') {
            // Skips the character after the escape too, so the "d" in 0\d is not taken for a day
            // part.
            ++i; // the next character is literal
        } else if (c == '[') {
            ++bracket;
        } else if (c == ']') {
            // A stray closing bracket leaves the depth at 0; a negative depth would make the test
            // below miss every later y or d.
            bracket = bracket > 0 ? bracket - 1 : 0;
        } else if (bracket == 0 && (c == 'y' || c == 'Y' || c == 'd' || c == 'D')) {
            return true;
        }
    }
    // Codes with only m, h or s parts end here: "mm" may mean minutes as well as months, so it
    // does not count as a date.
    return false;
}

// Built-in number formats of the workbook formats that show dates (and date-times).
bool IsBuiltinDateFormat(size_t id)
{
    // Asked only for an identifier that the workbook's own format table does not define; see
    // isDate in Grid.
    return (id >= 14 && id <= 17) || id == 22 || (id >= 27 && id <= 36) || (id >= 50 && id <= 58);
}

// The text of a date cell: yyyy-MM-dd, with " hh:mm:ss" when it has a time of day (as
// TDateText::FromDateTime writes it, without a local date-time, whose time zone lookup is slow).
QString DateTimeText(const QDate &date, int secOfDay)
{
    // The caller passes a valid date and a secOfDay from 0 to 86399. For example 45296 becomes
    // 12:34:56, while 0 leaves the time out, so a date-time at midnight reads like a plain date.
    QString text = QString::asprintf("%04d-%02d-%02d", date.year(), date.month(), date.day());
    if (secOfDay != 0)
        text += QString::asprintf(" %02d:%02d:%02d", secOfDay / 3600, secOfDay / 60 % 60,
                                  secOfDay % 60);
    return text;
}

// Serial is a count of days since origin, its fraction the time of day. With the origin
// 1899-12-30, 45292.5 gives "2024-01-01 12:00:00".
QString SerialDateText(double serial, const QDate &origin)
{
    // Whole seconds, so that rounding noise of the stored fraction disappears.
    const qint64 secs = std::llround(serial * 86400.0);
    // Division rounds down, also below zero, so that secOfDay is never negative. For -0.25, secs
    // is -21600, days becomes -1 and secOfDay 64800, which is 18:00:00 on the day before the
    // origin.
    const qint64 days = secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
    const int secOfDay = static_cast<int>(secs - days * 86400);
    const QDate date = origin.addDays(days);
    // A day count that leads to no valid date keeps its plain number rather than losing the cell.
    if (!date.isValid())
        return NumberText(serial);
    return DateTimeText(date, secOfDay);
}

// A cell as parsed, before dates are told from numbers. An Empty cell can still carry a format
// index, since a format may arrive before the value it belongs to.
struct TRawCell
{
    enum class Kind : unsigned char { Empty, Text, Number };
    Kind kind = Kind::Empty;
    double number = 0;
    size_t xf = 0;
    QString text;
};

// The strings of the workbook, by index, as the sheets refer to them.
//
// The .xlsx reader hands an empty entry of the shared-strings table (<si><t/></si>, or an empty
// run of a formatted entry) over as the text it read before it: the very same characters, at
// the same place in memory. A text that is that same view again is therefore the empty text;
// a real text always comes from its own place in the file (a repeated text that needed decoding,
// such as "A&amp;B" twice in a row, is the one case that looks the same; workbooks keep each
// shared string once).
class TStrings final : public ss::iface::import_shared_strings
{
public:
    explicit TStrings(bool emptyEntriesRepeatTheLast) : m_checkRepeats(emptyEntriesRepeatTheLast) {}

    // The position in this vector is the string's identifier, so entries are only appended, never
    // removed or reordered. TSheet::set_string reads it directly.
    std::vector<QString> strings;

    // Even an empty entry takes a place; skipping it would shift the index of each string after
    // it.
    size_t append(std::string_view s) override { return Store(Fresh(s)); }
    size_t add(std::string_view s) override
    {
        // Finds only strings that came in through add; entries made by append or commit_segments
        // are not in m_index. A second add of the same text returns the first identifier.
        const auto it = m_index.find(std::string(s));
        if (it != m_index.end())
            return it->second;
        const size_t id = Store(s);
        m_index.emplace(std::string(s), id);
        return id;
    }
    void set_segment_font(size_t) override {}
    void set_segment_bold(bool) override {}
    void set_segment_italic(bool) override {}
    void set_segment_font_name(std::string_view) override {}
    void set_segment_font_size(double) override {}
    void set_segment_font_color(ss::color_elem_t, ss::color_elem_t, ss::color_elem_t,
                                ss::color_elem_t) override
    {}
    void append_segment(std::string_view s) override
    {
        // The segment of a formatted entry goes through the same repeat check as a whole entry, so
        // an empty run adds nothing to the text collected so far.
        s = Fresh(s);
        m_segments.append(s.data(), static_cast<qsizetype>(s.size()));
    }
    size_t commit_segments() override
    {
        strings.push_back(QString::fromUtf8(m_segments));
        // The buffer must be empty again before the next formatted entry, or its text would begin
        // with this one's.
        m_segments.clear();
        return strings.size() - 1;
    }

private:
    size_t Store(std::string_view s)
    {
        strings.push_back(QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())));
        return strings.size() - 1;
    }
    // The entry of the shared-strings table that s stands for (see above).
    std::string_view Fresh(std::string_view s)
    {
        // Compares address and length, not characters, so two equal texts stored at different
        // places both count as real. As m_last stays on the same view after a repeat, several
        // empty entries in a row are each recognised.
        const bool repeat =
            m_checkRepeats && s.data() == m_last.data() && s.size() == m_last.size();
        m_last = s;
        return repeat ? std::string_view() : s;
    }

    bool m_checkRepeats;
    std::string_view m_last;
    std::unordered_map<std::string, size_t> m_index;
    QByteArray m_segments;
};

class TSheet;

// A formula cell: only its stored result matters.
class TFormula final : public ss::iface::import_formula
{
public:
    explicit TFormula(TSheet *sheet) : m_sheet(sheet) {}
    void set_position(ss::row_t row, ss::col_t col) override
    {
        // One TFormula serves all formula cells of the sheet, so a new position also drops
        // whatever result the previous cell left behind.
        m_row = row;
        m_col = col;
        m_cell = {};
    }
    void set_formula(ss::formula_grammar_t, std::string_view) override {}
    void set_shared_formula_index(size_t) override {}
    void set_result_string(std::string_view value) override
    {
        m_cell.kind = TRawCell::Kind::Text;
        m_cell.text = QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
    }
    void set_result_value(double value) override
    {
        m_cell.kind = TRawCell::Kind::Number;
        m_cell.number = value;
    }
    void set_result_bool(bool value) override
    {
        m_cell.kind = TRawCell::Kind::Text;
        m_cell.text = value ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    }
    void set_result_empty() override { m_cell = {}; }
    // Defined below TSheet, because it calls Put and needs the complete class.
    void commit() override;

private:
    TSheet *m_sheet;
    ss::row_t m_row = 0;
    ss::col_t m_col = 0;
    TRawCell m_cell;
};

// The first worksheet: columns A to C of every row, and the first and last used row.
class TSheet final : public ss::iface::import_sheet
{
public:
    // The formula object keeps a pointer to this sheet, and the sheet a reference to the strings.
    // A copied or moved TSheet would have a formula object that still writes to the old one.
    explicit TSheet(const TStrings &strings) : m_strings(strings), m_formula(this) {}

    std::vector<std::array<TRawCell, 3>> rows;
    // Used rows are 0-based, and -1 means that no cell with content has arrived yet.
    int firstUsed = -1;
    int lastUsed = -1;

    void Put(ss::row_t row, ss::col_t col, TRawCell cell)
    {
        // Empty cells and empty texts do not count as used, so they neither widen the range of
        // used rows nor overwrite a stored cell.
        if (row < 0 || col < 0 || cell.kind == TRawCell::Kind::Empty ||
            (cell.kind == TRawCell::Kind::Text && cell.text.isEmpty()))
            return;
        if (firstUsed < 0 || row < firstUsed)
            firstUsed = row;
        if (row > lastUsed)
            lastUsed = row;
        // Cells from column D on have already widened the used range above but are not stored. A
        // value in F20 alone gives lastUsed 19 while rows stays empty, which is why Grid also
        // checks rows.size().
        if (col > 2)
            return;
        Slot(row, col) = std::move(cell);
    }

    ss::iface::import_formula *get_formula() override { return &m_formula; }
    void set_auto(ss::row_t row, ss::col_t col, std::string_view s) override
    {
        Put(row, col,
            {TRawCell::Kind::Text, 0, 0,
             QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()))});
    }
    void set_string(ss::row_t row, ss::col_t col, ss::string_id_t sindex) override
    {
        // An index beyond the strings read so far is skipped, and the cell stays as it was.
        if (sindex < m_strings.strings.size())
            Put(row, col, {TRawCell::Kind::Text, 0, 0, m_strings.strings[sindex]});
    }
    void set_value(ss::row_t row, ss::col_t col, double value) override
    {
        TRawCell cell{TRawCell::Kind::Number, value, 0, {}};
        // Put replaces the whole cell, so a format index that arrived before the number is carried
        // over here. If the format comes later, set_format adds it to the stored number.
        if (col <= 2 && row >= 0 && static_cast<size_t>(row) < rows.size())
            cell.xf = rows[static_cast<size_t>(row)][static_cast<size_t>(col)].xf;
        Put(row, col, std::move(cell));
    }
    void set_bool(ss::row_t row, ss::col_t col, bool value) override
    {
        Put(row, col,
            {TRawCell::Kind::Text, 0, 0, value ? QStringLiteral("TRUE") : QStringLiteral("FALSE")});
    }
    void set_date_time(ss::row_t row, ss::col_t col, int year, int month, int day, int hour,
                       int minute, double second) override
    {
        const QDate date(year, month, day);
        const int secOfDay =
            (hour * 3600 + minute * 60 + static_cast<int>(std::lround(second))) % 86400;
        // An invalid date becomes an empty text, which Put then drops like an empty cell.
        Put(row, col,
            {TRawCell::Kind::Text, 0, 0,
             date.isValid() ? DateTimeText(date, secOfDay) : QString()});
    }
    void set_format(ss::row_t row, ss::col_t col, size_t xf_index) override
    {
        // May create the row, but leaves firstUsed and lastUsed alone: a cell with only a format
        // is not a used cell.
        if (row >= 0 && col >= 0 && col <= 2)
            Slot(row, col).xf = xf_index;
    }
    void set_format(ss::row_t row_start, ss::col_t col_start, ss::row_t row_end, ss::col_t col_end,
                    size_t xf_index) override
    {
        // Ranges of formats (whole columns) carry no cells; date formats of single cells count.
        if (row_end - row_start > 100000)
            row_end = row_start + 100000;
        // Touches only rows that already exist, so a format laid over a whole column does not make
        // the grid grow. The limit above bounds the number of turns.
        for (ss::row_t r = row_start; r <= row_end; ++r)
            for (ss::col_t c = col_start; c <= std::min<ss::col_t>(col_end, 2); ++c)
                if (r >= 0 && c >= 0 && static_cast<size_t>(r) < rows.size())
                    rows[static_cast<size_t>(r)][static_cast<size_t>(c)].xf = xf_index;
    }
    void fill_down_cells(ss::row_t src_row, ss::col_t src_col, ss::row_t range_size) override
    {
        if (src_row < 0 || src_col < 0 || src_col > 2 ||
            static_cast<size_t>(src_row) >= rows.size())
            return;
        // A copy, not a reference: Put may resize rows, which would leave a reference into the
        // vector dangling.
        const TRawCell cell = rows[static_cast<size_t>(src_row)][static_cast<size_t>(src_col)];
        // Starts at 1 because the source cell is already in place; source row 4 with a range_size
        // of 3 fills rows 5, 6 and 7.
        for (ss::row_t r = 1; r <= range_size; ++r)
            Put(src_row + r, src_col, cell);
    }
    ss::range_size_t get_sheet_size() const override { return {1048576, 16384}; }

private:
    TRawCell &Slot(ss::row_t row, ss::col_t col)
    {
        // Grows the grid up to the row asked for: row 9 on an empty grid makes ten rows. Callers
        // have checked that row is not negative and col is 0 to 2. The returned reference holds
        // only until the next growth.
        if (static_cast<size_t>(row) >= rows.size())
            rows.resize(static_cast<size_t>(row) + 1);
        return rows[static_cast<size_t>(row)][static_cast<size_t>(col)];
    }

    const TStrings &m_strings;
    TFormula m_formula;
};

void TFormula::commit()
{
    m_sheet->Put(m_row, m_col, std::move(m_cell));
    // Puts the moved-from cell back into a known empty state, so a second commit without a new
    // result stores nothing.
    m_cell = {};
}

// Any sheet after the first: everything it gets is dropped.
class TIgnoredSheet final : public ss::iface::import_sheet
{
public:
    // Keeps no state, so one object can serve all the later sheets.
    void set_auto(ss::row_t, ss::col_t, std::string_view) override {}
    void set_string(ss::row_t, ss::col_t, ss::string_id_t) override {}
    void set_value(ss::row_t, ss::col_t, double) override {}
    void set_bool(ss::row_t, ss::col_t, bool) override {}
    void set_date_time(ss::row_t, ss::col_t, int, int, int, int, int, double) override {}
    void set_format(ss::row_t, ss::col_t, size_t) override {}
    void set_format(ss::row_t, ss::col_t, ss::row_t, ss::col_t, size_t) override {}
    void fill_down_cells(ss::row_t, ss::col_t, ss::row_t) override {}
    ss::range_size_t get_sheet_size() const override { return {1048576, 16384}; }
};

class TSettings final : public ss::iface::import_global_settings
{
public:
    // Day 0 of the serial dates unless the workbook sets another. Grid reads it only after
    // parsing, so it does not matter whether it is set before or after the cells.
    QDate origin{1899, 12, 30};
    void set_origin_date(int year, int month, int day) override
    {
        origin = QDate(year, month, day);
    }
    void set_default_formula_grammar(ss::formula_grammar_t) override {}
    ss::formula_grammar_t get_default_formula_grammar() const override
    {
        return ss::formula_grammar_t::unknown;
    }
    void set_character_set(orcus::character_set_t) override {}
};

// Cell references in A1 notation ("B7", "$A$1", "Sheet1!A1:C10"), as workbooks write them.
class TResolver final : public ss::iface::import_reference_resolver
{
public:
    ss::src_address_t resolve_address(std::string_view address) override
    {
        // The sheet name is dropped, whatever it is, and the result names sheet 0. Searching from
        // the end leaves only the cell part, even when a quoted name contains an exclamation mark.
        const size_t bang = address.rfind('!');
        if (bang != std::string_view::npos)
            address.remove_prefix(bang + 1);
        ss::src_address_t result{0, 0, 0};
        size_t i = 0;
        if (i < address.size() && address[i] == '$')
            ++i;
        int col = 0;
        bool hasCol = false;
        for (; i < address.size() && std::isalpha(static_cast<unsigned char>(address[i])); ++i) {
            // Letters are base-26 digits from 1 to 26: "AB" gives 1, then 1 * 26 + 2 = 28, and
            // column 27 after the shift to 0-based below.
            col = col * 26 + (std::toupper(static_cast<unsigned char>(address[i])) - 'A' + 1);
            hasCol = true;
            // Checked at each letter, so a long run of letters throws before col can overflow. The
            // row loop does the same.
            if (col > 16384)
                throw std::invalid_argument("bad cell reference");
        }
        if (i < address.size() && address[i] == '$')
            ++i;
        long row = 0;
        bool hasRow = false;
        for (; i < address.size() && std::isdigit(static_cast<unsigned char>(address[i])); ++i) {
            row = row * 10 + (address[i] - '0');
            hasRow = true;
            if (row > 1048576)
                throw std::invalid_argument("bad cell reference");
        }
        // Leftover characters and an empty reference are refused, but one missing half is
        // accepted: "C" gives row 0 and "5" gives column 0.
        if (i != address.size() || (!hasCol && !hasRow))
            throw std::invalid_argument("bad cell reference");
        result.column = hasCol ? col - 1 : 0;
        result.row = hasRow ? static_cast<ss::row_t>(row - 1) : 0;
        return result;
    }
    ss::src_range_t resolve_range(std::string_view range) override
    {
        // A reference without a colon is a range of one cell, with the same start and end.
        // Otherwise each half is resolved alone and drops its own sheet prefix.
        const size_t colon = range.find(':');
        if (colon == std::string_view::npos) {
            const ss::src_address_t a = resolve_address(range);
            return {a, a};
        }
        return {resolve_address(range.substr(0, colon)), resolve_address(range.substr(colon + 1))};
    }
};

// The object through which the filter reaches all the others. It owns them and hands out plain
// pointers, so it has to outlive the filter that uses them.
class TFactory final : public ss::iface::import_factory
{
public:
    // xlsx: an .xlsx workbook, whose numbers with a format that shows a date are date cells
    // (.ods marks its date cells itself) and whose empty shared strings need care (TStrings).
    explicit TFactory(bool xlsx)
        : m_numberFormatDates(xlsx), m_styleImport(m_styles, m_pool), m_strings(xlsx),
          m_first(m_strings)
    {}

    ss::iface::import_global_settings *get_global_settings() override { return &m_settings; }
    ss::iface::import_shared_strings *get_shared_strings() override { return &m_strings; }
    ss::iface::import_styles *get_styles() override { return &m_styleImport; }
    ss::iface::import_reference_resolver *get_reference_resolver(ss::formula_ref_context_t) override
    {
        return &m_resolver;
    }
    ss::iface::import_sheet *append_sheet(ss::sheet_t index, std::string_view name) override
    {
        ++m_sheets;
        // The name is copied, since the view belongs to the caller. Names are kept in the order of
        // the calls, and get_sheet by name takes that position as the sheet index.
        m_names.emplace_back(name);
        return index == 0 ? static_cast<ss::iface::import_sheet *>(&m_first) : &m_ignored;
    }
    ss::iface::import_sheet *get_sheet(std::string_view name) override
    {
        for (size_t i = 0; i < m_names.size(); ++i)
            if (m_names[i] == name)
                return get_sheet(static_cast<ss::sheet_t>(i));
        return nullptr;
    }
    ss::iface::import_sheet *get_sheet(ss::sheet_t index) override
    {
        // Sheets not yet appended give null.
        if (index < 0 || index >= m_sheets)
            return nullptr;
        return index == 0 ? static_cast<ss::iface::import_sheet *>(&m_first) : &m_ignored;
    }
    void finalize() override {}

    // Texts of columns A to C from the first used row to the last.
    bool Grid(TSheetGrid *grid, QString *error)
    {
        // No worksheet at all is an error, while a worksheet without used cells is a success with
        // an empty grid, as the next test shows.
        if (m_sheets == 0) {
            *error = QStringLiteral("the workbook has no worksheet");
            return false;
        }
        TSheetGrid result;
        if (m_first.firstUsed < 0) {
            *grid = std::move(result);
            return true;
        }
        // Number format identifiers of the workbook that show dates.
        std::unordered_map<size_t, bool> dateFormats;
        // Keyed by the format's identifier, not by its position, because that is what a cell
        // format refers to.
        for (size_t i = 0; i < m_styles.get_number_format_count(); ++i)
            if (const ss::number_format_t *nf = m_styles.get_number_format(i))
                dateFormats[nf->identifier] = IsDateFormatCode(nf->format_string);
        // Lists repeat a few dates: each distinct value is written once.
        std::unordered_map<double, QString> dates;
        auto DateText = [&](double serial) -> QString {
            auto it = dates.find(serial);
            if (it == dates.end())
                it = dates.emplace(serial, SerialDateText(serial, m_settings.origin)).first;
            return it->second;
        };
        auto isDate = [&](size_t xf) {
            // For .ods the dates arrive through set_date_time and are texts already, so its
            // numbers stay numbers.
            if (!m_numberFormatDates)
                return false;
            const ss::cell_format_t *cf = m_styles.get_cell_format(xf);
            if (!cf)
                return false;
            // A format defined in the workbook decides before the built-in ranges do, even when it
            // uses an identifier within them.
            const auto it = dateFormats.find(cf->number_format);
            return it != dateFormats.end() ? it->second : IsBuiltinDateFormat(cf->number_format);
        };

        // From 0-based to 1-based. With used rows 2 to 5, firstRow is 3 and the grid gets four
        // rows.
        result.firstRow = m_first.firstUsed + 1;
        result.rows.resize(static_cast<size_t>(m_first.lastUsed - m_first.firstUsed + 1));
        // Rows past the end of m_first.rows are used only in columns after C; their entries in the
        // result stay three empty texts.
        for (int row = m_first.firstUsed;
             row <= m_first.lastUsed && static_cast<size_t>(row) < m_first.rows.size(); ++row)
            for (size_t col = 0; col < 3; ++col) {
                TRawCell &cell = m_first.rows[static_cast<size_t>(row)][col];
                QString &text = result.rows[static_cast<size_t>(row - m_first.firstUsed)][col];
                if (cell.kind == TRawCell::Kind::Text)
                    text = std::move(cell.text);
                else if (cell.kind == TRawCell::Kind::Number)
                    text = isDate(cell.xf) ? DateText(cell.number) : NumberText(cell.number);
            }
        *grid = std::move(result);
        return true;
    }

private:
    bool m_numberFormatDates;
    std::vector<std::string> m_names;
    // Members are built in the order of declaration. m_pool and m_styles must come before
    // m_styleImport, and m_strings before m_first, because the later objects are constructed from
    // the earlier ones.
    orcus::string_pool m_pool;
    ss::styles m_styles;
    ss::import_styles m_styleImport;
    TStrings m_strings;
    TSettings m_settings;
    TResolver m_resolver;
    TSheet m_first;
    TIgnoredSheet m_ignored;
    ss::sheet_t m_sheets = 0;
};

} // namespace

bool TOrcusSheetReader::Read(const QString &path, Kind kind, TSheetGrid *grid, QString *error)
{
    const QString what = kind == Kind::Ods ? QStringLiteral(".ods") : QStringLiteral(".xlsx");
    try {
        // Declared before the filter, so it is destroyed after it; the filter holds a pointer to
        // the factory.
        TFactory factory(kind == Kind::Xlsx);
        std::unique_ptr<orcus::iface::import_filter> filter;
        if (kind == Kind::Ods)
            filter = std::make_unique<orcus::orcus_ods>(&factory);
        else
            filter = std::make_unique<orcus::orcus_xlsx>(&factory);
        // Parses the whole file and makes all the callbacks before it returns. The path is
        // converted to the encoding that the system uses for file names.
        filter->read_file(QFile::encodeName(path).toStdString());
        return factory.Grid(grid, error);
    } catch (const std::exception &e) {
        // The library's own words go into the message when there are any. *grid is still untouched
        // here, since Grid assigns it as its last step.
        const QString detail = QString::fromUtf8(e.what()).trimmed();
        *error = QStringLiteral("not a readable ") + what +
                 QStringLiteral(" workbook (damaged or of another kind") +
                 (detail.isEmpty() ? QString() : QStringLiteral(": ") + detail) +
                 QStringLiteral(")");
        return false;
    } catch (...) {
        *error = QStringLiteral("not a readable ") + what +
                 QStringLiteral(" workbook (damaged or of another kind)");
        return false;
    }
}
