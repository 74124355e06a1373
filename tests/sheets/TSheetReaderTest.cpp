// The workbook and text readers on hostile and unusual input, made in memory.
#include "support/TestEnv.h"
#include "sheets/TCsvSheetReader.h"
#include "sheets/TOdsSheetReader.h"
#include "sheets/TSheetCellText.h"
#include "tools/whitelist/TWhiteListImport.h"
#include "sheets/TXlsSheetReader.h"
#include "sheets/TXlsxSheetReader.h"
#include "sheets/TZipArchive.h"

#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>
#include <zlib.h>

namespace {

// Rows of a sheet written as UTF-8 literals.
std::vector<std::array<QString, 3>> Rows(std::initializer_list<std::array<const char *, 3>> rows)
{
    std::vector<std::array<QString, 3>> out;
    for (const auto &r : rows)
        out.push_back({QString::fromUtf8(r[0]), QString::fromUtf8(r[1]), QString::fromUtf8(r[2])});
    return out;
}

void Put16(QByteArray &out, quint32 v)
{
    out.append(static_cast<char>(v & 0xFF)).append(static_cast<char>((v >> 8) & 0xFF));
}

void Put32(QByteArray &out, quint32 v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

struct TMember
{
    QByteArray name;
    QByteArray data;
    qint64 announced = -1; // the size the directory gives; -1: the real one
};

QByteArray Deflate(const QByteArray &data)
{
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY), Z_OK);
    QByteArray out(static_cast<qsizetype>(deflateBound(&z, static_cast<uLong>(data.size()))),
                   Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(static_cast<qsizetype>(z.total_out));
    deflateEnd(&z);
    return out;
}

// A zip archive of deflated members, each announcing the size it is given.
QByteArray Zip(const std::vector<TMember> &members)
{
    QByteArray out, directory;
    for (const TMember &m : members) {
        const QByteArray packed = Deflate(m.data);
        const quint32 crc =
            static_cast<quint32>(crc32(0, reinterpret_cast<const Bytef *>(m.data.constData()),
                                       static_cast<uInt>(m.data.size())));
        const quint32 size = static_cast<quint32>(m.announced >= 0 ? m.announced : m.data.size());
        const quint32 offset = static_cast<quint32>(out.size());
        for (QByteArray *part : {&out, &directory}) {
            const bool local = part == &out;
            Put32(*part, local ? 0x04034b50 : 0x02014b50);
            if (!local)
                Put16(*part, 20);
            Put16(*part, 20);
            Put16(*part, 0);
            Put16(*part, 8);
            Put32(*part, 0);
            Put32(*part, crc);
            Put32(*part, static_cast<quint32>(packed.size()));
            Put32(*part, size);
            Put16(*part, static_cast<quint32>(m.name.size()));
            Put16(*part, 0);
            if (!local) {
                Put16(*part, 0);
                Put16(*part, 0);
                Put16(*part, 0);
                Put32(*part, 0);
                Put32(*part, offset);
            }
            *part += m.name;
        }
        out += packed;
    }
    const quint32 start = static_cast<quint32>(out.size());
    out += directory;
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, static_cast<quint32>(members.size()));
    Put16(out, static_cast<quint32>(members.size()));
    Put32(out, static_cast<quint32>(directory.size()));
    Put32(out, start);
    Put16(out, 0);
    return out;
}

const QByteArray kXml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
const QByteArray kMain = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";

