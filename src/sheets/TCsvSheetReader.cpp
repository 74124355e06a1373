#include "sheets/TCsvSheetReader.h"

#include "protocol/TCommFuncUtils.h"
#include "protocol/TGbk.h"
#include "sheets/TSheetCellText.h"

#include <QHash>
#include <QStringDecoder>
#include <algorithm>
#include <cstring>
#include <optional>

namespace {

struct TUtf8Scan
{
    qsizetype valid = 0;   // multi-byte sequences that are valid UTF-8
    qsizetype invalid = 0; // bytes that start no valid sequence
};

TUtf8Scan ScanUtf8(const char *p, qsizetype n)
{
    TUtf8Scan scan;
    const auto *s = reinterpret_cast<const unsigned char *>(p);
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int length = 0;
        unsigned char low = 0x80, high = 0xBF; // range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            low = c == 0xE0 ? 0xA0 : 0x80;
            high = c == 0xED ? 0x9F : 0xBF;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            low = c == 0xF0 ? 0x90 : 0x80;
            high = c == 0xF4 ? 0x8F : 0xBF;
        }
        bool ok = length > 0 && i + length <= n && s[i + 1] >= low && s[i + 1] <= high;
        for (int k = 2; ok && k < length; ++k)
            ok = s[i + k] >= 0x80 && s[i + k] <= 0xBF;
        if (ok) {
            ++scan.valid;
            i += length;
        } else {
            ++scan.invalid;
            ++i;
        }
    }
    return scan;
}

// Line number (1-based) of the byte at offset.
qsizetype LineOf(const QByteArray &bytes, qsizetype offset)
{
    return std::count(bytes.constBegin(), bytes.constBegin() + offset, '\n') + 1;
}

bool Gb18030ToUtf8(const QByteArray &bytes, QByteArray *utf8, QString *error)
{
    std::size_t failedAt = 0;
    const std::optional<std::string> text = TGbk::Gb18030ToUtf8(
        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), &failedAt);
    if (!text) {
        *error = QStringLiteral("line %1 is neither UTF-8 nor GBK text")
                     .arg(LineOf(bytes, static_cast<qsizetype>(failedAt)));
        return false;
    }
    *utf8 = QByteArray(text->data(), static_cast<qsizetype>(text->size()));
    return true;
}

// The separator of the first line that holds anything: comma, semicolon or tab, whichever occurs
// most outside quotes. False when the text so far ends before that line does and more is to
// come (a quote left open carries the line over line ends).
bool DetectSeparator(const char *p, qsizetype n, bool last, char *separator)
{
    qsizetype pos = 0;
    // The first line that holds anything.
    while (pos < n && (p[pos] == '\r' || p[pos] == '\n'))
        ++pos;
    int comma = 0, semicolon = 0, tab = 0;
    bool quoted = false;
    bool lineEnd = false;
    for (; pos < n; ++pos) {
        const char c = p[pos];
        if (c == '"') {
            quoted = !quoted;
        } else if (!quoted) {
            if (c == '\r' || c == '\n') {
                lineEnd = true;
                break;
            }
            if (c == ',')
                ++comma;
            else if (c == ';')
                ++semicolon;
            else if (c == '\t')
                ++tab;
        }
    }
    if (!lineEnd && !last)
        return false;
    if (semicolon > comma && semicolon >= tab)
        *separator = ';';
    else if (tab > comma && tab > semicolon)
        *separator = '\t';
    else
        *separator = ',';
    return true;
}

// The text in pieces that end with a line end ('\n'), the last one where the text ends: no
// UTF-8 or GBK character spans a line end, so a piece scans and decodes as it does in the
// whole text. skip: bytes left out at the start (a byte order mark).
class TLinePieces final
{
public:
    TLinePieces(TCsvInput &input, qsizetype skip) : m_input(input), m_skip(skip) {}
    // The next piece, of about want bytes or more (a longer line is whole); *last with the
    // last one, which may be empty.
    bool Next(qsizetype want, QByteArrayView *lines, bool *last, QString *error)
    {
        m_buffer.remove(0, m_used);
        m_used = 0;
        for (;;) {
            const qsizetype before = m_buffer.size();
            bool end = false;
            if (!m_end && !m_input.Read(std::max(want, before), &m_buffer, &end, error))
                return false;
            m_end = m_end || end;
            const qsizetype from = std::min(m_skip, m_buffer.size());
            const qsizetype lineEnd = m_end ? m_buffer.size() - 1 : m_buffer.lastIndexOf('\n');
            if (lineEnd >= from || m_end) {
                m_used = std::max(lineEnd + 1, from);
                *lines = QByteArrayView(m_buffer.constData() + from, m_used - from);
                *last = m_end && m_used == m_buffer.size();
                m_skip = 0;
                return true;
            }
        }
    }

private:
    TCsvInput &m_input;
    qsizetype m_skip;
    QByteArray m_buffer;
    qsizetype m_used = 0;
    bool m_end = false;
};

