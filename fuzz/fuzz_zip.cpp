// The zip reader of workbook packages: the directory, then every member a reader asks for,
// whole, in pieces and as XML.
#include "sheets/TZipArchive.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

namespace {

// Gives the XML parser work with a ceiling: both limits are counted over the life of one handler,
// and crossing either is answered with false.
class TCountingHandler final : public TXmlHandler
{
public:
    bool Start(std::string_view name, const char *const *attributes) override
    {
        (void)LocalName(name.data());
        (void)Attribute(attributes, "id");
        // Raised before it is compared, so 99999 start tags get true and the 100000th gets false.
        return ++m_events < 100000;
    }
    bool End(std::string_view) override { return true; }
    // The piece is added first, so the one that brings the total to 67108864 bytes (64u << 20) is
    // already answered with false.
    bool Text(std::string_view text) override { return (m_text += text.size()) < (64u << 20); }

private:
    int m_events = 0;
    std::size_t m_text = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Local to the call, like everything below: the view passed to Open borrows the input bytes,
    // which outlive the archive.
    TZipArchive zip;
    QString error;
    if (!zip.Open(QByteArrayView(data, static_cast<qsizetype>(size)), &error))
        return 0;
    static const char *const names[] = {
        "[Content_Types].xml", "_rels/.rels", "xl/workbook.xml", "xl/_rels/workbook.xml.rels",
        "xl/sharedStrings.xml", "xl/styles.xml", "xl/worksheets/sheet1.xml", "mimetype",
        "content.xml", "META-INF/manifest.xml", "a", "a.xml"};
    for (const char *name : names) {
        const QString member = QString::fromLatin1(name);
        if (!zip.Has(member))
            continue;
        QByteArray whole;
        (void)zip.ReadAll(member, &whole, &error);
        // Starts from zero for each member, so the 64 MiB limit holds per member and not for the
        // archive.
        std::size_t pieces = 0;
        (void)zip.Read(
            member, [&](QByteArrayView piece) { return (pieces += static_cast<std::size_t>(piece.size())) < (64u << 20); },
            &error);
        TCountingHandler handler;
        (void)zip.ReadXml(member, handler, &error);
    }
    return 0;
}
