/*
 * Writes the play list as XML and reads it back in stages: a size check, conversion of the bytes
 * to UTF-8, then an Expat parse whose callbacks fill the caller's entry list. The callbacks share
 * one TParse, handed to them as Expat's user data. A callback that stops the parse records its
 * reason there, and Read turns that into the error text once the parser has returned. A failure
 * after the file is opened leaves the entry list empty.
 */
#include "tools/adv/TPlayList.h"

#include "infra/TDataFolder.h"
#include "protocol/TGbk.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QXmlStreamWriter>
#include <expat.h>
#include <optional>

QList<TPlayList::TEntry> TPlayList::Sample()
{
    // notr: the sample play list's file names are the board's files
    return {{QStringLiteral("视频3.mp4"), QStringLiteral("1"), QStringLiteral("00:00"),
             QStringLiteral("23:59")},
            {QStringLiteral("广告2.f4v"), QStringLiteral("2"), QStringLiteral("00:00"), // notr
             QStringLiteral("23:59")}};
}

QString TPlayList::Folder()
{
    const QString data = TDataFolder::Base();
    TDataFolder::MakeWritable(data);
    return data;
}

bool TPlayList::Write(const QString &folder, const QList<TEntry> &entries, QString *error)
{
    // QSaveFile writes to a temporary file and replaces the target only in commit(). When the
    // writer reports an error, commit() is not reached and the former play list stays as it was.
    QSaveFile file(QDir(folder).filePath(QLatin1String(FileName)));
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    QXmlStreamWriter xml(&file);
    xml.setAutoFormatting(true);
    xml.writeStartDocument(QStringLiteral("1.0"));
    xml.writeStartElement(QStringLiteral("PlayFilesList"));
    for (const TEntry &entry : entries) {
        xml.writeStartElement(QStringLiteral("file"));
        xml.writeAttribute(QStringLiteral("name"), entry.name);
        xml.writeAttribute(QStringLiteral("priority"), entry.priority);
        xml.writeAttribute(QStringLiteral("start"), entry.start);
        xml.writeAttribute(QStringLiteral("end"), entry.end);
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    if (xml.hasError() || !file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

namespace {

// The encoding a document names in its declaration (lower case; empty when it names none).
QByteArray DeclaredEncoding(const QByteArray &bytes)
{
    if (!bytes.startsWith("<?xml"))
        return {};
    const qsizetype end = bytes.indexOf("?>");
    const QByteArray declaration = bytes.left(end < 0 ? 0 : end);
    const qsizetype at = declaration.indexOf("encoding");
    if (at < 0)
        return {};
    // Steps over the 8 letters of "encoding", then over spaces and the equals sign to the opening
    // quote. The value ends at the same kind of quote: encoding="GBK" and encoding='GBK' both give
    // gbk.
    qsizetype i = at + 8;
    while (i < declaration.size() && (declaration[i] == ' ' || declaration[i] == '='))
        ++i;
    if (i >= declaration.size() || (declaration[i] != '"' && declaration[i] != '\''))
        return {};
    const qsizetype close = declaration.indexOf(declaration[i], i + 1);
    return close < 0 ? QByteArray() : declaration.mid(i + 1, close - i - 1).toLower();
}

// The document as UTF-8, from its byte order mark, its first bytes or its declaration.
bool ToUtf8(const QByteArray &bytes, QByteArray *utf8, QString *cause)
{
    // `skip` is the length of the byte order mark: 2 when there is one, 0 when the encoding was
    // recognised from the first characters.
    const auto utf16 = [&](QStringDecoder::Encoding encoding, qsizetype skip) {
        QStringDecoder decoder(encoding);
        const QString text = decoder.decode(QByteArrayView(bytes).sliced(skip));
        if (decoder.hasError()) {
            *cause = QStringLiteral("the text is not valid UTF-16");
            return false;
        }
        *utf8 = text.toUtf8();
        return true;
    };
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        *utf8 = bytes.sliced(3);
        return true;
    }
    if (bytes.startsWith("\xFF\xFE"))
        return utf16(QStringDecoder::Utf16LE, 2);
    if (bytes.startsWith("\xFE\xFF"))
        return utf16(QStringDecoder::Utf16BE, 2);
    // Without a mark, the opening "<?" shows the byte order by where its zero bytes stand. The
    // length 4 is given explicitly because a plain C string would end at the first zero byte.
    if (bytes.startsWith(QByteArray("<\0?\0", 4)))
        return utf16(QStringDecoder::Utf16LE, 0);
    if (bytes.startsWith(QByteArray("\0<\0?", 4)))
        return utf16(QStringDecoder::Utf16BE, 0);
    const QByteArray encoding = DeclaredEncoding(bytes);
    // These bytes go on unchecked; Expat reports a malformed UTF-8 sequence as a parse error.
    if (encoding.isEmpty() || encoding == "utf-8" || encoding == "utf8" ||
        encoding == "us-ascii") {
        *utf8 = bytes;
        return true;
    }
    // One decoder serves all four names, as GB18030 extends GBK, which extends GB2312.
    if (encoding == "gbk" || encoding == "gb2312" || encoding == "gb18030" ||
        encoding == "cp936") {
        size_t failedAt = 0;
        const std::optional<std::string> text = TGbk::Gb18030ToUtf8(
            std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), &failedAt);
        if (!text) {
            *cause = QStringLiteral("byte %1 is not %2 text")
                         .arg(failedAt)
                         .arg(QString::fromLatin1(encoding).toUpper());
            return false;
        }
        *utf8 = QByteArray(text->data(), static_cast<qsizetype>(text->size()));
        return true;
    }
    // Cannot fail: each Latin-1 byte is the code point of the same number.
    if (encoding == "iso-8859-1" || encoding == "latin1") {
        *utf8 = QString::fromLatin1(bytes).toUtf8();
        return true;
    }
    *cause = QStringLiteral("the encoding \"%1\" is not one this tool reads (UTF-8, UTF-16, GBK)")
                 .arg(QString::fromLatin1(encoding.left(40)));
    return false;
}

// State of one parse. It owns neither pointer: Read creates and frees the parser, and the entries
// are the caller's list. The two flags tell a stop made by a callback from a syntax error.
struct TParse
{
    XML_Parser parser = nullptr;
    QList<TPlayList::TEntry> *entries = nullptr;
    int depth = 0;
    bool doctype = false;
    bool tooMany = false;
};

// Depth 1 is the root and depth 2 its children, which become entries whatever their element name;
// anything deeper only changes the depth. Expat passes the attributes as name, value, name, value,
// ended by a null pointer, hence the step of 2. Unknown attributes are ignored and absent ones
// leave their field empty.
void OnStart(void *data, const XML_Char *, const XML_Char **attributes)
{
    auto *p = static_cast<TParse *>(data);
    if (++p->depth != 2)
        return;
    // Tested before the append, so 1000 entries are accepted and the 1001st stops the parse.
    // XML_FALSE makes the stop final, and XML_Parse then returns an error status.
    if (p->entries->size() >= TPlayList::MaxEntries) {
        p->tooMany = true;
        XML_StopParser(p->parser, XML_FALSE);
        return;
    }
    TPlayList::TEntry entry;
    for (const XML_Char **a = attributes; a[0] != nullptr; a += 2) {
        const QLatin1StringView name(a[0]);
        QString *field = name == QLatin1StringView("name")       ? &entry.name
                         : name == QLatin1StringView("priority") ? &entry.priority
                         : name == QLatin1StringView("start")    ? &entry.start
                         : name == QLatin1StringView("end")      ? &entry.end
                                                                 : nullptr;
        if (field)
            *field = QString::fromUtf8(a[1]);
    }
    p->entries->append(entry);
}

void OnEnd(void *data, const XML_Char *)
{
    --static_cast<TParse *>(data)->depth;
}

// Stops at the start of the declaration, before an internal subset can define entities.
void OnDoctype(void *data, const XML_Char *, const XML_Char *, const XML_Char *, int)
{
    auto *p = static_cast<TParse *>(data);
    p->doctype = true;
    XML_StopParser(p->parser, XML_FALSE);
}

} // namespace

// The document is set only on success. It is the converted text with its declaration unchanged, so
// a GBK file still says GBK there. When the file cannot be opened, the entry list keeps its former
// content.
bool TPlayList::Read(const QString &folder, QString *document, QList<TEntry> *entries,
                     QString *error)
{
    QFile file(QDir(folder).filePath(QLatin1String(FileName)));
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.fileName() + QStringLiteral(": ") + file.errorString();
        return false;
    }
    entries->clear();
    const auto fail = [&](const QString &cause) {
        *error = file.fileName() + QStringLiteral(": ") + cause;
        entries->clear();
        return false;
    };
    if (file.size() > MaxBytes)
        return fail(QStringLiteral("larger than %1 KiB, more than a play list needs")
                        .arg(MaxBytes / 1024));
    // Asks for one byte over the limit, so that a file that grew after the size check is noticed:
    // 262145 bytes read means too large.
    const QByteArray bytes = file.read(MaxBytes + 1);
    if (bytes.size() > MaxBytes)
        return fail(QStringLiteral("larger than %1 KiB, more than a play list needs")
                        .arg(MaxBytes / 1024));
    QByteArray utf8;
    QString cause;
    if (!ToUtf8(bytes, &utf8, &cause))
        return fail(cause);

    // Expat, told the text is UTF-8 whatever the declaration says (it has been converted), is
    // linear in the attributes of an element.
    XML_Parser parser = XML_ParserCreate("UTF-8");
    if (!parser)
        return fail(QStringLiteral("not enough memory"));
    TParse parse{parser, entries};
    XML_SetUserData(parser, &parse);
    XML_SetElementHandler(parser, OnStart, OnEnd);
    XML_SetStartDoctypeDeclHandler(parser, OnDoctype);
    // The whole text goes in as one final piece, so a document that breaks off early is an error.
    // The size limit above keeps the converted length well within int.
    const bool ok = XML_Parse(parser, utf8.constData(), static_cast<int>(utf8.size()), XML_TRUE) ==
                    XML_STATUS_OK;
    // Line and error code must be fetched before the parser is freed.
    const qulonglong line = XML_GetCurrentLineNumber(parser);
    const QString parseError = QString::fromUtf8(XML_ErrorString(XML_GetErrorCode(parser)));
    XML_ParserFree(parser);
    // The callbacks' reasons come before the general test: a stopped parse is not ok either, and
    // would otherwise be reported only as aborted.
    if (parse.tooMany)
        return fail(QStringLiteral("more than %1 entries").arg(MaxEntries));
    if (parse.doctype)
        return fail(QStringLiteral("declares a document type"));
    if (!ok)
        return fail(QStringLiteral("line %1: %2").arg(line).arg(parseError));
    *document = QString::fromUtf8(utf8);
    return true;
}