// How the rows are decoded, as the first reading of the text chose.
struct TChoice
{
    enum class TKind { Utf8, Gbk, Utf16 } kind = TKind::Utf8;
    QStringDecoder::Encoding utf16 = QStringDecoder::Utf16LE;
    qsizetype skip = 0; // the byte order mark
    QLatin1String name;
};

bool Gb18030PieceToUtf8(QByteArrayView lines, qsizetype linesBefore, QByteArray *utf8,
                        QString *error)
{
    std::size_t failedAt = 0;
    const std::optional<std::string> text = TGbk::Gb18030ToUtf8(
        std::string_view(lines.data(), static_cast<std::size_t>(lines.size())), &failedAt);
    if (!text) {
        const qsizetype line =
            linesBefore + std::count(lines.begin(), lines.begin() + failedAt, '\n') + 1;
        *error = QStringLiteral("line %1 is neither UTF-8 nor GBK text").arg(line);
        return false;
    }
    utf8->append(text->data(), static_cast<qsizetype>(text->size()));
    return true;
}

// The first reading: the encoding rules of TCsvSheetReader::ToUtf8 over the text a piece at a
// time (each rule counts line by line, so the pieces add up to what the whole text gives),
// and the check for binary data. The causes are those of ToUtf8 and ReadRows, in their order.
bool Choose(TCsvInput &input, TCsvEncoding encoding, TChoice *choice, QString *error)
{
    const qsizetype pieceBytes = input.PieceBytes();
    QByteArray head;
    bool end = false;
    if (!input.Rewind(error) || !input.Read(3, &head, &end, error))
        return false;
    const QString binary = QStringLiteral("the file holds binary data, not delimited text");
    QByteArrayView lines;
    bool last = false;
    // Whether the text (after skip bytes) holds a NUL byte; scan: its UTF-8 sequences.
    auto scanAll = [&](qsizetype skip, bool *nul, TUtf8Scan *scan) {
        TLinePieces pieces(input, skip);
        do {
            if (!pieces.Next(pieceBytes, &lines, &last, error))
                return false;
            if (std::memchr(lines.data(), '\0', static_cast<size_t>(lines.size())))
                *nul = true;
            if (scan) {
                const TUtf8Scan s = ScanUtf8(lines.data(), lines.size());
                scan->valid += s.valid;
                scan->invalid += s.invalid;
            }
        } while (!last);
        return true;
    };
    bool nul = false;
    if (!input.Rewind(error))
        return false;
    if (head.startsWith("\xEF\xBB\xBF") && encoding != TCsvEncoding::Gbk) {
        TUtf8Scan scan;
        if (!scanAll(3, &nul, encoding == TCsvEncoding::Auto ? &scan : nullptr))
            return false;
        if (scan.invalid * 4 > scan.valid && encoding == TCsvEncoding::Auto) {
            *error = QStringLiteral("the text is marked as UTF-8 but is not UTF-8");
            return false;
        }
        *choice = {TChoice::TKind::Utf8, QStringDecoder::Utf8, 3, QLatin1String("UTF-8")};
    } else if ((head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF")) &&
               encoding == TCsvEncoding::Auto) {
        const auto utf16 =
            head.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE;
        QStringDecoder decoder(utf16);
        QByteArray piece;
        qsizetype skip = 2;
        do {
            piece.clear();
            if (!input.Read(pieceBytes, &piece, &end, error))
                return false;
            const qsizetype k = std::min(skip, piece.size());
            skip -= k;
            const QString text = decoder.decode(QByteArrayView(piece).sliced(k));
            nul = nul || text.contains(QChar(u'\0'));
        } while (!end);
        if (decoder.hasError()) {
            *error = QStringLiteral("the text is marked as UTF-16 but is not valid UTF-16");
            return false;
        }
        *choice = {TChoice::TKind::Utf16, utf16, 2, QLatin1String("UTF-16")};
    } else if (encoding == TCsvEncoding::Utf8) {
        if (!scanAll(0, &nul, nullptr))
            return false;
        *choice = {TChoice::TKind::Utf8, QStringDecoder::Utf8, 0, QLatin1String("UTF-8")};
    } else if (encoding == TCsvEncoding::Gbk) {
        TLinePieces pieces(input, 0);
        qsizetype lineCount = 0;
        QByteArray utf8;
        do {
            if (!pieces.Next(pieceBytes, &lines, &last, error))
                return false;
            utf8.clear();
            if (!Gb18030PieceToUtf8(lines, lineCount, &utf8, error))
                return false;
            lineCount += std::count(lines.begin(), lines.end(), '\n');
            nul = nul || std::memchr(lines.data(), '\0', static_cast<size_t>(lines.size()));
        } while (!last);
        *choice = {TChoice::TKind::Gbk, QStringDecoder::System, 0, QLatin1String("GBK")};
    } else {
        TUtf8Scan scan;
        if (!scanAll(0, &nul, &scan))
            return false;
        *choice = {TChoice::TKind::Utf8, QStringDecoder::Utf8, 0, QLatin1String("UTF-8")};
        if (scan.invalid != 0 || scan.valid != 0) {
            // Decoded both ways, the reading under which more rows hold a plate wins.
            if (!input.Rewind(error))
                return false;
            TLinePieces pieces(input, 0);
            int asUtf8 = 0, asGbk = 0;
            bool gbkOk = true;
            QString gbkError;
            qsizetype lineCount = 0;
            QByteArray gbk;
            do {
                if (!pieces.Next(pieceBytes, &lines, &last, error))
                    return false;
                const QByteArray raw = QByteArray::fromRawData(lines.data(), lines.size());
                asUtf8 += TCsvSheetReader::PlateRows(raw);
                if (gbkOk) {
                    gbk.clear();
                    gbkOk = Gb18030PieceToUtf8(lines, lineCount, &gbk, &gbkError);
                    if (gbkOk)
                        asGbk += TCsvSheetReader::PlateRows(gbk);
                    lineCount += std::count(lines.begin(), lines.end(), '\n');
                }
            } while (!last);
            if (!gbkOk)
                asGbk = -1;
            // When no decoding gives more plates: GBK text rarely forms valid UTF-8 sequences;
            // UTF-8 text holds stray bytes only by damage.
            const bool utf8Wins = asUtf8 != asGbk && std::max(asUtf8, asGbk) > 0
                                      ? asUtf8 > asGbk
                                      : scan.invalid * 4 <= scan.valid;
            if (!utf8Wins) {
                if (!gbkOk) {
                    *error = gbkError;
                    return false;
                }
                *choice = {TChoice::TKind::Gbk, QStringDecoder::System, 0, QLatin1String("GBK")};
            }
        }
    }
    if (nul) {
        *error = binary;
        return false;
    }
    return input.Rewind(error);
}

// The second reading: the text as UTF-8, appended a piece at a time.
class TUtf8Pieces final
{
public:
    TUtf8Pieces(TCsvInput &input, const TChoice &choice)
        : m_input(input), m_choice(choice), m_lines(input, choice.skip), m_utf16(choice.utf16)
    {}
    // About want bytes of the file or more, as UTF-8, appended to *text; *last with the last.
    // *skipped: how many of the bytes appended are no text (the byte order mark).
    bool More(qsizetype want, QByteArray *text, bool *last, qsizetype *skipped, QString *error)
    {
        *skipped = 0;
        switch (m_choice.kind) {
        case TChoice::TKind::Utf8: {
            const qsizetype before = text->size();
            if (!m_input.Read(want, text, last, error))
                return false;
            *skipped = std::min(m_skip, text->size() - before);
            m_skip -= *skipped;
            return true;
        }
        case TChoice::TKind::Gbk: {
            QByteArrayView lines;
            if (!m_lines.Next(want, &lines, last, error))
                return false;
            if (!Gb18030PieceToUtf8(lines, m_lineCount, text, error))
                return false;
            m_lineCount += std::count(lines.begin(), lines.end(), '\n');
            return true;
        }
        case TChoice::TKind::Utf16: {
            m_raw.clear();
            if (!m_input.Read(want, &m_raw, last, error))
                return false;
            const qsizetype k = std::min(m_skip, m_raw.size());
            m_skip -= k;
            // A character of two code units cut by the end of the piece goes with the next one.
            QString units = m_pending + QString(m_utf16.decode(QByteArrayView(m_raw).sliced(k)));
            m_pending.clear();
            if (!*last && !units.isEmpty() && units.back().isHighSurrogate()) {
                m_pending = units.back();
                units.chop(1);
            }
            text->append(units.toUtf8());
            return true;
        }
        }
        return false;
    }

private:
    TCsvInput &m_input;
    const TChoice &m_choice;
    qsizetype m_skip = m_choice.skip;
    TLinePieces m_lines;
    qsizetype m_lineCount = 0;
    QStringDecoder m_utf16;
    QByteArray m_raw;
    QString m_pending; // the first code unit of a character cut by the end of a piece
};

// The rows of a UTF-8 text read piece after piece: Parse reads the rows that end inside the
// text it is given and leaves the rest (a row cut by the end of a piece) for the next turn.
class TRowParser final
{
public:
    TRowParser(const TSheetRowSink &take, char separator) : m_take(take), m_separator(separator)
    {}
    // No more rows are wanted: the taker said stop, or the largest sheet is full.
    bool Done() const { return !m_more || m_rowNumber > TSheetGridBuilder::MaxRows; }

    // Reads the rows of p[0, n) that end before n (every one when last); returns where the
    // first row not read begins.
    qsizetype Parse(const char *p, qsizetype n, bool last)
    {
        qsizetype pos = 0;
        qsizetype rowStart = 0;
        // A row cut by the end of the piece is read again, whole, in the next turn.
        auto cut = [&]() {
            ClearRow();
            return rowStart;
        };
        const char separator = m_separator;
        // Lines beyond the largest sheet a workbook program makes are not read.
        while (m_more && pos < n && m_rowNumber <= TSheetGridBuilder::MaxRows) {
            // One field, from pos up to a separator or a line end.
            if (p[pos] == '"') {
                // A quoted field; text after the closing quote up to the separator is kept too.
                m_quotedField.clear();
                ++pos;
                for (;;) {
                    const char *quote = static_cast<const char *>(
                        std::memchr(p + pos, '"', static_cast<size_t>(n - pos)));
                    const qsizetype end = quote ? quote - p : n;
                    m_quotedField.append(p + pos, end - pos);
                    pos = end;
                    if (pos >= n)
                        break;
                    if (pos + 1 >= n && !last)
                        return cut(); // a closing quote or the first of ""
                    if (pos + 1 < n && p[pos + 1] == '"') {
                        m_quotedField.append('"');
                        pos += 2;
                        continue;
                    }
                    ++pos; // the closing quote
                    break;
                }
                const qsizetype tail = pos;
                while (pos < n && p[pos] != separator && p[pos] != '\r' && p[pos] != '\n')
                    ++pos;
                if (pos >= n && !last)
                    return cut();
                m_quotedField.append(p + tail, pos - tail);
                SetField(m_quotedField.constData(), m_quotedField.size());
            } else {
                const qsizetype start = pos;
                while (pos < n && p[pos] != separator && p[pos] != '\r' && p[pos] != '\n')
                    ++pos;
                if (pos >= n && !last)
                    return cut();
                SetField(p + start, pos - start);
            }
            if (pos >= n) {
                EndRow();
                break;
            }
            if (p[pos] == separator) {
                ++pos;
                if (pos >= n) {
                    if (!last)
                        return cut();
                    // a separator at the very end: one more empty field
                    SetField(p, 0);
                    EndRow();
                }
                continue;
            }
            if (p[pos] == '\r' && pos + 1 >= n && !last)
                return cut(); // a "\r\n" may be cut
            pos += (p[pos] == '\r' && pos + 1 < n && p[pos + 1] == '\n') ? 2 : 1;
            EndRow();
            rowStart = pos;
        }
        return pos;
    }

private:
    void SetField(const char *data, qsizetype length)
    {
        if (length > 0) {
            m_rowUsed = true;
            if (m_column == 0) {
                m_row[0] = TSheetCellText::FromUtf8(QByteArrayView(data, length));
            } else if (m_column < 3) {
                // Lists repeat a few dates: each distinct text of columns B and C is made once
                // and shared.
                auto it = m_repeated.constFind(QByteArray::fromRawData(data, length));
                if (it == m_repeated.constEnd() && m_repeated.size() < 4096)
                    it = m_repeated.insert(QByteArray(data, length),
                                           TSheetCellText::FromUtf8(QByteArrayView(data, length)));
                m_row[static_cast<size_t>(m_column)] =
                    it != m_repeated.constEnd()
                        ? *it
                        : TSheetCellText::FromUtf8(QByteArrayView(data, length));
            }
        }
        ++m_column;
    }
    // A blank row costs nothing; a used one goes to the taker.
    void EndRow()
    {
        if (m_rowUsed)
            m_more = m_take(m_rowNumber, m_row);
        ClearRow();
        ++m_rowNumber;
    }
    void ClearRow()
    {
        for (QString &cell : m_row)
            cell.clear();
        m_column = 0;
        m_rowUsed = false;
    }

    const TSheetRowSink &m_take;
    const char m_separator;
    std::array<QString, 3> m_row;
    int m_column = 0;
    int m_rowNumber = 1;
    bool m_rowUsed = false;
    bool m_more = true;        // the taker wants more rows
    QByteArray m_quotedField;  // a quoted field with "" inside, put together
    QHash<QByteArray, QString> m_repeated;
};

} // namespace