// The parts of an .xlsx around a sheet; leave out what a case wants missing.
std::vector<TMember> XlsxParts(const QByteArray &sheetData, const QByteArray &strings,
                               const QByteArray &workbookPr = {})
{
    std::vector<TMember> parts = {
        {"_rels/.rels",
         kXml + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                "relationships\"><Relationship Id=\"rId1\" Type=\"http://x/officeDocument\" "
                "Target=\"xl/workbook.xml\"/></Relationships>"},
        {"xl/workbook.xml",
         kXml + "<workbook " + kMain +
             " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">" +
             workbookPr +
             "<sheets><sheet name=\"s\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         kXml + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                "relationships\">"
                "<Relationship Id=\"rId1\" Type=\"http://x/worksheet\" "
                "Target=\"worksheets/sheet1.xml\"/>"
                "<Relationship Id=\"rId2\" Type=\"http://x/sharedStrings\" "
                "Target=\"sharedStrings.xml\"/>"
                "<Relationship Id=\"rId3\" Type=\"http://x/styles\" Target=\"/xl/styles.xml\"/>"
                "</Relationships>"},
        {"xl/styles.xml",
         kXml + "<styleSheet " + kMain +
             "><numFmts><numFmt numFmtId=\"164\" formatCode=\"yyyy/m/d\"/></numFmts>"
             "<cellStyleXfs><xf numFmtId=\"14\"/></cellStyleXfs>"
             "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/><xf numFmtId=\"14\"/></cellXfs>"
             "</styleSheet>"},
        {"xl/worksheets/sheet1.xml",
         kXml + "<worksheet " + kMain + "><sheetData>" + sheetData + "</sheetData></worksheet>"},
    };
    if (!strings.isNull())
        parts.push_back(
            {"xl/sharedStrings.xml", kXml + "<sst " + kMain + ">" + strings + "</sst>"});
    return parts;
}

std::vector<TMember> Without(std::vector<TMember> parts, const QByteArray &name)
{
    std::erase_if(parts, [&](const TMember &m) { return m.name == name; });
    return parts;
}

// The parts with the sheet part given whole.
std::vector<TMember> WithSheet(const QByteArray &part, qint64 announced = -1)
{
    std::vector<TMember> parts = Without(XlsxParts({}, {}), "xl/worksheets/sheet1.xml");
    parts.push_back({"xl/worksheets/sheet1.xml", kXml + part, announced});
    return parts;
}

const QByteArray kHeaderRow =
    "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>plate</t></is></c></row>";

TEST(XlsxSheetReader, ReadsEveryKindOfCell)
{
    const QByteArray strings =
        "<si><t>京A12345</t></si>"
        "<si><r><t>粤</t></r><r><rPr><b/></rPr><t>B1</t></r><rPh><t>yue</t></rPh></si>";
    const QByteArray sheet =
        kHeaderRow +
        "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>0</v></c><c r=\"B2\" s=\"1\"><v>44334</v></c>"
        "<c r=\"C2\" s=\"2\"><v>44334.5</v></c></row>"
        "<row r=\"3\"><c r=\"A3\" t=\"s\"><v>1</v></c>"
        "<c r=\"B3\" t=\"str\"><f>TEXT(B2)</f><v>2021-05-18</v></c>"
        "<c r=\"C3\" t=\"d\"><v>2031-05-18T23:59:59</v></c></row>"
        "<row r=\"4\"><c r=\"A4\" t=\"inlineStr\"><is><r><t>沪C</t></r><r><t>7&amp;7</t></r>"
        "</is></c><c r=\"B4\" t=\"b\"><v>1</v></c><c r=\"C4\" t=\"e\"><v>#N/A</v></c></row>"
        // A serial no date can have and one of INT64_MIN: shown as numbers.
        "<row><c s=\"1\"><v>123</v></c><c s=\"1\"><v>1e300</v></c>"
        "<c s=\"1\"><v>-9223372036854775808</v></c></row>";
    TSheetGrid grid;
    QString error;
    ASSERT_TRUE(TXlsxSheetReader::Read(Zip(XlsxParts(sheet, strings)), &grid, &error))
        << error.toStdString();
    const std::vector<std::array<QString, 3>> expected = Rows({
        {"plate", "", ""},
        {"京A12345", "2021-05-18", "2021-05-18 12:00:00"},
        {"粤B1", "2021-05-18", "2031-05-18 23:59:59"},
        {"沪C7&7", "TRUE", "#N/A"},
        {"1900-05-02", "1e+300", "-9.22337203685478e+18"},
    });
    EXPECT_EQ(grid.firstRow, 1);
    EXPECT_EQ(grid.rows, expected);

    // The 1904 date system counts from 1904-01-01.
    ASSERT_TRUE(TXlsxSheetReader::Read(
        Zip(XlsxParts("<row><c s=\"1\"><v>0</v></c></row>", {}, "<workbookPr date1904=\"1\"/>")),
        &grid, &error))
        << error.toStdString();
    ASSERT_EQ(grid.rows.size(), 1u);
    EXPECT_EQ(grid.rows[0][0], QStringLiteral("1904-01-01"));
}

