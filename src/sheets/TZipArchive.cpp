/*
 * Unpacks members of a zip archive held in memory and feeds XML members to a handler as they
 * unpack. Open reads the directory and checks the announced sizes against the limits; Read then
 * unpacks one member piece by piece into a sink and holds it to the size and checksum recorded
 * there. ReadXml supplies a sink around an expat parser, whose callbacks pass names without prefix
 * to the handler. Pieces of a compressed member go out before its checksum is known, so results
 * count only once the call has returned true.
 */
#include "sheets/TZipArchive.h"

#include <cstring>
#include <expat.h>
#include <zlib.h>

namespace {

// Each byte goes through quint8 first, since a plain char of 0x80 or more may be negative and
// would spoil the upper bits. The bytes 34 12 give 0x1234. The caller must have checked that both
// bytes exist.
quint16 Le16(QByteArrayView b, qsizetype at)
{
    return static_cast<quint16>(static_cast<quint8>(b[at]) | static_cast<quint8>(b[at + 1]) << 8);
}

quint32 Le32(QByteArrayView b, qsizetype at)
{
    return static_cast<quint32>(Le16(b, at)) | static_cast<quint32>(Le16(b, at + 2)) << 16;
}

constexpr quint32 kEndOfDirectory = 0x06054b50;
constexpr quint32 kDirectoryEntry = 0x02014b50;
constexpr quint32 kLocalHeader = 0x04034b50;
constexpr qsizetype kPiece = 256 * 1024;

QString Mib(qint64 bytes)
{
    return QString::number(bytes / 1024 / 1024) + QStringLiteral(" MiB");
}

} // namespace

bool TZipArchive::Open(QByteArrayView bytes, QString *error)
{
    m_bytes = bytes;
    m_members.clear();
    const qsizetype n = bytes.size();
    // The end-of-directory record lies within the last 22 + 65535 bytes (its comment).
    qsizetype end = -1;
    // Searched from the end, so the last signature in the data wins. With fewer than 22 bytes at
    // starts below 0 and the loop does not run.
    for (qsizetype at = n - 22; at >= 0 && at >= n - 22 - 65535; --at)
        if (Le32(bytes, at) == kEndOfDirectory) {
            end = at;
            break;
        }
    if (end < 0) {
        *error = QStringLiteral("not a zip archive (no directory found)");
        return false;
    }
    const quint16 count = Le16(bytes, end + 10);
    const quint32 dirSize = Le32(bytes, end + 12);
    const quint32 dirOffset = Le32(bytes, end + 16);
    // Added in 64 bits: 0xFFFFFFF0 + 0x20 would wrap to 0x10 in 32 bits and pass.
    if (static_cast<qint64>(dirOffset) + dirSize > end) {
        *error = QStringLiteral("damaged zip archive (directory out of place)");
        return false;
    }
    qint64 total = 0;
    qsizetype at = dirOffset;
    for (quint16 i = 0; i < count; ++i) {
        if (at + 46 > end || Le32(bytes, at) != kDirectoryEntry) {
            *error = QStringLiteral("damaged zip archive (directory entry %1)").arg(i + 1);
            return false;
        }
        TMember m;
        const quint16 flags = Le16(bytes, at + 8);
        m.method = Le16(bytes, at + 10);
        m.crc = Le32(bytes, at + 16);
        m.compressedSize = Le32(bytes, at + 20);
        m.size = Le32(bytes, at + 24);
        const quint16 nameLength = Le16(bytes, at + 28);
        const quint16 extraLength = Le16(bytes, at + 30);
        const quint16 commentLength = Le16(bytes, at + 32);
        m.headerOffset = Le32(bytes, at + 42);
        if (at + 46 + nameLength > end) {
            *error = QStringLiteral("damaged zip archive (directory entry %1)").arg(i + 1);
            return false;
        }
        const QString name = QString::fromUtf8(bytes.sliced(at + 46, nameLength));
        // The extra and comment lengths are not tested here; should they lead past the directory,
        // the test at the top of the next round catches it before anything is read there.
        at += 46 + nameLength + extraLength + commentLength;
        if (flags & 1) {
            *error = QStringLiteral("the archive is encrypted");
            return false;
        }
        // In ZIP64 archives this value says that the true size stands in the extra field, which is
        // not read here; such a member counts as too large.
        if (m.size == 0xFFFFFFFFu || m.compressedSize == 0xFFFFFFFFu) {
            *error =
                QStringLiteral("member \"%1\" is larger than %2").arg(name, Mib(MaxMemberBytes));
            return false;
        }
        // These are announced sizes, tested before anything is unpacked; Read later refuses output
        // beyond m.size, so the limits hold for the real data too.
        if (m.size > MaxMemberBytes) {
            *error = QStringLiteral("member \"%1\" unpacks to %2, more than the %3 a white list "
                                    "needs")
                         .arg(name, Mib(m.size), Mib(MaxMemberBytes));
            return false;
        }
        total += m.size;
        if (total > MaxTotalBytes) {
            *error = QStringLiteral("the archive unpacks to more than %1").arg(Mib(MaxTotalBytes));
            return false;
        }
        m_members.insert(name, m);
    }
    return true;
}