int TCsvSheetReader::PlateRows(const QByteArray &utf8)
{
    int count = 0;
    qsizetype pos = 0;
    const qsizetype n = utf8.size();
    while (pos < n) {
        qsizetype end = utf8.indexOf('\n', pos);
        if (end < 0)
            end = n;
        // The first field: up to a separator, without quotes and blanks.
        qsizetype a = pos;
        while (a < end && (utf8[a] == ' ' || utf8[a] == '"' || utf8[a] == '\t'))
            ++a;
        qsizetype b = a;
        while (b < end && utf8[b] != ',' && utf8[b] != ';' && utf8[b] != '\t' &&
               utf8[b] != '"' && utf8[b] != '\r')
            ++b;
        if (b > a) {
            const QString text = QString::fromUtf8(utf8.constData() + a, b - a)
                                     .trimmed()
                                     .normalized(QString::NormalizationForm_KC);
            const QByteArray plate = text.toUtf8();
            // A byte that does not decode is no part of a valid plate.
            if (!text.contains(QChar::ReplacementCharacter) &&
                TCommFuncUtils::LooksLikePlate(
                    std::string_view(plate.constData(), static_cast<size_t>(plate.size()))))
                ++count;
        }
        pos = end + 1;
    }
    return count;
}

bool TCsvSheetReader::ToUtf8(const QByteArray &bytes, QByteArray *utf8, QString *error,
                             TCsvEncoding encoding, QString *chosen)
{
    QString name;
    auto done = [&](const char *what) {
        if (chosen)
            *chosen = QLatin1String(what);
        return true;
    };
    if (bytes.startsWith("\xEF\xBB\xBF") && encoding != TCsvEncoding::Gbk) {
        // No copy: the text after the mark is the caller's bytes.
        *utf8 = QByteArray::fromRawData(bytes.constData() + 3, bytes.size() - 3);
        const TUtf8Scan scan = ScanUtf8(utf8->constData(), utf8->size());
        if (scan.invalid * 4 > scan.valid && encoding == TCsvEncoding::Auto) {
            *error = QStringLiteral("the text is marked as UTF-8 but is not UTF-8");
            return false;
        }
        return done("UTF-8");
    }
    if ((bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) &&
        encoding == TCsvEncoding::Auto) {
        QStringDecoder utf16(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE
                                                          : QStringDecoder::Utf16BE);
        const QString text = utf16.decode(QByteArrayView(bytes).sliced(2));
        if (utf16.hasError()) {
            *error = QStringLiteral("the text is marked as UTF-16 but is not valid UTF-16");
            return false;
        }
        *utf8 = text.toUtf8();
        return done("UTF-16");
    }
    if (encoding == TCsvEncoding::Utf8) {
        *utf8 = bytes;
        return done("UTF-8");
    }
    if (encoding == TCsvEncoding::Gbk)
        return Gb18030ToUtf8(bytes, utf8, error) && done("GBK");
    const TUtf8Scan scan = ScanUtf8(bytes.constData(), bytes.size());
    if (scan.invalid == 0 && scan.valid == 0) { // plain ASCII
        *utf8 = bytes;
        return done("UTF-8");
    }
    // Decoded both ways, the reading under which more rows hold a plate wins.
    QByteArray gbk;
    QString gbkError;
    const bool gbkOk = Gb18030ToUtf8(bytes, &gbk, &gbkError);
    const int asUtf8 = PlateRows(bytes);
    const int asGbk = gbkOk ? PlateRows(gbk) : -1;
    // When no decoding gives more plates: GBK text rarely forms valid UTF-8 sequences; UTF-8
    // text holds stray bytes only by damage.
    const bool utf8Wins = asUtf8 != asGbk && std::max(asUtf8, asGbk) > 0
                              ? asUtf8 > asGbk
                              : scan.invalid * 4 <= scan.valid;
    if (utf8Wins) {
        *utf8 = bytes;
        return done("UTF-8");
    }
    if (!gbkOk) {
        *error = gbkError;
        return false;
    }
    *utf8 = std::move(gbk);
    return done("GBK");
}

