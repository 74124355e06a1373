/*
 * Takes the "Workbook" stream out of an OLE2 compound file and turns its first worksheet into a
 * grid of cell texts. TCompoundFile follows chains of sectors to gather the stream; TWorkbook then
 * walks its records, the workbook's globals first and the sheet after them, since a number can be
 * shown as a date only once the formats and the date origin are known. Cells with shared strings
 * are merely noted during that walk, and the string table is decoded last, keeping just the texts
 * that were noted. TSegments reads strings that run on over several records.
 */
#include "sheets/TXlsBiffReader.h"

#include "sheets/TSheetCellText.h"

#include <QHash>
#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Little-endian, whatever the machine's order. The casts to quint8 keep a byte such as 0xFF from
// turning into -1. The caller must have checked that both bytes are there.
quint16 U16(QByteArrayView b, qsizetype at)
{
    return static_cast<quint16>(static_cast<quint8>(b[at]) | static_cast<quint8>(b[at + 1]) << 8);
}

quint32 U32(QByteArrayView b, qsizetype at)
{
    return static_cast<quint32>(U16(b, at)) | static_cast<quint32>(U16(b, at + 2)) << 16;
}

double F64(QByteArrayView b, qsizetype at)
{
    // The bits are put together as an integer and copied, so neither the alignment of the data nor
    // the byte order of the machine matters.
    const quint64 bits = static_cast<quint64>(U32(b, at)) | static_cast<quint64>(U32(b, at + 4)) << 32;
    double v = 0;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

constexpr quint32 kLastSector = 0xFFFFFFFAu; // ids from here on end a chain or are not sectors

// The streams of an OLE2 compound file.
class TCompoundFile final
{
public:
    // Only Damaged comes with a cause in *error.
    enum class TFound { Yes, No, Damaged };

    // False when the bytes are no compound file at all.
    bool Open(QByteArrayView file)
    {
        // Only a view is kept, so the file's bytes must outlive this object.
        m_file = file;
        if (file.size() < 512 || !file.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
            return false;
        // The sector size is given as a power of two, 9 for 512 bytes or 12 for 4096. Small
        // sectors must be 2^6 = 64 bytes, the size Stream passes on.
        const int shift = U16(file, 30);
        if ((shift != 9 && shift != 12) || U16(file, 32) != 6)
            return false;
        m_sector = qsizetype(1) << shift;
        // Sectors after the header, a partial last one included: 1600 bytes in sectors of 512
        // round up to 4, less the header makes 3.
        m_sectors = static_cast<quint32>((file.size() + m_sector - 1) / m_sector - 1);
        // Streams shorter than this lie in the small-stream area and not in sectors of their own.
        m_cutoff = U32(file, 56);
        return true;
    }

    // Looks through all directory entries in file order, without regard to the folders they are
    // in, and takes the first stream (type 2) of that name.
    TFound Stream(const QString &name, QByteArray *out, QString *error)
    {
        if (!ReadTables(error))
            return TFound::Damaged;
        for (const TEntry &e : m_entries) {
            if (e.type != 2 || e.name.compare(name, Qt::CaseInsensitive) != 0)
                continue;
            if (e.size < m_cutoff) {
                // The small-stream area is itself an ordinary chain, which starts at the root
                // entry. It is gathered first, and the wanted stream is then picked out of it in
                // pieces of 64 bytes.
                QByteArray mini;
                if (!Chain(m_fat, m_rootStart, m_rootSize, m_sector, &mini) ||
                    !ChainIn(mini, m_miniFat, e.start, e.size, 64, out)) {
                    *error = QStringLiteral("the workbook's small-stream table is damaged");
                    return TFound::Damaged;
                }
            } else if (!Chain(m_fat, e.start, e.size, m_sector, out)) {
                *error = QStringLiteral("the workbook's allocation table is damaged");
                return TFound::Damaged;
            }
            return TFound::Yes;
        }
        return TFound::No;
    }

private:
    struct TEntry
    {
        QString name;
        int type = 0;
        quint32 start = 0;
        quint32 size = 0;
    };

    QByteArrayView SectorBytes(quint32 id) const
    {
        // The header takes the place of one sector, so sector 0 starts at m_sector. The sum is
        // done in 64 bits because a damaged id can be close to 2^32.
        const qint64 at = (static_cast<qint64>(id) + 1) * m_sector;
        if (id >= m_sectors || at >= m_file.size())
            return {};
        // The last sector of a file may be cut short; callers that need a whole one compare the
        // length.
        return m_file.sliced(at, std::min<qint64>(m_sector, m_file.size() - at));
    }

    // The bytes of a chain of the table, up to size bytes; false when the chain leaves the
    // file, loops or ends before size bytes.
    bool Chain(const std::vector<quint32> &table, quint32 id, quint64 size, qsizetype sector,
               QByteArray *out) const
    {
        return ChainIn({}, table, id, size, sector, out);
    }

    // The same in the small-stream area (from when it is not empty) or in the file.
    bool ChainIn(QByteArrayView from, const std::vector<quint32> &table, quint32 id, quint64 size,
                 qsizetype sector, QByteArray *out) const
    {
        out->clear();
        // No stream can be longer than the file that holds it. The test comes before the reserve,
        // so a false size cannot ask for gigabytes.
        if (size > static_cast<quint64>(m_file.size()))
            return false;
        out->reserve(static_cast<qsizetype>(size));
        std::vector<bool> seen(table.size());
        while (static_cast<quint64>(out->size()) < size) {
            if (id >= kLastSector || id >= table.size() || seen[id])
                return false; // beyond the table, or a loop
            seen[id] = true;
            QByteArrayView bytes;
            if (!from.isNull()) {
                const qint64 at = static_cast<qint64>(id) * sector;
                if (at + sector > from.size())
                    return false;
                bytes = from.sliced(at, sector);
            } else {
                bytes = SectorBytes(id);
            }
            if (bytes.isEmpty())
                return false;
            // The last sector gives only what is still wanted: a stream of 600 bytes takes 512
            // from the first sector and 88 from the second.
            out->append(bytes.first(std::min<qint64>(bytes.size(),
                                                     static_cast<qint64>(size) - out->size())));
            id = table[id];
        }
        return true;
    }

    bool ReadTables(QString *error)
    {
        // The tables are read at the first request for a stream and kept for later ones.
        if (m_read)
            return true;
        const auto damaged = [&](const char *what) {
            *error = QStringLiteral("the workbook's %1 is damaged").arg(QLatin1String(what));
            return false;
        };
        // The sectors of the allocation table: 109 in the header, the rest in a chain.
        std::vector<quint32> fatSectors;
        const quint32 fatCount = U32(m_file, 44);
        // The table cannot have more sectors than the file, which also bounds the lists built from
        // this count.
        if (fatCount > m_sectors)
            return damaged("allocation table");
        for (int i = 0; i < 109 && fatSectors.size() < fatCount; ++i)
            fatSectors.push_back(U32(m_file, 76 + i * 4));
        quint32 difat = U32(m_file, 68);
        // Each further sector holds sector ids and, in its last four bytes, the id of the next
        // such sector; with 512 bytes that makes 127 ids and one link. Counting the steps ends a
        // chain that loops.
        for (quint32 steps = 0; fatSectors.size() < fatCount; ++steps) {
            const QByteArrayView bytes = SectorBytes(difat);
            if (difat >= kLastSector || steps > m_sectors || bytes.size() != m_sector)
                return damaged("allocation table");
            for (qsizetype k = 0; k + 4 < m_sector && fatSectors.size() < fatCount; k += 4)
                fatSectors.push_back(U32(bytes, k));
            difat = U32(bytes, m_sector - 4);
        }
        for (const quint32 id : fatSectors) {
            const QByteArrayView bytes = SectorBytes(id);
            if (bytes.size() != m_sector)
                return damaged("allocation table");
            // The position in m_fat is a sector's id and the value is the id of the sector after
            // it, so the table's sectors must be appended in their listed order. One of 512 bytes
            // covers 128 sectors.
            for (qsizetype k = 0; k < m_sector; k += 4)
                m_fat.push_back(U32(bytes, k));
        }
        QByteArray directory;
        // The directory's size is not given: its chain, as far as it goes (a sound one ends).
        {
            quint32 id = U32(m_file, 48);
            for (size_t steps = 0; id < kLastSector; ++steps) {
                const QByteArrayView bytes = SectorBytes(id);
                if (id >= m_fat.size() || steps > m_fat.size() || bytes.size() != m_sector)
                    return damaged("directory");
                directory.append(bytes);
                id = m_fat[id];
            }
        }
        for (qsizetype at = 0; at + 128 <= directory.size(); at += 128) {
            TEntry e;
            e.type = static_cast<quint8>(directory[at + 66]);
            // The length is in bytes and counts the closing zero: "Workbook" has 18, of which the
            // loop below takes the first 16.
            const int length = U16(directory, at + 64);
            if (e.type == 0)
                continue;
            if (length > 64 || length % 2 != 0)
                return damaged("directory");
            for (int k = 0; k + 2 < length; k += 2)
                e.name += QChar(U16(directory, at + k));
            e.start = U32(directory, at + 116);
            e.size = U32(directory, at + 120);
            // The first entry of type 5 is the root. Its start and size describe the small-stream
            // area, without which Stream cannot read a short stream.
            if (e.type == 5 && !m_haveRoot) {
                m_haveRoot = true;
                m_rootStart = e.start;
                m_rootSize = e.size;
            }
            m_entries.push_back(e);
        }
        // The small-stream table.
        const quint32 miniFatStart = U32(m_file, 60);
        const quint32 miniFatCount = U32(m_file, 64);
        // A start at or above kLastSector means there is no such table. m_miniFat then stays
        // empty, and a short stream with any bytes in it is reported as damaged.
        if (miniFatStart < kLastSector && miniFatCount > 0) {
            QByteArray bytes;
            if (miniFatCount > m_sectors ||
                !Chain(m_fat, miniFatStart, static_cast<quint64>(miniFatCount) * m_sector, m_sector,
                       &bytes))
                return damaged("small-stream table");
            for (qsizetype k = 0; k + 4 <= bytes.size(); k += 4)
                m_miniFat.push_back(U32(bytes, k));
        }
        m_read = true;
        return true;
    }

    QByteArrayView m_file;
    qsizetype m_sector = 512;
    quint32 m_sectors = 0;
    quint32 m_cutoff = 4096;
    bool m_read = false;
    // Both tables map an id to the next id of its chain, m_fat for sectors of the file and
    // m_miniFat for the 64-byte pieces of the small-stream area.
    std::vector<quint32> m_fat, m_miniFat;
    std::vector<TEntry> m_entries;
    bool m_haveRoot = false;
    quint32 m_rootStart = 0, m_rootSize = 0;
};

// A run of record bodies read as one (a record and its CONTINUE records); a string's
// characters that go on in the next body start it with a fresh flags byte.
class TSegments final
{
public:
    // Keeps a view, so the record's bytes must stay in place while strings are read.
    void Add(QByteArrayView body) { m_parts.push_back(body); }

    bool Byte(quint8 *v)
    {
        if (!Settle())
            return false;
        *v = static_cast<quint8>(m_parts[m_part][m_at++]);
        return true;
    }
    // Goes through Byte, so a value whose two bytes lie in different bodies is read correctly.
    bool Word(quint16 *v)
    {
        quint8 lo = 0, hi = 0;
        if (!Byte(&lo) || !Byte(&hi))
            return false;
        *v = static_cast<quint16>(lo | hi << 8);
        return true;
    }
    bool Dword(quint32 *v)
    {
        quint16 lo = 0, hi = 0;
        if (!Word(&lo) || !Word(&hi))
            return false;
        *v = static_cast<quint32>(lo) | static_cast<quint32>(hi) << 16;
        return true;
    }
    // Passes from one body to the next without expecting a flags byte, because only characters
    // that go on have one.
    bool Skip(quint64 n)
    {
        while (n > 0) {
            if (!Settle())
                return false;
            const quint64 take =
                std::min<quint64>(n, static_cast<quint64>(m_parts[m_part].size() - m_at));
            m_at += static_cast<qsizetype>(take);
            n -= take;
        }
        return true;
    }

    // A string with a 16-bit character count (an 8-bit one with shortCount), its characters as
    // far as a cell shows them; the rest is read past.
    bool String(QString *text, bool shortCount = false)
    {
        // The lengths of the formatting runs and of the extra data stand before the characters,
        // the data itself after them. Both lengths are therefore kept until the end, where the
        // data is skipped so that the next string starts at the right place.
        quint16 count = 0;
        quint8 shortValue = 0;
        if (shortCount ? !Byte(&shortValue) : !Word(&count))
            return false;
        if (shortCount)
            count = shortValue;
        quint8 flags = 0;
        if (!Byte(&flags))
            return false;
        quint16 runs = 0;
        quint32 extra = 0;
        if ((flags & 0x08) && !Word(&runs))
            return false;
        if ((flags & 0x04) && !Dword(&extra))
            return false;
        text->clear();
        bool wide = flags & 0x01;
        for (quint32 left = count; left > 0;) {
            // The change of body is handled here and not by Settle, which would take the new flags
            // byte for a character. The new body may also switch between one and two bytes per
            // character.
            if (m_part < m_parts.size() && m_at == m_parts[m_part].size()) {
                // The characters go on in the next body, after a flags byte of their own.
                if (++m_part >= m_parts.size())
                    return false;
                m_at = 0;
                if (!Byte(&flags))
                    return false;
                wide = flags & 0x01;
                continue;
            }
            if (m_part >= m_parts.size())
                return false;
            const QByteArrayView part = m_parts[m_part];
            const qsizetype width = wide ? 2 : 1;
            // Counts whole characters only: with 5 bytes left and two per character it takes 2,
            // and the odd byte then ends the reading as a failure.
            const quint32 here =
                std::min<quint32>(left, static_cast<quint32>((part.size() - m_at) / width));
            if (here == 0)
                return false; // half a character
            // One character more than is kept, so that Cut sees the text is too long and can drop
            // half a surrogate pair at its end.
            for (quint32 i = 0; i < here && text->size() < TSheetCellText::MaxChars + 1; ++i) {
                const qsizetype at = m_at + static_cast<qsizetype>(i) * width;
                *text += QChar(wide ? U16(part, at) : static_cast<quint8>(part[at]));
            }
            // Moves past all the characters, those not stored included; otherwise the next string
            // would start in the middle of this one.
            m_at += static_cast<qsizetype>(here) * width;
            left -= here;
        }
        *text = TSheetCellText::Cut(*text);
        return Skip(4ull * runs + extra);
    }

private:
    // Moves past bodies that are used up; false at the end of the last.
    bool Settle()
    {
        // A loop and not a single step, since a body can be empty.
        while (m_part < m_parts.size() && m_at >= m_parts[m_part].size()) {
            ++m_part;
            m_at = 0;
        }
        return m_part < m_parts.size();
    }

    std::vector<QByteArrayView> m_parts;
    size_t m_part = 0;
    qsizetype m_at = 0;
};

// The body points into the workbook stream and is valid as long as that stream is.
struct TRecord
{
    quint16 type;
    QByteArrayView body;
};

enum : quint16 {
    kFormula = 0x0006,
    kEof = 0x000A,
    kDateMode = 0x0022,
    kFilePass = 0x002F,
    kContinue = 0x003C,
    kBoundSheet = 0x0085,
    kMulRk = 0x00BD,
    kRString = 0x00D6,
    kXf = 0x00E0,
    kSst = 0x00FC,
    kLabelSst = 0x00FD,
    kNumber = 0x0203,
    kLabel = 0x0204,
    kBoolErr = 0x0205,
    kString = 0x0207,
    kRk = 0x027E,
    kFormat = 0x041E,
    kBof = 0x0809,
};

// Gives the text a cell shows for an error code; an unknown code shows as #N/A.
QString ErrorText(quint8 code)
{
    switch (code) {
    case 0x00: return QStringLiteral("#NULL!");
    case 0x07: return QStringLiteral("#DIV/0!");
    case 0x0F: return QStringLiteral("#VALUE!");
    case 0x17: return QStringLiteral("#REF!");
    case 0x1D: return QStringLiteral("#NAME?");
    case 0x24: return QStringLiteral("#NUM!");
    case 0x2A: return QStringLiteral("#N/A");
    default: return QStringLiteral("#N/A");
    }
}

// A number packed into 32 bits. Bit 1 tells a signed 30-bit integer from the upper bits of a
// double, and bit 0 asks for a division by 100. 0xC0E7 has both bits set: shifted right by two it
// is 12345, which gives 123.45. The shift is done on a signed type to keep negative numbers
// negative.
double RkValue(quint32 rk)
{
    double v = 0;
    if (rk & 0x02) {
        v = static_cast<double>(static_cast<qint32>(rk) >> 2);
    } else {
        const quint64 bits = static_cast<quint64>(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&v, &bits, sizeof v);
    }
    return (rk & 0x01) ? v / 100 : v;
}

// Holds what the globals say about formats, dates and strings while the sheet is read. The state
// is not reset by Read, so each object serves for one workbook.
class TWorkbook final
{
public:
    TXlsBiffReader::TResult Read(const QByteArray &stream, TSheetGrid *grid, QString *error)
    {
        // Record bodies are views into m_stream, the parts of the string table among them, so it
        // must not change until the strings have been read.
        m_stream = stream;
        const auto damaged = [&](const QString &what) {
            *error = QStringLiteral("not a readable .xls workbook (%1)").arg(what);
            return TXlsBiffReader::TResult::Damaged;
        };
        qsizetype at = 0;
        TRecord r;
        if (!Next(&at, &r) || r.type != kBof || r.body.size() < 4)
            return TXlsBiffReader::TResult::NotBiff8;
        // Streams of another version end as NotBiff8, with no cause set, which keeps them apart
        // from damaged workbooks.
        if (U16(r.body, 0) != 0x0600)
            return TXlsBiffReader::TResult::NotBiff8;
        qint64 sheetAt = -1;
        std::vector<QByteArrayView> sst;
        bool inSst = false;
        for (;;) {
            if (!Next(&at, &r))
                return damaged(QStringLiteral("its globals end early"));
            if (r.type == kEof)
                break;
            // A CONTINUE record belongs to the record before it. Only those of the shared string
            // table are gathered; inSst is cleared by any other record, so later ones are not
            // added by mistake.
            if (r.type == kContinue) {
                if (inSst)
                    sst.push_back(r.body);
                continue;
            }
            inSst = false;
            switch (r.type) {
            case kFilePass:
                *error = QStringLiteral("the workbook is protected by a password");
                return TXlsBiffReader::TResult::Damaged;
            case kDateMode:
                // The workbook counts its days from 1904. The origin has to be set before the
                // sheet is read, because dates become text there.
                if (r.body.size() >= 2 && U16(r.body, 0) == 1)
                    m_origin = QDate(1904, 1, 1);
                break;
            case kFormat:
                // The body is the format's id and then its code as a string; 5 bytes are the least
                // for the id, a character count and the flags. Only the answer to "is it a date"
                // is kept, not the code.
                if (r.body.size() >= 5) {
                    TSegments s;
                    s.Add(r.body.sliced(2));
                    QString code;
                    if (s.String(&code) && m_customFormats.size() < 4096)
                        m_customFormats.insert(U16(r.body, 0),
                                               TSheetCellText::IsDateFormatCode(code));
                }
                break;
            case kXf:
                // Cells name their format by its position in this list, so the order of the
                // records is kept. That position has 16 bits, so entries beyond 65536 could not be
                // reached.
                if (r.body.size() >= 4 && m_xfFormats.size() < 65536)
                    m_xfFormats.push_back(U16(r.body, 2));
                break;
            case kSst:
                if (sst.empty()) {
                    sst.push_back(r.body);
                    inSst = true;
                }
                break;
            case kBoundSheet:
                // Type 0 is a worksheet; charts and other kinds of sheet are passed over. The
                // first four bytes give the place of the sheet's records in the stream.
                if (sheetAt < 0 && r.body.size() >= 6 && static_cast<quint8>(r.body[5]) == 0)
                    sheetAt = U32(r.body, 0);
                break;
            default:
                break;
            }
        }
        if (sheetAt < 0) {
            *error = QStringLiteral("the workbook has no worksheet");
            return TXlsBiffReader::TResult::Damaged;
        }
        if (sheetAt >= m_stream.size())
            return damaged(QStringLiteral("its first sheet lies beyond its end"));
        TSheetGridBuilder builder;
        // Must come before ReadStrings, since it fills m_needed and m_largestIndex. A sheet
        // without shared strings leaves the index at -1, and the table is not decoded at all.
        if (!ReadSheet(sheetAt, &builder, error))
            return TXlsBiffReader::TResult::Damaged;
        if (m_largestIndex >= 0) {
            if (!ReadStrings(sst))
                return damaged(QStringLiteral("its shared strings are damaged"));
            // Testing the largest index is enough for all cells, as the smaller ones are then in
            // the table too.
            if (m_largestIndex >= m_stringCount) {
                *error = QStringLiteral("cell %1: refers to shared string %2, which the "
                                        "workbook does not have")
                             .arg(m_largestIndexCell)
                             .arg(m_largestIndex);
                return TXlsBiffReader::TResult::Damaged;
            }
        }
        for (const TSharedCell &cell : m_shared) {
            // m_needed is sorted and holds the index of each noted cell, so the search finds it
            // exactly, and its position is that of the text in m_texts.
            const auto it = std::lower_bound(m_needed.begin(), m_needed.end(), cell.index);
            builder.Put(cell.row, cell.column, m_texts[static_cast<size_t>(it - m_needed.begin())]);
        }
        *grid = builder.Take();
        return TXlsBiffReader::TResult::Done;
    }

private:
    // Reads one record, a type and a length of two bytes each and then the body. When the record
    // does not fit in the stream, neither *at nor *r is changed.
    bool Next(qsizetype *at, TRecord *r) const
    {
        if (*at + 4 > m_stream.size())
            return false;
        const quint16 length = U16(m_stream, *at + 2);
        if (*at + 4 + length > m_stream.size())
            return false;
        r->type = U16(m_stream, *at);
        r->body = QByteArrayView(m_stream).sliced(*at + 4, length);
        *at += 4 + length;
        return true;
    }

    // A format defined in the workbook goes before the built-in meaning of the same id. A cell
    // format that is not in the list counts as no date, so the number shows plainly.
    bool IsDate(quint16 xf) const
    {
        if (xf >= m_xfFormats.size())
            return false;
        const quint16 format = m_xfFormats[xf];
        const auto it = m_customFormats.constFind(format);
        return it != m_customFormats.constEnd() ? *it : TSheetCellText::IsBuiltinDateFormat(format);
    }

    QString NumberText(double value, quint16 xf) const
    {
        return IsDate(xf) ? TSheetCellText::Serial(value, m_origin) : TSheetCellText::Number(value);
    }

    static QString CellName(qint64 column, qint64 row)
    {
        // Letters count from 1 without a zero, hence the c - 1. Column 27 (0-based) starts with c
        // = 28, which gives B, then c = 1, which gives A: in row 4 the cell is AB5.
        QString letters;
        for (qint64 c = column + 1; c > 0; c = (c - 1) / 26)
            letters.prepend(QChar(static_cast<char16_t>(u'A' + (c - 1) % 26)));
        return letters + QString::number(row + 1);
    }

    bool ReadSheet(qsizetype at, TSheetGridBuilder *builder, QString *error)
    {
        TRecord r;
        if (!Next(&at, &r) || r.type != kBof || r.body.size() < 4 || U16(r.body, 0) != 0x0600) {
            *error = QStringLiteral("not a readable .xls workbook (its first sheet is damaged)");
            return false;
        }
        int depth = 1; // embedded charts have a BOF and an EOF of their own
        // A formula whose text result follows in a STRING record.
        qint64 textRow = -1, textColumn = -1;
        while (depth > 0) {
            if (!Next(&at, &r)) {
                *error = QStringLiteral("not a readable .xls workbook (its first sheet ends "
                                        "early)");
                return false;
            }
            if (r.type == kBof) {
                ++depth;
                continue;
            }
            if (r.type == kEof) {
                --depth;
                continue;
            }
            if (depth != 1)
                continue;
            const QByteArrayView b = r.body;
            // Past column C only the fact that a cell is not empty matters, as it marks the row as
            // used, so a single character takes the place of the text.
            const auto put = [&](quint16 row, quint16 column, QString text) {
                builder->Put(row, column, column > 2 && !text.isEmpty() ? QStringLiteral("*")
                                                                         : std::move(text));
            };
            switch (r.type) {
            case kNumber:
                if (b.size() >= 14)
                    put(U16(b, 0), U16(b, 2), NumberText(F64(b, 6), U16(b, 4)));
                break;
            case kRk:
                if (b.size() >= 10)
                    put(U16(b, 0), U16(b, 2), NumberText(RkValue(U32(b, 6)), U16(b, 4)));
                break;
            case kMulRk:
                if (b.size() >= 6) {
                    const quint16 row = U16(b, 0);
                    const quint16 first = U16(b, 2);
                    // Four bytes of row and first column come first, then six per cell (format,
                    // packed value), and two bytes of last column at the end. A body of 24 bytes
                    // gives i = 0 to 2, thus three cells; the end is taken from the body's length
                    // and not from the last column.
                    for (qsizetype i = 0; 4 + 6 * i + 6 <= b.size() - 2; ++i)
                        put(row, static_cast<quint16>(first + i),
                            NumberText(RkValue(U32(b, 4 + 6 * i + 2)), U16(b, 4 + 6 * i)));
                }
                break;
            case kLabelSst:
                if (b.size() >= 10)
                    NoteShared(U16(b, 0), U16(b, 2), U32(b, 6), builder);
                break;
            case kLabel:
            case kRString:
                if (b.size() >= 9) {
                    TSegments s;
                    s.Add(b.sliced(6));
                    QString text;
                    // The result is not tested: a string that ends early shows the characters read
                    // up to there.
                    s.String(&text);
                    put(U16(b, 0), U16(b, 2), text);
                }
                break;
            case kBoolErr:
                // Byte 7 tells which of the two the cell holds, an error code or a truth value;
                // byte 6 is the value itself.
                if (b.size() >= 8)
                    put(U16(b, 0), U16(b, 2),
                        b[7] ? ErrorText(static_cast<quint8>(b[6]))
                        : b[6] ? QStringLiteral("TRUE")
                               : QStringLiteral("FALSE"));
                break;
            case kFormula:
                if (b.size() >= 20) {
                    const quint16 row = U16(b, 0), column = U16(b, 2);
                    // 0xFFFF in the top two bytes of the result means it is not a number. Byte 6
                    // then tells the kind, and byte 8 holds the truth value or error code.
                    if (U16(b, 12) != 0xFFFF) {
                        put(row, column, NumberText(F64(b, 6), U16(b, 4)));
                    } else {
                        switch (static_cast<quint8>(b[6])) {
                        case 0: // text, in the STRING record that follows
                            // The cell is only remembered here; it gets its text when the STRING
                            // record arrives.
                            textRow = row;
                            textColumn = column;
                            break;
                        case 1:
                            put(row, column, b[8] ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
                            break;
                        case 2:
                            put(row, column, ErrorText(static_cast<quint8>(b[8])));
                            break;
                        default: // an empty text
                            break;
                        }
                    }
                }
                break;
            case kString:
                // A STRING record with no formula waiting for it is ignored.
                if (textRow >= 0) {
                    TSegments s;
                    s.Add(b);
                    // Its characters may go on in CONTINUE records.
                    qsizetype next = at;
                    TRecord c;
                    // Looks ahead with its own position and moves at only past CONTINUE records,
                    // so the first record of another type is left for the main loop.
                    while (Next(&next, &c) && c.type == kContinue) {
                        s.Add(c.body);
                        at = next;
                    }
                    QString text;
                    s.String(&text);
                    put(static_cast<quint16>(textRow), static_cast<quint16>(textColumn), text);
                    // Cleared so that a further STRING record cannot replace this cell's text.
                    textRow = textColumn = -1;
                }
                break;
            default:
                break;
            }
        }
        CompactShared();
        std::vector<quint32> needed;
        needed.reserve(m_shared.size());
        for (const TSharedCell &cell : m_shared)
            needed.push_back(cell.index);
        std::sort(needed.begin(), needed.end());
        // Each index is wanted once, in rising order: cells with strings 7, 2 and 7 leave 2 and 7.
        // ReadStrings relies on that order to find them in one pass.
        needed.erase(std::unique(needed.begin(), needed.end()), needed.end());
        m_needed = std::move(needed);
        return true;
    }

    void NoteShared(quint16 row, quint16 column, quint32 index, TSheetGridBuilder *builder)
    {
        // Noted before the column is looked at, so a reference to a string that does not exist is
        // reported for cells past column C as well.
        if (static_cast<qint64>(index) > m_largestIndex) {
            m_largestIndex = index;
            m_largestIndexCell = CellName(column, row);
        }
        if (column > 2) {
            builder->Put(row, column, QStringLiteral("*"));
            return;
        }
        m_shared.push_back({row, column, index});
        // Rows have 16 bits, so columns A to C hold at most 3 * 65536 different cells. Compacting
        // at twice that number frees at least half the list each time, which bounds the memory
        // even when a file writes the same cells over and over.
        if (m_shared.size() >= 2 * 3 * 65536)
            CompactShared();
    }

    void CompactShared() { KeepLastPerCell(&m_shared); }

    // Counts the table's strings and keeps the texts of m_needed.
    bool ReadStrings(const std::vector<QByteArrayView> &parts)
    {
        m_texts.assign(m_needed.size(), QString());
        // With no table the count of strings stays 0, and Read then reports the cell that refers
        // to one.
        if (parts.empty())
            return true;
        TSegments s;
        for (const QByteArrayView part : parts)
            s.Add(part);
        // The first number is read only to get past it; the second says how many strings the table
        // holds.
        quint32 total = 0, unique = 0;
        if (!s.Dword(&total) || !s.Dword(&unique))
            return false;
        size_t next = 0;
        QString text;
        for (quint32 i = 0; i < unique; ++i) {
            if (!s.String(&text))
                break; // a table shorter than it says: what it has (cells beyond it fail)
            // Strings differ in length, so each must be read to find the next one. Since m_needed
            // rises, a single position in it is enough to tell which texts to keep.
            if (next < m_needed.size() && m_needed[next] == i)
                m_texts[next++] = text;
            m_stringCount = static_cast<qint64>(i) + 1;
        }
        return true;
    }

    QByteArray m_stream;
    QDate m_origin{1899, 12, 30};
    std::vector<quint16> m_xfFormats;      // number format of each cell format
    QHash<quint16, bool> m_customFormats;  // the workbook's own formats: shows a date
    std::vector<TSharedCell> m_shared;
    // Sorted, without duplicates, and parallel to m_texts: m_texts[i] is the string with index
    // m_needed[i].
    std::vector<quint32> m_needed;
    std::vector<QString> m_texts;
    qint64 m_stringCount = 0;
    // Stays -1 while no cell refers to a shared string. It covers all columns, unlike m_shared,
    // which has only A to C.
    qint64 m_largestIndex = -1;
    QString m_largestIndexCell;
};

} // namespace

TXlsBiffReader::TResult TXlsBiffReader::Read(QByteArrayView file, TSheetGrid *grid, QString *error)
{
    TCompoundFile cf;
    if (!cf.Open(file))
        return TResult::NotBiff8;
    QByteArray stream;
    switch (cf.Stream(QStringLiteral("Workbook"), &stream, error)) {
    case TCompoundFile::TFound::Damaged:
        *error = QStringLiteral("not a readable .xls workbook (%1)").arg(*error);
        return TResult::Damaged;
    // A sound compound file without a stream of this name is not taken for damaged, and *error is
    // left as it was.
    case TCompoundFile::TFound::No:
        return TResult::NotBiff8;
    case TCompoundFile::TFound::Yes:
        break;
    }
    return TWorkbook().Read(stream, grid, error);
}
