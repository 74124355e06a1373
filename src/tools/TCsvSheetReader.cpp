/*
 * Turns the bytes of a text file into a grid of three columns. Decode settles the encoding,
 * DetectSeparator picks the separator, and Read then walks the text one character at a time.
 * Characters gather in a field, endField moves it into the row, and endRow adds the row to the
 * grid. Empty rows before the first used one are dropped but still counted in firstRow, and those
 * after the last used one are cut off. *grid is written only on success.
 */
#include "tools/TCsvSheetReader.h"

#include <QStringDecoder>
#include <cerrno>
#include <iconv.h>

namespace {

// Strict: one invalid or cut-off sequence fails the whole text, so the caller can use the result
// as a test of the encoding.
bool DecodeGb18030(const QByteArray &bytes, QString *text)
{
    iconv_t cd = iconv_open("UTF-8", "GB18030");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    QByteArray out;
    // A two-byte character commonly becomes three UTF-8 bytes, so twice the input is usually
    // enough; the loop doubles the buffer if not.
    out.resize(bytes.size() * 2 + 16);
    char *in = const_cast<char *>(bytes.constData());
    size_t inLeft = static_cast<size_t>(bytes.size());
    char *dst = out.data();
    size_t outLeft = static_cast<size_t>(out.size());
    bool ok = true;
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &dst, &outLeft) == static_cast<size_t>(-1)) {
            if (errno == E2BIG) {
                const qsizetype used = dst - out.data();
                out.resize(out.size() * 2);
                // resize can move the data, so the write position is rebuilt from its offset.
                dst = out.data() + used;
                outLeft = static_cast<size_t>(out.size() - used);
                continue;
            }
            ok = false;
            break;
        }
    }
    iconv_close(cd);
    if (!ok)
        return false;
    out.resize(dst - out.data());
    *text = QString::fromUtf8(out);
    return true;
}

// Ties go to the comma, then to the semicolon: one comma and one semicolon give a comma, two
// semicolons and two tabs with one comma give a semicolon. A line without separators gives a
// comma.
QChar DetectSeparator(const QString &text)
{
    qsizetype pos = 0;
    // The first line that holds anything.
    while (pos < text.size() && (text.at(pos) == u'\r' || text.at(pos) == u'\n'))
        ++pos;
    int comma = 0, semicolon = 0, tab = 0;
    bool quoted = false;
    for (; pos < text.size(); ++pos) {
        const QChar c = text.at(pos);
        if (c == u'"') {
            // A doubled quote flips the state twice and so leaves it as it was.
            quoted = !quoted;
        } else if (!quoted) {
            if (c == u'\r' || c == u'\n')
                break;
            if (c == u',')
                ++comma;
            else if (c == u';')
                ++semicolon;
            else if (c == u'\t')
                ++tab;
        }
    }
    if (semicolon > comma && semicolon >= tab)
        return u';';
    if (tab > comma && tab > semicolon)
        return u'\t';
    return u',';
}

} // namespace

// The order matters: a byte order mark decides at once, then strict UTF-8 is tried, and GB18030
// comes last because it also accepts many byte sequences that are valid UTF-8. *text can be
// changed even when the result is false.
bool TCsvSheetReader::Decode(const QByteArray &bytes, QString *text, QString *error)
{
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        *text = utf8.decode(QByteArrayView(bytes).sliced(3));
        // The decoding happens in the assignment to *text, so the error can be asked for only
        // after it. Stateless makes a sequence cut off at the end count as an error.
        if (utf8.hasError()) {
            *error = QStringLiteral("the text is marked as UTF-8 but is not valid UTF-8");
            return false;
        }
        return true;
    }
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder utf16(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE
                                                          : QStringDecoder::Utf16BE);
        *text = utf16.decode(QByteArrayView(bytes).sliced(2));
        if (utf16.hasError()) {
            *error = QStringLiteral("the text is marked as UTF-16 but is not valid UTF-16");
            return false;
        }
        return true;
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    *text = utf8.decode(bytes);
    if (!utf8.hasError())
        return true;
    if (DecodeGb18030(bytes, text))
        return true;
    *error = QStringLiteral("the text is neither UTF-8 nor GBK");
    return false;
}

bool TCsvSheetReader::Read(const QByteArray &bytes, TSheetGrid *grid, QString *error)
{
    QString text;
    if (!Decode(bytes, &text, error))
        return false;
    if (text.contains(QChar(0))) {
        *error = QStringLiteral("the file holds binary data, not delimited text");
        return false;
    }
    const QChar separator = DetectSeparator(text);

    TSheetGrid result;
    std::array<QString, 3> row;
    int column = 0;
    int rowNumber = 1;
    int lastUsed = 0;
    bool rowUsed = false;
    QString field;
    std::vector<std::array<QString, 3>> rows;
    // A rough guess of 24 characters a row, to save regrowth; a wrong guess does no harm.
    rows.reserve(static_cast<size_t>(text.size() / 24 + 1));

    auto endField = [&]() {
        if (!field.isEmpty())
            rowUsed = true;
        // Fields past the third are not stored, but their content still marks the row as used.
        if (column < 3)
            row[static_cast<size_t>(column)] = field;
        field.clear();
        ++column;
    };
    auto endRow = [&]() {
        endField();
        if (rowUsed) {
            if (result.firstRow == 0)
                result.firstRow = rowNumber;
            lastUsed = rowNumber;
        }
        // Empty rows are kept once a used one has been seen, so that the index plus firstRow gives
        // the row number.
        if (result.firstRow != 0)
            rows.push_back(std::move(row));
        // The row may have been moved from, so it is set back to three empty fields.
        row = {};
        column = 0;
        rowUsed = false;
        ++rowNumber;
    };

    const qsizetype n = text.size();
    qsizetype pos = 0;
    bool atRowStart = true;
    while (pos < n) {
        const QChar c = text.at(pos);
        atRowStart = false;
        // A quote opens a quoted field only while the field is empty; in a"b it is an ordinary
        // character.
        if (c == u'"' && field.isEmpty()) {
            // A quoted field; text after the closing quote up to the separator is kept too.
            ++pos;
            while (pos < n) {
                const QChar q = text.at(pos);
                if (q == u'"') {
                    // "a""b" gives a"b. A quoted field that is not closed runs to the end of the
                    // text.
                    if (pos + 1 < n && text.at(pos + 1) == u'"') {
                        field += u'"';
                        pos += 2;
                        continue;
                    }
                    ++pos;
                    break;
                }
                field += q;
                ++pos;
            }
            continue;
        }
        if (c == separator) {
            endField();
            ++pos;
        } else if (c == u'\r' || c == u'\n') {
            endRow();
            atRowStart = true;
            // CR LF counts as one line end; taken as two it would add an empty row and shift the
            // numbers.
            pos += (c == u'\r' && pos + 1 < n && text.at(pos + 1) == u'\n') ? 2 : 1;
        } else {
            field += c;
            ++pos;
        }
    }
    // Closes a last record that has no line end. Both "a,b" and "a,b" with a line end give one
    // row.
    if (!atRowStart || column > 0 || !field.isEmpty())
        endRow();

    // With firstRow 3 and lastUsed 5, three rows stay. When no row was used, rows is already
    // empty.
    if (result.firstRow != 0)
        rows.resize(static_cast<size_t>(lastUsed - result.firstRow + 1));
    result.rows = std::move(rows);
    *grid = std::move(result);
    return true;
}
