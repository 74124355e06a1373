#include "sheets/TCsvSheetReader.h"

#include "protocol/TCommFuncUtils.h"
#include "protocol/TGbk.h"
#include "sheets/TSheetCellText.h"

#include <QHash>
#include <QStringDecoder>
#include <algorithm>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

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

char DetectSeparator(const char *p, qsizetype n)
{
    qsizetype pos = 0;
    // The first line that holds anything.
    while (pos < n && (p[pos] == '\r' || p[pos] == '\n'))
        ++pos;
    int comma = 0, semicolon = 0, tab = 0;
    bool quoted = false;
    for (; pos < n; ++pos) {
        const char c = p[pos];
        if (c == '"') {
            quoted = !quoted;
        } else if (!quoted) {
            if (c == '\r' || c == '\n')
                break;
            if (c == ',')
                ++comma;
            else if (c == ';')
                ++semicolon;
            else if (c == '\t')
                ++tab;
        }
    }
    if (semicolon > comma && semicolon >= tab)
        return ';';
    if (tab > comma && tab > semicolon)
        return '\t';
    return ',';
}

// Gives the pages of a read-only file mapping back to the system once they were read (they are
// read again from the file should they be touched once more). Without a mapping it does nothing.
class TPageRelease final
{
public:
    TPageRelease(const char *mapping, qsizetype size)
        : m_base(mapping), m_size(size), m_page(sysconf(_SC_PAGESIZE))
    {}
    // Everything before offset, in whole pages.
    void UpTo(qsizetype offset)
    {
        if (!m_base || m_page <= 0)
            return;
        const qsizetype end = std::min(offset, m_size) / m_page * m_page;
        if (end > m_released) {
            madvise(const_cast<char *>(m_base) + m_released, static_cast<size_t>(end - m_released),
                    MADV_DONTNEED);
            m_released = end;
        }
    }
    // The whole mapping; reading it again starts a new round of UpTo.
    void All()
    {
        if (m_base && m_page > 0 && m_size > 0)
            madvise(const_cast<char *>(m_base),
                    static_cast<size_t>((m_size + m_page - 1) / m_page * m_page), MADV_DONTNEED);
        m_released = 0;
    }
    // As UpTo, in steps of a few MiB.
    void Behind(qsizetype offset)
    {
        if (m_base && offset - m_released >= kStep)
            UpTo(offset);
    }

private:
    static constexpr qsizetype kStep = 4 * 1024 * 1024;
    const char *m_base;
    qsizetype m_size;
    qsizetype m_page;
    qsizetype m_released = 0;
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
    TSheetGrid result;
    std::vector<std::array<QString, 3>> rows;
    // Blank rows between used ones are kept as empty rows.
    const bool ok = ReadRows(
        bytes,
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
                               QString *error, TCsvEncoding encoding, QString *chosen,
                               bool mappedFile)
{
    QByteArray utf8;
    QString chosenName;
    if (!ToUtf8(bytes, &utf8, error, encoding, &chosenName))
        return false;
    const char *p = utf8.constData();
    const qsizetype n = utf8.size();
    // The pages of a mapped file that were read count as the process's memory until they are
    // given back: the whole file after the encoding checks, then what the rows were read from.
    const bool shared = p >= bytes.constData() && p <= bytes.constData() + bytes.size();
    TPageRelease release(mappedFile ? bytes.constData() : nullptr, bytes.size());
    release.All();
    const qsizetype skipped = shared ? p - bytes.constData() : 0;
    if (std::memchr(p, '\0', static_cast<size_t>(n))) {
        *error = QStringLiteral("the file holds binary data, not delimited text");
        return false;
    }
    if (chosen)
        *chosen = chosenName;
    const char separator = DetectSeparator(p, n);

    std::array<QString, 3> row;
    int column = 0;
    int rowNumber = 1;
    bool rowUsed = false;
    bool more = true; // the taker wants more rows
    QByteArray quotedField; // a quoted field with "" inside, put together

    // Lists repeat a few dates: each distinct text of columns B and C is made once and shared.
    QHash<QByteArray, QString> repeated;
    auto setField = [&](const char *data, qsizetype length) {
        if (length > 0) {
            rowUsed = true;
            if (column == 0) {
                row[0] = TSheetCellText::FromUtf8(QByteArrayView(data, length));
            } else if (column < 3) {
                auto it = repeated.constFind(QByteArray::fromRawData(data, length));
                if (it == repeated.constEnd() && repeated.size() < 4096)
                    it = repeated.insert(QByteArray(data, length),
                                         TSheetCellText::FromUtf8(QByteArrayView(data, length)));
                row[static_cast<size_t>(column)] =
                    it != repeated.constEnd() ? *it
                                              : TSheetCellText::FromUtf8(QByteArrayView(data, length));
            }
        }
        ++column;
    };
    // A blank row costs nothing; a used one goes to the taker.
    auto endRow = [&]() {
        if (rowUsed)
            more = take(rowNumber, row);
        for (QString &cell : row)
            cell.clear();
        column = 0;
        rowUsed = false;
        ++rowNumber;
    };

    qsizetype pos = 0;
    // Lines beyond the largest sheet a workbook program makes are not read.
    while (more && pos < n && rowNumber <= TSheetGridBuilder::MaxRows) {
        if (shared)
            release.Behind(skipped + pos);
        // One field, from pos up to a separator or a line end.
        if (p[pos] == '"') {
            // A quoted field; text after the closing quote up to the separator is kept too.
            quotedField.clear();
            ++pos;
            for (;;) {
                const char *quote = static_cast<const char *>(
                    std::memchr(p + pos, '"', static_cast<size_t>(n - pos)));
                const qsizetype end = quote ? quote - p : n;
                quotedField.append(p + pos, end - pos);
                pos = end;
                if (pos >= n)
                    break;
                if (pos + 1 < n && p[pos + 1] == '"') {
                    quotedField.append('"');
                    pos += 2;
                    continue;
                }
                ++pos; // the closing quote
                break;
            }
            const qsizetype tail = pos;
            while (pos < n && p[pos] != separator && p[pos] != '\r' && p[pos] != '\n')
                ++pos;
            quotedField.append(p + tail, pos - tail);
            setField(quotedField.constData(), quotedField.size());
        } else {
            const qsizetype start = pos;
            while (pos < n && p[pos] != separator && p[pos] != '\r' && p[pos] != '\n')
                ++pos;
            setField(p + start, pos - start);
        }
        if (pos >= n) {
            endRow();
            break;
        }
        if (p[pos] == separator) {
            ++pos;
            if (pos >= n) { // a separator at the very end: one more empty field
                setField(p, 0);
                endRow();
            }
            continue;
        }
        pos += (p[pos] == '\r' && pos + 1 < n && p[pos + 1] == '\n') ? 2 : 1;
        endRow();
    }
    return true;
}