TEST(XlsxSheetReader, CellsThatCannotBeResolvedFailTheRead)
{
    const QByteArray sheet = kHeaderRow + "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>5</v></c></row>";
    struct Case
    {
        const char *what;
        std::vector<TMember> parts;
        const char *error;
    };
    const Case cases[] = {
        {"no shared strings part", XlsxParts(sheet, {}),
         "cell A2: refers to shared string 5, which the workbook does not have"},
        {"a shared string beyond the table", XlsxParts(sheet, "<si><t>x</t></si>"),
         "cell A2: refers to shared string 5"},
        {"no sheet part", Without(XlsxParts(sheet, {}), "xl/worksheets/sheet1.xml"),
         "the part of the first worksheet is missing"},
        {"a cell reference out of the sheet",
         XlsxParts("<row><c r=\"XFE1\"><v>1</v></c></row>", {}), "bad cell reference \"XFE1\""},
        {"a row number out of the sheet", XlsxParts("<row r=\"1048577\"/>", {}),
         "row number out of range"},
        {"a document type", WithSheet("<!DOCTYPE x [<!ENTITY a \"b\">]><worksheet/>"),
         "declares a document type"},
        {"a part cut short", XlsxParts("<row><c><v>1</v></c>", {}), "not well-formed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TSheetGrid grid;
        QString error;
        EXPECT_FALSE(TXlsxSheetReader::Read(Zip(c.parts), &grid, &error));
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.error))) << error.toStdString();
        EXPECT_FALSE(error.contains(u'\n')) << "one line";
    }
}

