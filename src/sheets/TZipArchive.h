#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <functional>
#include <string_view>

// What an XML part holds, as the parser meets it: element names and attribute names without
// their namespace prefix ("x:c" is "c", "r:id" is "id"), attributes as a null-terminated list
// of name, value pairs, text in UTF-8 pieces (one run of text may come in several pieces).
// Returning false stops the read; the handler has then set the error itself (or stopped
// because it has all it needs).
class TXmlHandler
{
public:
    virtual ~TXmlHandler() = default;
    virtual bool Start(std::string_view name, const char *const *attributes) = 0;
    virtual bool End(std::string_view name) = 0;
    virtual bool Text(std::string_view) { return true; }

    // The value of the attribute of that name; a null view when it is absent.
    static std::string_view Attribute(const char *const *attributes, std::string_view name);
    static std::string_view LocalName(const char *name);
};

// The members of a zip archive (a workbook package: .xlsx, .ods) held in memory. Members stored
// plain or deflated; no encryption, no multi-disk, no zip64 (workbooks of a white list need
// none of them).
//
// What a member may unpack to is bounded: Open refuses an archive whose directory announces a
// member larger than MaxMemberBytes or members larger than MaxTotalBytes together, and Read
// stops a member that unpacks to more than it announced, so a small hostile file cannot make
// the reader unpack gigabytes. Read hands the member over in pieces, so a big sheet is never
// held whole in memory. Every member's CRC-32 is checked as it unpacks: a member whose bytes
// do not match it is refused ("the part ... is damaged (checksum)") when its last piece would
// be handed over, so a flipped bit never reaches a cell unnoticed. A sink that acts on pieces
// as they come (the XML parser) may have seen all but the last piece by then; the read still
// fails, and the readers keep nothing of a read that fails.
//
// Not thread-safe (one object per read); the bytes given to Open must outlive the object.
// Errors: false with a one-line cause in *error.
class TZipArchive final
{
public:
    static constexpr qint64 MaxMemberBytes = 512LL * 1024 * 1024;
    static constexpr qint64 MaxTotalBytes = 1024LL * 1024 * 1024;

    bool Open(QByteArrayView bytes, QString *error);
    bool Has(const QString &name) const { return m_members.contains(name); }

    // Unpacks the member, handing each piece to sink (false from sink stops the read; Read then
    // returns false with *error untouched).
    bool Read(const QString &name, const std::function<bool(QByteArrayView)> &sink,
              QString *error) const;
    // The whole member (for the small parts of a package).
    bool ReadAll(const QString &name, QByteArray *out, QString *error) const;
    // Streams an XML member through the handler, as it unpacks. A member that is not
    // well-formed XML, ends early, or declares a document type (workbooks have none; its
    // entities could blow up) is an error. A handler that stops (with an error or with all it
    // needs) makes ReadXml return false with *error as the handler left it, once the rest of
    // the member has been unpacked and checked: a damaged member gives its own error instead.
    bool ReadXml(const QString &name, TXmlHandler &handler, QString *error) const;

private:
    struct TMember
    {
        quint16 method = 0;
        quint32 compressedSize = 0;
        quint32 size = 0;
        quint32 headerOffset = 0;
        quint32 crc = 0; // CRC-32 of the unpacked member, as the directory gives it
    };

    QByteArrayView m_bytes;
    QHash<QString, TMember> m_members;
};