bool TCsvSheetReader::Read(const QByteArray &bytes, TSheetGrid *grid, QString *error,
                           TCsvEncoding encoding)
{
    TCsvBytesInput input(bytes);
    return Read(input, grid, error, encoding);
}

bool TCsvBytesInput::Read(qsizetype want, QByteArray *to, bool *end, QString *)
{
    if (m_piece <= 0) {
        if (m_at == 0 && to->isEmpty())
            *to = m_bytes; // shared, not copied
        else if (m_at == 0)
            to->append(m_bytes);
    } else {
        to->append(m_bytes.constData() + m_at, std::min(want, m_bytes.size() - m_at));
    }
    m_at = m_piece <= 0 ? m_bytes.size() : m_at + std::min(want, m_bytes.size() - m_at);
    *end = m_at >= m_bytes.size();
    return true;
}

bool TCsvBytesInput::Rewind(QString *)
{
    m_at = 0;
    return true;
}

bool TCsvSheetReader::Read(TCsvInput &input, TSheetGrid *grid, QString *error,
                           TCsvEncoding encoding)
{
    TSheetGrid result;
    std::vector<std::array<QString, 3>> rows;
    // Blank rows between used ones are kept as empty rows.
    const bool ok = ReadRows(
        input,
        [&](int rowNumber, const std::array<QString, 3> &cells) {
            if (result.firstRow == 0)
                result.firstRow = rowNumber;
            rows.resize(static_cast<size_t>(rowNumber - result.firstRow));
            rows.push_back(cells);
            return true;
        },
        error, encoding, &result.encoding);
    if (!ok)
        return false;
    result.rows = std::move(rows);
    *grid = std::move(result);
    return true;
}