TEST(ZipArchive, UnpackingIsBoundedPerPartAndInTotal)
{
    const QByteArray sheet = kHeaderRow;
    // A part that unpacks to 64 MiB of zeros (64 KiB packed).
    const QByteArray zeros(64 * 1024 * 1024, '\0');
    struct Case
    {
        const char *what;
        std::vector<TMember> extra;
        const char *error;
    };
    const Case cases[] = {
        {"a part announcing 600 MiB",
         {{"xl/media/big.bin", "x", 600LL << 20}},
         "unpacks to 600 MiB"},
        {"parts announcing 1.2 GiB together",
         {{"a.bin", "x", 400LL << 20}, {"b.bin", "x", 400LL << 20}, {"c.bin", "x", 400LL << 20}},
         "the archive unpacks to more than 1024 MiB"},
        {"a part unpacking to more than it announces", {}, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<TMember> parts = XlsxParts(sheet, {});
        if (c.error == nullptr) // the sheet itself: a bomb that says it is 1000 bytes
            parts = WithSheet("<worksheet>" + zeros, 1000);
        else
            parts.insert(parts.end(), c.extra.begin(), c.extra.end());
        TSheetGrid grid;
        QString error;
        EXPECT_FALSE(TXlsxSheetReader::Read(Zip(parts), &grid, &error));
        EXPECT_TRUE(error.contains(QString::fromUtf8(
            c.error ? c.error
                    : "the part \"xl/worksheets/sheet1.xml\" unpacks to more than it announces")))
            << error.toStdString();
    }

    // Through the import, as a file: the operator's "Cannot read" message.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bomb.xlsx"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    std::vector<TMember> parts = XlsxParts(sheet, {});
    parts.push_back({"xl/media/big.bin", "x", 4000LL << 20});
    file.write(Zip(parts));
    file.close();
    TWhiteListImport import;
    EXPECT_FALSE(import.Import(path));
    EXPECT_TRUE(import.Error().startsWith(QStringLiteral("Cannot read \"") + path))
        << import.Error().toStdString();
}

QByteArray Ods(const QByteArray &table)
{
    return Zip({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                {"content.xml",
                 kXml +
                     "<office:document-content "
                     "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                     "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
                     "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\">"
                     "<office:body><office:spreadsheet><table:table table:name=\"s\">" +
                     table +
                     "</table:table><table:table table:name=\"second\"><table:table-row>"
                     "<table:table-cell office:value-type=\"string\"><text:p>ignored</text:p>"
                     "</table:table-cell></table:table-row></table:table>"
                     "</office:spreadsheet></office:body></office:document-content>"}});
}

TEST(OdsSheetReader, RepeatsCostNoMoreThanOneCell)
{
    // Repeat counts in the billions, as a hostile file has them: only columns A to C and the
    // sheet's largest size are worked through.
    const QByteArray table =
        "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>plate</text:p>"
        "</table:table-cell><table:table-cell table:number-columns-repeated=\"4000000000\"/>"
        "</table:table-row>"
        "<table:table-row table:number-rows-repeated=\"2\"><table:table-cell "
        "office:value-type=\"string\"><text:p>粤B<text:s text:c=\"2\"/>1</text:p>"
        "<office:annotation><text:p>a note</text:p></office:annotation></table:table-cell>"
        "<table:table-cell office:value-type=\"date\" office:date-value=\"2021-05-18T08:30:00\" "
        "table:number-columns-repeated=\"2147483647\"/>"
        "<table:table-cell office:value-type=\"float\" office:value=\"1\" "
        "table:number-columns-repeated=\"99999999999999999999999\"/></table:table-row>"
        "<table:table-row><table:table-cell office:value-type=\"date\" "
        "office:date-value=\"2021-05-18T99999999:00:00\"><text:p>as shown</text:p>"
        "</table:table-cell></table:table-row>"
        "<table:table-row table:number-rows-repeated=\"2000000000\"><table:table-cell "
        "table:number-columns-repeated=\"3000000000\"/></table:table-row>"
        "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>beyond the "
        "sheet</text:p></table:table-cell></table:table-row>";
    TSheetGrid grid;
    QString error;
    ASSERT_TRUE(TOdsSheetReader::Read(Ods(table), &grid, &error)) << error.toStdString();
    const std::vector<std::array<QString, 3>> expected = Rows({
        {"plate", "", ""},
        {"粤B  1", "2021-05-18 08:30:00", "2021-05-18 08:30:00"},
        {"粤B  1", "2021-05-18 08:30:00", "2021-05-18 08:30:00"},
        {"as shown", "", ""},
    });
    // The repeated empty rows reach the end of the sheet: the row after them is beyond it.
    EXPECT_EQ(grid.firstRow, 1);
    EXPECT_EQ(grid.rows, expected);
}

TEST(SheetCellText, DatesAndNumbersOutOfRange)
{
    const QDate origin(1899, 12, 30);
    struct Case
    {
        double serial;
        const char *text;
    };
    const Case cases[] = {
        {44334, "2021-05-18"},
        {44334.75, "2021-05-18 18:00:00"},
        {0, "1899-12-30"},
        {-1, "-1"},
        {2958465, "9999-12-31"},
        {2958466, "2958466"},
        {static_cast<double>(std::numeric_limits<qint64>::min()), "-9.22337203685478e+18"},
        {1e300, "1e+300"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
        {std::numeric_limits<double>::infinity(), "inf"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TSheetCellText::Serial(c.serial, origin), QString::fromUtf8(c.text)) << c.serial;

    struct Iso
    {
        const char *text;
        const char *shown; // empty: not a date
    };
    const Iso isos[] = {
        {"2021-05-18", "2021-05-18"},
        {"2021-05-18T08:30:00.125", "2021-05-18 08:30:00"},
        {"2021-05-18T99999999:00:00", ""},
        {"2021-05-18T24:00:00", ""},
        {"2021-02-30", ""},
        {"0000-01-01", ""},
        {"-2021-05-18", ""},
        {"2021-05-18T08:30:00Z", ""},
    };
    for (const Iso &c : isos)
        EXPECT_EQ(TSheetCellText::IsoDateTime(QString::fromUtf8(c.text)),
                  QString::fromUtf8(c.shown))
            << c.text;
}

TEST(XlsSheetReader, TheLibraryRunsInAHelperProcess)
{
    // plates.xls with the name length of its root directory entry (64 bytes at most) made 4630:
    // the library would read that far past its buffer; the file is refused before it.
    QFile source(QString::fromStdString(kqtest::Fixture("whitelist/plates.xls")));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    QByteArray bytes = source.readAll();
    const auto le32 = [&](qsizetype at) {
        return static_cast<quint32>(static_cast<quint8>(bytes[at])) |
               static_cast<quint32>(static_cast<quint8>(bytes[at + 1])) << 8 |
               static_cast<quint32>(static_cast<quint8>(bytes[at + 2])) << 16 |
               static_cast<quint32>(static_cast<quint8>(bytes[at + 3])) << 24;
    };
    const qsizetype rootEntry = 512 + static_cast<qsizetype>(le32(48)) * 512;
    ASSERT_LT(rootEntry + 66, bytes.size());
    ASSERT_EQ(bytes.mid(rootEntry + 64, 2), QByteArray("\x16\x00", 2)); // "Root Entry"
    bytes[rootEntry + 65] = '\x12';
    QTemporaryDir dir;
    const QString damaged = dir.filePath(QStringLiteral("damaged.xls"));
    QFile out(damaged);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    out.close();

    TSheetGrid grid;
    QString error;
    ASSERT_TRUE(TXlsSheetReader::Read(source.fileName(), &grid, &error)) << error.toStdString();
    EXPECT_EQ(grid.rows.size(), 11u);
    EXPECT_FALSE(TXlsSheetReader::Read(damaged, &grid, &error));
    EXPECT_EQ(error, QStringLiteral("the workbook's directory is damaged (an entry's name length "
                                    "is 4630)"));

    // A helper that is missing or dies gives a cause, not a crash or an empty list.
    struct Case
    {
        const char *helper;
        const char *error;
    };
    const Case cases[] = {
        {"/nonexistent/kq_xlsread",
         "the .xls reader kq_xlsread is not installed beside the program"},
        {"/bin/false", "the .xls reader stopped on damaged data in this workbook"},
        {"/bin/echo", "the .xls reader stopped on damaged data in this workbook"},
    };
    for (const Case &c : cases) {
        qputenv("KQ_XLSREAD", c.helper);
        EXPECT_FALSE(TXlsSheetReader::Read(source.fileName(), &grid, &error)) << c.helper;
        EXPECT_EQ(error, QString::fromUtf8(c.error));
    }
    qunsetenv("KQ_XLSREAD");
}

TEST(CsvSheetReader, OneStrayBytePairDoesNotTurnUtf8IntoGbk)
{
    struct Case
    {
        const char *what;
        QByteArray bytes;
        QString plate; // column A of the second row; empty: the read fails
        const char *error = "";
    };
    const Case cases[] = {
        {"UTF-8 with a stray pair in column D",
         "车牌号码,起始日期,截止日期,备注\n京A12345,2021-1-1,2030-1-1,\xB0\xA1\n沪B1,2021-1-1,"
         "2030-1-1,\n",
         QStringLiteral("京A12345")},
        {"UTF-8 with a stray pair in the plate",
         "车牌号码,起始日期,截止日期\n京\xB0\xA1,2021-1-1,2030-1-1\n沪B1,x,y\n",
         QStringLiteral("京\uFFFD")},
        {"GBK", "h\n\xBE\xA9\x41\x31,2021-1-1\n\xBB\xA6\x42\x32,2021-1-1\n",
         QStringLiteral("京A1")},
        {"neither",
         "h\n\xBE\xA9\x41\x31\n\xFF\xFF\xFF\xFF\n",
         {},
         "line 3 is neither UTF-8 nor GBK text"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TSheetGrid grid;
        QString error;
        const bool ok = TCsvSheetReader::Read(c.bytes, &grid, &error);
        ASSERT_EQ(ok, !c.plate.isEmpty()) << error.toStdString();
        if (ok) {
            ASSERT_GE(grid.rows.size(), 2u);
            EXPECT_TRUE(grid.rows[1][0].startsWith(c.plate)) << grid.rows[1][0].toStdString();
        } else {
            EXPECT_EQ(error, QString::fromUtf8(c.error));
        }
    }
}

} // namespace