// A false from the sink ends the read without touching *error, so the caller must know the cause
// itself.
bool TZipArchive::Read(const QString &name, const std::function<bool(QByteArrayView)> &sink,
                       QString *error) const
{
    const auto it = m_members.constFind(name);
    if (it == m_members.constEnd()) {
        *error = QStringLiteral("the part \"%1\" is missing").arg(name);
        return false;
    }
    const TMember &m = *it;
    const QString damaged = QStringLiteral("the part \"%1\" is damaged").arg(name);
    const qint64 header = m.headerOffset;
    if (header + 30 > m_bytes.size() || Le32(m_bytes, header) != kLocalHeader) {
        *error = damaged;
        return false;
    }
    // The lengths of name and extra field come from the local header, as they may differ from the
    // directory's; sizes and checksum come from the directory, since a local header may leave them
    // 0.
    const qint64 data = header + 30 + Le16(m_bytes, header + 26) + Le16(m_bytes, header + 28);
    if (data + m.compressedSize > m_bytes.size()) {
        *error = damaged;
        return false;
    }
    const QByteArrayView packed = m_bytes.sliced(data, m.compressedSize);
    if (m.method == 0) {
        if (m.compressedSize != m.size) {
            *error = damaged;
            return false;
        }
        if (crc32(0, reinterpret_cast<const Bytef *>(packed.data()),
                  static_cast<uInt>(packed.size())) != m.crc) {
            *error = damaged + QStringLiteral(" (checksum)");
            return false;
        }
        for (qsizetype at = 0; at < packed.size(); at += kPiece)
            if (!sink(packed.sliced(at, std::min(kPiece, packed.size() - at))))
                return false;
        return true;
    }
    if (m.method != 8) {
        *error = QStringLiteral("the part \"%1\" is packed in a way this reader does not know "
                                "(method %2)")
                     .arg(name)
                     .arg(m.method);
        return false;
    }
    z_stream z{};
    // Negative window bits mean raw deflate data without a zlib header, which is how zip stores
    // it.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) {
        *error = QStringLiteral("cannot unpack (zlib)");
        return false;
    }
    struct TEnd
    {
        z_stream *z;
        ~TEnd() { inflateEnd(z); }
    } ender{&z};
    QByteArray piece(kPiece, Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(packed.data()));
    z.avail_in = static_cast<uInt>(packed.size());
    qint64 produced = 0;
    uLong crc = crc32(0, nullptr, 0);
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        z.next_out = reinterpret_cast<Bytef *>(piece.data());
        z.avail_out = static_cast<uInt>(piece.size());
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            *error = damaged;
            return false;
        }
        const qsizetype got = piece.size() - static_cast<qsizetype>(z.avail_out);
        produced += got;
        // Tested before the sink sees the piece, so a member cannot deliver more than it
        // announces, however far its data would expand.
        if (produced > m.size) {
            *error = QStringLiteral("the part \"%1\" unpacks to more than it announces").arg(name);
            return false;
        }
        if (got == 0 && rc != Z_STREAM_END && z.avail_in == 0) {
            *error = damaged; // the packed data ends before the member does
            return false;
        }
        crc = crc32(crc, reinterpret_cast<const Bytef *>(piece.constData()),
                    static_cast<uInt>(got));
        // The last piece goes to the sink only once the whole member is known to be sound.
        if (rc == Z_STREAM_END && (produced != m.size || crc != m.crc)) {
            *error = damaged + (produced == m.size ? QStringLiteral(" (checksum)") : QString());
            return false;
        }
        if (got > 0 && !sink(QByteArrayView(piece.constData(), got)))
            return false;
    }
    return true;
}

bool TZipArchive::ReadAll(const QString &name, QByteArray *out, QString *error) const
{
    // The reserve is bounded, since Open refused members above MaxMemberBytes. After a failure
    // *out may hold the pieces that came before it.
    out->clear();
    const auto it = m_members.constFind(name);
    if (it != m_members.constEnd())
        out->reserve(it->size);
    return Read(
        name,
        [out](QByteArrayView piece) {
            out->append(piece);
            return true;
        },
        error);
}