bool TCsvSheetReader::ReadRows(const QByteArray &bytes, const TSheetRowSink &take,
                               QString *error, TCsvEncoding encoding, QString *chosen)
{
    TCsvBytesInput input(bytes);
    return ReadRows(input, take, error, encoding, chosen);
}

bool TCsvSheetReader::ReadRows(TCsvInput &input, const TSheetRowSink &take, QString *error,
                               TCsvEncoding encoding, QString *chosen)
{
    TChoice choice;
    if (!Choose(input, encoding, &choice, error))
        return false;
    if (chosen)
        *chosen = choice.name;
    TUtf8Pieces pieces(input, choice);
    std::optional<TRowParser> parser;
    QByteArray text; // the rows of the last piece not yet read, then the next piece
    qsizetype from = 0; // where in text they begin
    bool last = false;
    while (!last) {
        text.remove(0, from);
        from = 0;
        // A row longer than a piece: the pieces grow, so that it is read again only a few times.
        qsizetype skipped = 0;
        if (!pieces.More(std::max(input.PieceBytes(), text.size()), &text, &last, &skipped,
                         error))
            return false;
        from += skipped;
        if (!parser) {
            char separator = ',';
            if (!DetectSeparator(text.constData() + from, text.size() - from, last, &separator))
                continue;
            parser.emplace(take, separator);
        }
        from += parser->Parse(text.constData() + from, text.size() - from, last);
        if (parser->Done())
            break;
    }
    return true;
}