// "r:id" gives "id". The view points into name and lasts no longer than it; expat's strings are
// good only during the callback.
std::string_view TXmlHandler::LocalName(const char *name)
{
    const char *colon = std::strrchr(name, ':');
    return colon ? std::string_view(colon + 1) : std::string_view(name);
}

// The list holds names and values in turn and ends with a null pointer. An absent attribute gives
// null data, an empty one does not; the sheet reader relies on the difference for row numbers.
std::string_view TXmlHandler::Attribute(const char *const *attributes, std::string_view name)
{
    for (const char *const *a = attributes; a[0] != nullptr; a += 2)
        if (LocalName(a[0]) == name)
            return a[1];
    return {};
}

namespace {

struct TXmlRun
{
    XML_Parser parser;
    TXmlHandler *handler;
    bool stopped = false; // by the handler
    bool doctype = false;
};

// The first reason stands. XML_FALSE makes the stop final: XML_Parse then returns an error, which
// ReadXml tells from a real one by the two flags.
void Stop(TXmlRun *run, bool byHandler)
{
    if (run->stopped || run->doctype)
        return;
    (byHandler ? run->stopped : run->doctype) = true;
    XML_StopParser(run->parser, XML_FALSE);
}

void OnStart(void *data, const XML_Char *name, const XML_Char **attributes)
{
    auto *run = static_cast<TXmlRun *>(data);
    // expat may still deliver a callback after XML_StopParser, such as the end of an empty
    // element, so the flag shields the handler from calls after it has said stop.
    if (!run->stopped && !run->handler->Start(TXmlHandler::LocalName(name), attributes))
        Stop(run, true);
}

void OnEnd(void *data, const XML_Char *name)
{
    auto *run = static_cast<TXmlRun *>(data);
    if (!run->stopped && !run->handler->End(TXmlHandler::LocalName(name)))
        Stop(run, true);
}

void OnText(void *data, const XML_Char *text, int length)
{
    auto *run = static_cast<TXmlRun *>(data);
    if (!run->stopped && !run->handler->Text(std::string_view(text, static_cast<size_t>(length))))
        Stop(run, true);
}

void OnDoctype(void *data, const XML_Char *, const XML_Char *, const XML_Char *, int)
{
    // Entities are defined in a document type, so refusing it at its start keeps entity expansion
    // out.
    Stop(static_cast<TXmlRun *>(data), false);
}

} // namespace

bool TZipArchive::ReadXml(const QString &name, TXmlHandler &handler, QString *error) const
{
    XML_Parser parser = XML_ParserCreate("UTF-8");
    if (!parser) {
        *error = QStringLiteral("not enough memory");
        return false;
    }
    struct TFree
    {
        XML_Parser p;
        ~TFree() { XML_ParserFree(p); }
    } freer{parser};
    TXmlRun run{parser, &handler};
    XML_SetUserData(parser, &run);
    XML_SetElementHandler(parser, OnStart, OnEnd);
    XML_SetCharacterDataHandler(parser, OnText);
    XML_SetStartDoctypeDeclHandler(parser, OnDoctype);
    auto fail = [&] {
        if (run.doctype)
            *error = QStringLiteral("the part \"%1\" declares a document type").arg(name);
        else
            *error = QStringLiteral("the part \"%1\" is not well-formed XML (line %2: %3)")
                         .arg(name)
                         .arg(XML_GetCurrentLineNumber(parser))
                         .arg(QString::fromUtf8(XML_ErrorString(XML_GetErrorCode(parser))));
        return false;
    };
    bool parseFailed = false;
    QString cause;
    const bool ok = Read(
        name,
        [&](QByteArrayView piece) {
            // Once the handler has stopped, the rest is unpacked unparsed: the member's
            // checksum covers all of it.
            if (run.stopped ||
                XML_Parse(parser, piece.data(), static_cast<int>(piece.size()), XML_FALSE) ==
                    XML_STATUS_OK)
                return true;
            // The handler may have stopped during this very call, which XML_Parse reports as an
            // error although the XML is not at fault.
            if (run.stopped)
                return true;
            parseFailed = true;
            return false;
        },
        &cause);
    if (!ok && !parseFailed) {
        *error = cause; // the member itself is damaged: that outweighs what the handler said
        return false;
    }
    if (run.stopped)
        return false; // the handler has said why (or has all it needs)
    if (parseFailed)
        return fail();
    // The closing call finds a document that ends too early, such as one whose root element is
    // still open.
    if (XML_Parse(parser, nullptr, 0, XML_TRUE) != XML_STATUS_OK)
        return run.stopped ? false : fail();
    return true;
}
