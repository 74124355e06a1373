// The workbook and text readers on hostile and unusual input, made in memory.
#include "support/TestEnv.h"
#include "protocol/TGbk.h"
#include "sheets/TCsvSheetReader.h"
#include "sheets/TOdsSheetReader.h"
#include "sheets/TSheetCause.h"
#include "sheets/TSheetCellText.h"
#include "sheets/TSheetReader.h"
#include "tools/whitelist/TWhiteListImport.h"
#include "sheets/TXlsSheetReader.h"
#include "sheets/TXlsxSheetReader.h"
#include "sheets/TZipArchive.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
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

// Writes the low 16 bits of v with the low byte first, the order that the zip, compound file and
// BIFF layouts built below use. Bits above the sixteenth are dropped without notice, so a length
// or count passed here must stay under 65,536. For example 0x1234 becomes the bytes 34 12.
void Put16(QByteArray &out, quint32 v)
{
    out.append(static_cast<char>(v & 0xFF)).append(static_cast<char>((v >> 8) & 0xFF));
}

// Splits the value into halves for Put16, low half first, so the whole number comes out
// little-endian: 0x04034b50 is written as 50 4b 03 04, which is "PK" followed by 3 and 4.
void Put32(QByteArray &out, quint32 v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// One part of an archive made by Zip(). The last two fields let the headers disagree with the
// data: whatever they change is written to the local header and the directory entry alike, so the
// two headers still agree with each other and just the packed bytes tell a different story.
struct TMember
{
    QByteArray name;
    QByteArray data;
    qint64 announced = -1; // the size the directory gives; -1: the real one
    bool badCrc = false;   // the directory's CRC-32 is off by one
};

// Packs data as a raw deflate stream. The negative window bits leave out the zlib header and
// trailer, because a zip member carries its size and checksum in its own headers; with them a zip
// reader would meet two bytes that are not deflate data.
QByteArray Deflate(const QByteArray &data)
{
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound gives the worst-case packed size for these settings, so the single deflate call
    // with Z_FINISH below has room to end the stream. With a smaller buffer it would return Z_OK
    // instead of Z_STREAM_END, and the stream would be incomplete.
    QByteArray out(static_cast<qsizetype>(deflateBound(&z, static_cast<uLong>(data.size()))),
                   Qt::Uninitialized);
    // zlib declares next_in without const but does not write through it, hence the cast.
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
    // The local headers and packed data gather in out while the directory entries gather in a
    // buffer of their own. The directory has to follow the last member, and its entries need
    // offsets that are known just when each member is written.
    QByteArray out, directory;
    for (const TMember &m : members) {
        const QByteArray packed = Deflate(m.data);
        // The checksum covers the unpacked bytes, as the zip format asks. badCrc adds one to the
        // finished value, so the data unpacks without complaint and the mismatch can be noticed no
        // earlier than at the comparison of checksums.
        const quint32 crc =
            static_cast<quint32>(crc32(0, reinterpret_cast<const Bytef *>(m.data.constData()),
                                       static_cast<uInt>(m.data.size()))) +
            (m.badCrc ? 1 : 0);
        // An announced size of 0 counts as given, since the test is for zero or more; the default
        // of -1 falls back to the real size. The field has 32 bits, so announced must stay below 4
        // GiB.
        const quint32 size = static_cast<quint32>(m.announced >= 0 ? m.announced : m.data.size());
        // Taken before the loop below appends this member's local header, so that the directory
        // entry points at the start of that header and not behind it.
        const quint32 offset = static_cast<quint32>(out.size());
        // Both headers share a run of fields in the same order, so one loop writes them. The local
        // header takes 30 bytes before the name, the directory entry 46: two more at the start for
        // the version that made it, and fourteen before the name for comment length, disk,
        // attributes and offset. The checksum lands at byte 14 and byte 16 respectively, which the
        // checksum test further down relies on.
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
        // The packed bytes must come straight after the local header and its name, because a
        // reader finds them by adding the header's length, the name length and the extra length to
        // the offset.
        out += packed;
    }
    // The end record needs where the directory starts, so the position is taken before the
    // directory is appended.
    const quint32 start = static_cast<quint32>(out.size());
    out += directory;
    // The 22-byte end record: signature, two disk numbers, the number of entries on this disk and
    // in total, the directory's size and start, and an empty comment. A reader looks for it from
    // the end of the file, so nothing may be appended after it.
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

// The peak memory (KiB) that work adds, measured in a child process of its own: the child's
// peak less that of a child that does nothing.
long PeakKiB(const std::function<void()> &work)
{
    // The work runs in a forked child because a process's peak memory does not go down again:
    // measured in this process, the largest earlier test would hide the figure. wait4 returns the
    // usage of just that child, and ru_maxrss is in KiB on Linux.
    const auto peak = [](const std::function<void()> &f) -> long {
        const pid_t child = fork();
        if (child == 0) {
            f();
            // _exit leaves at once, without exit handlers and without going on with the remaining
            // tests in the child. What the work writes stays in the child's copy of memory, so the
            // caller sees neither its results nor any expectation that failed in it.
            _exit(0);
        }
        int status = 0;
        rusage usage{};
        // A failed fork, a failed wait and a child ended by a signal are all reported as -1.
        // Callers therefore check for zero or more as well as for the upper bound, as -1 would
        // pass the upper bound by itself.
        if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status))
            return -1;
        return usage.ru_maxrss;
    };
    // Data that was built before the call is inherited by both children, so the subtraction takes
    // it out again and leaves roughly what the work itself needed.
    const long base = peak([] {});
    const long used = peak(work);
    return base < 0 || used < 0 ? -1 : used - base;
}

const QByteArray kXml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
const QByteArray kMain = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";

// The parts of an .xlsx around a sheet; leave out what a case wants missing.
std::vector<TMember> XlsxParts(const QByteArray &sheetData, const QByteArray &strings,
                               const QByteArray &workbookPr = {})
{
    // The style attribute of a cell counts within cellXfs, which gives 0 general, 1 the custom
    // date format 164 and 2 the built-in date format 14. The lone entry in cellStyleXfs is there
    // to be passed over: if it were counted too, the indexes would shift by one and s="1" would
    // show a plain number. The targets come in both forms, relative to the workbook's folder and
    // absolute from the root of the package.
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
    // The test is for null and not for empty: {} leaves the part out, while "" would add a table
    // without entries. The relationship that names the part stays in place either way, so leaving
    // it out gives a workbook that points at a part it lacks.
    if (!strings.isNull())
        parts.push_back(
            {"xl/sharedStrings.xml", kXml + "<sst " + kMain + ">" + strings + "</sst>"});
    return parts;
}

std::vector<TMember> Without(std::vector<TMember> parts, const QByteArray &name)
{
    // parts was taken by value, so the caller's list is unchanged and one set of parts can serve
    // several cases.
    std::erase_if(parts, [&](const TMember &m) { return m.name == name; });
    return parts;
}

// The parts with the sheet part given whole.
std::vector<TMember> WithSheet(const QByteArray &part, qint64 announced = -1)
{
    // The usual sheet is removed first, since two members of the same name would leave it to the
    // reader which one counts. The given part gets just the XML declaration in front, so a case
    // can put anything behind it, such as a document type or 64 MiB of zeros.
    std::vector<TMember> parts = Without(XlsxParts({}, {}), "xl/worksheets/sheet1.xml");
    parts.push_back({"xl/worksheets/sheet1.xml", kXml + part, announced});
    return parts;
}

const QByteArray kHeaderRow =
    "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>plate</t></is></c></row>";

TEST(XlsxSheetReader, ReadsEveryKindOfCell)
{
    // The second entry is rich text: its two runs join to "粤B1", and the phonetic text in rPh must
    // not become part of it.
    const QByteArray strings =
        "<si><t>京A12345</t></si>"
        "<si><r><t>粤</t></r><r><rPr><b/></rPr><t>B1</t></r><rPh><t>yue</t></rPh></si>";
    // The value of a cell depends on its t attribute and, for numbers, on its style. 44334 in a
    // date style is 2021-05-18, and the .5 in C2 is half a day, so 12:00:00. B3 shows the stored
    // result and not the formula. The last row and its cells have no r attribute and take the next
    // free place: row 5, columns A to C.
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
    // In the last row 123 is still a date: 1899-12-30 plus 2 days is 1900-01-01, and 121 days more
    // give 1900-05-02. The other two lie outside the range of dates and are shown with 15
    // significant digits in spite of their date style.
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
    // The size is asserted before the element is read, since indexing an empty vector would be
    // undefined and take the whole test program down.
    ASSERT_EQ(grid.rows.size(), 1u);
    EXPECT_EQ(grid.rows[0][0], QStringLiteral("1904-01-01"));
}

TEST(XlsxSheetReader, CellsThatCannotBeResolvedFailTheRead)
{
    // The header row is sound and A2 asks for entry 5 of the shared strings. The first two cases
    // differ just in whether the table is absent or too short, and both must name the cell.
    const QByteArray sheet = kHeaderRow + "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>5</v></c></row>";
    struct Case
    {
        const char *what;
        std::vector<TMember> parts;
        const char *error;
    };
    // The two limits are tested by their first value outside: XFD is the last column of an .xlsx
    // sheet and 1048576 its last row, so XFE1 and row 1048577 must be refused. In the last case
    // the row is not closed, so the end tag of sheetData meets an open row.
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
        // The expected words are a part of the cause, not all of it: the second case gives the
        // cell and the number and leaves the rest of the sentence open.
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
    // The members hold one byte each, so the refusal has to come from the announced sizes. 600 MiB
    // is too much for one part. 400 MiB is under that bound, and just the sum of three, 1200 MiB,
    // passes the 1024 MiB for the archive. The case with a null error has no extra members; the
    // loop builds it by itself.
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
        // This part announces 1000 bytes and unpacks to more than 64 MiB, so a check of announced
        // sizes lets it through. The unpacking itself has to stop once it passes the announced
        // size.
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
    // 4000 MiB is 4,194,304,000 bytes: too large for an int, hence the LL, but still within the
    // 32-bit size field of the zip headers.
    parts.push_back({"xl/media/big.bin", "x", 4000LL << 20});
    file.write(Zip(parts));
    // Closed before the import opens the same path, so that buffered bytes are on disk and the
    // archive is complete.
    file.close();
    TWhiteListImport import;
    EXPECT_FALSE(import.Import(path));
    EXPECT_TRUE(import.Error().startsWith(QStringLiteral("Cannot read \"") + path))
        << import.Error().toStdString();
}

// Wraps the rows in the smallest package the reader takes. The second table holds a cell
// "ignored", so a test that compares the whole grid also shows that just the first table is read.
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
    // The second source row stands for two. text:s with a count of 2 gives two spaces, and the
    // note in the annotation stays out of the cell. The repeated date fills B and C, so the float
    // behind it, whose count does not even fit 64 bits, falls beyond column C. The date with
    // 99999999 hours is no date, and the cell shows its text instead.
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
    // The range of dates ends at 2958465, which is 9999-12-31; one day more, or one day before the
    // origin, is shown as a number. A fraction is a part of a day: 0.75 is 18:00:00. Whole numbers
    // keep their digits up to 2 to the 53rd, 9007199254740992, where doubles stop holding each
    // integer; 9007199254740994 appears in exponent form.
    const Case cases[] = {
        {44334, "2021-05-18"},
        {44334.75, "2021-05-18 18:00:00"},
        {0, "1899-12-30"},
        {-1, "-1"},
        {2958465, "9999-12-31"},
        {2958466, "2958466"},
        {static_cast<double>(std::numeric_limits<qint64>::min()), "-9.22337203685478e+18"},
        {1e300, "1e+300"},
        {1234567890123456, "1234567890123456"},
        {-9007199254740992, "-9007199254740992"},
        {9007199254740994, "9.00719925474099e+15"},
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
    // A fraction of a second is dropped, not rounded into the time. Hour 24, 30 February, year 0,
    // a sign and a zone letter each make the text no date, which the function answers with an
    // empty string, so that a caller can fall back to something else.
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
    // Each byte goes through quint8 first. Where char is signed, a byte such as 0xFE would
    // otherwise be widened to 0xFFFFFFFE and overwrite the higher bytes in the OR.
    const auto le32 = [&](qsizetype at) {
        return static_cast<quint32>(static_cast<quint8>(bytes[at])) |
               static_cast<quint32>(static_cast<quint8>(bytes[at + 1])) << 8 |
               static_cast<quint32>(static_cast<quint8>(bytes[at + 2])) << 16 |
               static_cast<quint32>(static_cast<quint8>(bytes[at + 3])) << 24;
    };
    // The compound file's header takes 512 bytes and holds the directory's first sector number at
    // byte 48. Sector n starts at 512 + n * 512, and the root entry is the first in the directory.
    // Its name length stands behind the 64 bytes of the name.
    const qsizetype rootEntry = 512 + static_cast<qsizetype>(le32(48)) * 512;
    ASSERT_LT(rootEntry + 66, bytes.size());
    // 0x16 is 22 bytes: ten characters and a terminator at two bytes each. Checking it first makes
    // sure that the byte changed next really is the length's high byte; setting it to 0x12 gives
    // 0x1216, which is 4630.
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
    // The sound workbook is read first. It shows that the helper is in place and works, so the
    // refusal that follows comes from the changed byte and not from a helper that did not run.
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
    // /bin/false ends with a failure and no output, /bin/echo ends well but prints something that
    // is not an answer. Both must give the same cause, so neither a good exit status nor output is
    // enough by itself.
    const Case cases[] = {
        {"/nonexistent/kq_xlsread",
         "the .xls reader kq_xlsread is not installed beside the program"},
        {"/bin/false", "the .xls reader stopped on damaged data in this workbook"},
        {"/bin/echo", "the .xls reader stopped on damaged data in this workbook"},
    };
    for (const Case &c : cases) {
        // KQ_XLSREAD replaces the helper for this process and is cleared after the loop. The
        // checks in between are EXPECT and not ASSERT, because an ASSERT would return from the
        // test with the variable still set, and later .xls tests would start the wrong program.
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
    // BE A9 is 京 in GBK. The letters behind such bytes are written as \x41 and \x42 because a hex
    // escape takes as many hex digits as follow: "\xA9A" would be read as one escape. In the
    // second case the stray pair lies in the plate, which then goes on with U+FFFD; in the first
    // it lies in column D, which the grid does not hold.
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
        // An empty plate marks the case that must fail, so a single comparison covers both
        // outcomes, and as an ASSERT it keeps the lines below from looking at rows that do not
        // exist.
        ASSERT_EQ(ok, !c.plate.isEmpty()) << error.toStdString();
        if (ok) {
            ASSERT_GE(grid.rows.size(), 2u);
            EXPECT_TRUE(grid.rows[1][0].startsWith(c.plate)) << grid.rows[1][0].toStdString();
        } else {
            EXPECT_EQ(error, QString::fromUtf8(c.error));
        }
    }
}

// The relationships of the workbook with the given extra entries (after the usual three).
std::vector<TMember> WithRelations(std::vector<TMember> parts, const QByteArray &extra)
{
    for (TMember &m : parts)
        if (m.name == "xl/_rels/workbook.xml.rels")
            m.data.replace("</Relationships>", QByteArray(extra + "</Relationships>"));
    return parts;
}

TEST(XlsxSheetReader, EachPartIsReadOnceWhateverTheRelationshipsSay)
{
    // A table of one string, and a cell that shows its second entry: a table read twice for
    // two relationships would have one.
    const QByteArray sheet = kHeaderRow + "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>1</v></c></row>";
    QByteArray twice;
    // The extra entries name the styles as "styles.xml" while the usual one says "/xl/styles.xml".
    // Both lead to the same part, so a reader has to compare the resolved part and not the text of
    // the target to notice the repetition.
    for (int i = 0; i < 1000; ++i)
        twice += "<Relationship Id=\"x" + QByteArray::number(i) +
                 "\" Type=\"http://x/sharedStrings\" Target=\"sharedStrings.xml\"/>"
                 "<Relationship Id=\"y" +
                 QByteArray::number(i) + "\" Type=\"http://x/styles\" Target=\"styles.xml\"/>";
    TSheetGrid grid;
    QString error;
    EXPECT_FALSE(TXlsxSheetReader::Read(
        Zip(WithRelations(XlsxParts(sheet, "<si><t>x</t></si>"), twice)), &grid, &error));
    EXPECT_EQ(error, QStringLiteral("cell A2: refers to shared string 1, which the workbook does "
                                    "not have"));

    // Styles named 1000 times: cell format 4 does not exist (3 are listed), so 44334 is a number.
    const QByteArray dates = kHeaderRow + "<row r=\"2\"><c r=\"A2\" s=\"4\"><v>44334</v></c>"
                                          "<c r=\"B2\" s=\"1\"><v>44334</v></c></row>";
    // This workbook has no shared strings part, although 1001 relationships name one. Reading
    // succeeds because no cell refers to a shared string: the lack of the table counts when a cell
    // needs it.
    ASSERT_TRUE(TXlsxSheetReader::Read(Zip(WithRelations(XlsxParts(dates, {}), twice)), &grid,
                                       &error))
        << error.toStdString();
    ASSERT_EQ(grid.rows.size(), 2u);
    EXPECT_EQ(grid.rows[1][0], QStringLiteral("44334"));
    EXPECT_EQ(grid.rows[1][1], QStringLiteral("2021-05-18"));
}

TEST(XlsxSheetReader, TheSharedStringTableCostsWhatTheShownCellsNeed)
{
    // Four million entries (20 MB of XML, 20 KB packed); the sheet shows two of them.
    QByteArray strings;
    strings.reserve(4000000 * 5 + 64);
    strings += "<si><t>京A12345</t></si>";
    // The loop adds entries 1 to 3999998, so together with the one before and the one after there
    // are 4,000,000, and the last has index 3999999, which B2 and C2 ask for. An empty entry must
    // still be counted, or the later indexes would shift.
    for (int i = 1; i < 3999999; ++i)
        strings += "<si/>";
    strings += "<si><t>2031-05-18</t></si>";
    // D2 names entry 5, which exists, but column D is not part of the grid and its text does not
    // appear in the result.
    const QByteArray sheet = kHeaderRow +
                             "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>0</v></c>"
                             "<c r=\"B2\" t=\"s\"><v>3999999</v></c><c r=\"C2\" t=\"s\"><v>3999999</v></c>"
                             "<c r=\"D2\" t=\"s\"><v>5</v></c></row>";
    const QByteArray file = Zip(XlsxParts(sheet, strings));
    TSheetGrid grid;
    QString error;
    ASSERT_TRUE(TXlsxSheetReader::Read(file, &grid, &error)) << error.toStdString();
    EXPECT_EQ(grid.rows, Rows({{"plate", "", ""}, {"京A12345", "2031-05-18", "2031-05-18"}}));
    // The contents were compared above in this process; the child just repeats the same read for
    // its memory. The archive is packed before the measurement, so its making does not count.
    const long kib = PeakKiB([&] {
        TSheetGrid g;
        QString e;
        TXlsxSheetReader::Read(file, &g, &e);
    });
    EXPECT_GE(kib, 0);
    // The limit is 32,768 KiB. Even 16 bytes kept for each of the 4,000,000 entries would come to
    // 62,500 KiB, so a reader that stores something of that size per entry fails here.
    EXPECT_LT(kib, 32 * 1024) << "KiB for a table of 4,000,000 entries";
}

TEST(XlsxSheetReader, EscapesAreDecoded)
{
    // _x005F_ stands for an underscore, by which a text can hold what looks like an escape. The
    // result of a replacement must not be scanned again: "_x005F_x0041_" becomes "_x0041_" and
    // stays so, where a second pass would turn it into "A".
    const QByteArray strings = "<si><t>京A12345_x000D_</t></si><si><t>_x005F_x0041_</t></si>";
    const QByteArray sheet =
        kHeaderRow +
        "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>0</v></c><c r=\"B2\" t=\"s\"><v>1</v></c>"
        "<c r=\"C2\" t=\"inlineStr\"><is><t>_x0034__x00G1_x_x4eac</t></is></c></row>";
    TSheetGrid grid;
    QString error;
    ASSERT_TRUE(TXlsxSheetReader::Read(Zip(XlsxParts(sheet, strings)), &grid, &error))
        << error.toStdString();
    ASSERT_EQ(grid.rows.size(), 2u);
    EXPECT_EQ(grid.rows[1][0], QStringLiteral("京A12345\r"));
    EXPECT_EQ(grid.rows[1][1], QStringLiteral("_x0041_"));
    EXPECT_EQ(grid.rows[1][2], QStringLiteral("4_x00G1_x_x4eac")); // malformed ones stay

    // Through the import: decoded, then trimmed.
    TWhiteListImportResult result = TWhiteListImport::Build(
        [&] {
            TSheetGrid g = grid;
            g.rows[1][1] = QStringLiteral("2021-05-18");
            g.rows[1][2] = QStringLiteral("2031-05-18");
            return g;
        }(),
        QDateTime(QDate(2024, 1, 1), QTime(0, 0)));
    ASSERT_EQ(result.rows.size(), 1);
    EXPECT_EQ(result.rows[0].plate, QStringLiteral("京A12345"));
}

TEST(ZipArchive, AMemberWhoseChecksumDoesNotMatchIsRefused)
{
    const QByteArray sheet = kHeaderRow + "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>0</v></c></row>";
    // Works on its own copy of the parts and marks the one with the given name. Nothing but the
    // checksum changes, so the XML stays well-formed and parsing alone would find no reason to
    // refuse it.
    const auto bad = [](std::vector<TMember> parts, const QByteArray &name) {
        for (TMember &m : parts)
            if (m.name == name)
                m.badCrc = true;
        return parts;
    };
    struct Case
    {
        const char *what;
        QByteArray file;
        bool ods;
        const char *error;
    };
    // The ODS reader stops parsing after the first sheet: the check still covers the rest.
    QByteArray ods = Ods("<table:table-row><table:table-cell office:value-type=\"string\">"
                         "<text:p>plate</text:p></table:table-cell></table:table-row>");
    {
        // The same package with the content's CRC-32 off by one (directory and local header).
        const QByteArray content = "content.xml";
        qsizetype at = 0;
        // The name occurs in the local header and in the directory entry, and both checksums have
        // to change, or the two headers would contradict each other. The search starts at 1, as
        // byte 0 begins the first header, and ends when indexOf gives -1.
        while ((at = ods.indexOf(content, at + 1)) > 0) {
            // A local header starts 30 bytes before its name with "PK", 3, 4. In the directory
            // that spot lies inside the 46-byte entry, so the comparison tells the two apart.
            const bool local = ods.mid(at - 30, 4) == QByteArray("PK\x03\x04", 4);
            // From the name back to the start of the header and on to the checksum: 30 back and 14
            // on for the local header, 46 back and 16 on for the directory entry.
            const qsizetype crcAt = at - (local ? 30 : 46) + (local ? 14 : 16);
            // Changes just the lowest byte, which comes first. If it wraps from 255 to 0 the
            // checksum is still a different one, and that is what the case needs.
            ods[crcAt] = static_cast<char>(ods[crcAt] + 1);
        }
    }
    const Case cases[] = {
        {"the sheet", Zip(bad(XlsxParts(sheet, "<si><t>贵A12345</t></si>"),
                              "xl/worksheets/sheet1.xml")),
         false, "the part \"xl/worksheets/sheet1.xml\" is damaged (checksum)"},
        {"the shared strings", Zip(bad(XlsxParts(sheet, "<si><t>贵A12345</t></si>"),
                                       "xl/sharedStrings.xml")),
         false, "the part \"xl/sharedStrings.xml\" is damaged (checksum)"},
        {"the .ods content after the first sheet", ods, true,
         "the part \"content.xml\" is damaged (checksum)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TSheetGrid grid;
        QString error;
        EXPECT_FALSE(c.ods ? TOdsSheetReader::Read(c.file, &grid, &error)
                           : TXlsxSheetReader::Read(c.file, &grid, &error));
        EXPECT_EQ(error, QString::fromUtf8(c.error));
    }
}

TEST(OdsSheetReader, CellTextIsCut)
{
    // 100,000 runs of 1,000 spaces in one cell, and a string value of 100,000 characters.
    QByteArray spaces;
    for (int i = 0; i < 100000; ++i)
        spaces += "<text:s text:c=\"1000\"/>";
    const QByteArray table =
        "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>plate</text:p>"
        "</table:table-cell></table:table-row><table:table-row><table:table-cell "
        "office:value-type=\"string\"><text:p>A" +
        spaces +
        "</text:p></table:table-cell><table:table-cell office:value-type=\"string\" "
        "office:string-value=\"" +
        QByteArray(100000, 'x') + "\"/></table:table-row>";
    const QByteArray file = Ods(table);
    TSheetGrid grid;
    QString error;
    ASSERT_TRUE(TOdsSheetReader::Read(file, &grid, &error)) << error.toStdString();
    ASSERT_EQ(grid.rows.size(), 2u);
    // The cut counts the text as a whole: the "A" takes one of the MaxChars places, and spaces
    // fill the rest. The second cell checks the same bound for a value given as an attribute.
    EXPECT_EQ(grid.rows[1][0], QStringLiteral("A") + QString(TSheetCellText::MaxChars - 1, u' '));
    EXPECT_EQ(grid.rows[1][1], QString(TSheetCellText::MaxChars, u'x'));
    const long kib = PeakKiB([&] {
        TSheetGrid g;
        QString e;
        TOdsSheetReader::Read(file, &g, &e);
    });
    EXPECT_GE(kib, 0);
    EXPECT_LT(kib, 32 * 1024) << "KiB for a cell of 100,000,000 spaces";
}

TEST(CsvSheetReader, AMappedFileReadsRowForRowAsFromMemory)
{
    // A text file is read in pieces: rows, quoted fields with line ends and quotes
    // inside, a row cut by the end of a piece, all read as from memory. With and without a
    // byte order mark (which shifts every row by three bytes).
    QByteArray body = "plate,start,end,note\r\n";
    // The row lengths vary with i: 0 to 96 filler letters, a quoted field with a line end and
    // doubled quotes in one row of seven, and two kinds of line end. So the ends of the pieces
    // fall at many different places within a row over the 13 MiB.
    for (int i = 0; body.size() < 13 * 1024 * 1024; ++i) {
        body += "京A" + QByteArray::number(i) + ",2021-1-" + QByteArray::number(1 + i % 28);
        if (i % 7 == 0)
            body += ",\"2030-1-1\r\n\"\"x\"\"\"";
        else
            body += ",2030-1-1";
        body += "," + QByteArray(i % 97, 'n') + (i % 5 == 0 ? "\n" : "\r\n");
        if (i % 1000 == 0)
            body += "\n\n"; // blank rows
    }
    QTemporaryDir dir;
    for (const QByteArray &bytes : {body, QByteArray("\xEF\xBB\xBF" + body)}) {
        SCOPED_TRACE(bytes.startsWith("\xEF") ? "with BOM" : "without BOM");
        const QString path = dir.filePath(QStringLiteral("big.csv"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
        file.close();

        // The same bytes read from memory serve as the expected result, so this test shows that
        // both ways agree; what the text means is checked by the last comparison and by other
        // tests.
        TSheetGrid expected;
        QString error;
        ASSERT_TRUE(TCsvSheetReader::Read(bytes, &expected, &error)) << error.toStdString();
        std::vector<std::array<QString, 3>> rows;
        int firstRow = 0;
        QString encoding;
        ASSERT_TRUE(TSheetReader::ReadRows(
            path,
            [&](int row, const std::array<QString, 3> &cells) {
                // Row numbers count from 1, so 0 can mean that no row has come yet. The first
                // number is kept, as a list need not begin in row 1.
                if (firstRow == 0)
                    firstRow = row;
                // Fills a gap in the row numbers with empty rows, so that index and row number
                // keep in step. With firstRow 1, a row 5 that follows row 2 resizes the list to 4
                // and is then stored at index 4.
                rows.resize(static_cast<size_t>(row - firstRow));
                rows.push_back(cells);
                return true;
            },
            &encoding, &error))
            << error.toStdString();
        EXPECT_EQ(encoding, QStringLiteral("UTF-8"));
        EXPECT_EQ(firstRow, expected.firstRow);
        ASSERT_EQ(rows.size(), expected.rows.size());
        EXPECT_TRUE(rows == expected.rows);
        // Row i = 0 has the quoted form. The line end inside the quotes stays in the field, and
        // each pair of quotes becomes one.
        EXPECT_EQ(rows[1][2], QStringLiteral("2030-1-1\r\n\"x\""));
    }
}

TEST(CsvSheetReader, AnImportedListCostsAFewDozenBytesARow)
{
    // 200,000 rows of a white list (6 MB of text): the import keeps each plate once and a few
    // numbers per row, and gives the file's pages back as it reads them. A row that cost a
    // string per cell, a date object per date or a copy per list would cost several hundred
    // bytes (80 MB and more here).
    constexpr int kRows = 200000;
    QByteArray text = "\xEF\xBB\xBF车牌号码,起始日期,截止日期\r\n";
    for (int i = 0; i < kRows; ++i)
        text += "粤B" + QByteArray::number(100000 + i) + ",2021/" +
                QByteArray::number(1 + i % 12) + "/1," + QByteArray::number(2030 + i % 3) +
                "-01-01\r\n";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plates.csv"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(text), text.size());
    file.close();
    // The 6 MB text is given up before the memory is measured, so that the children do not start
    // with it. clear() and squeeze() together let go of the buffer.
    text.clear();
    text.squeeze();

    TWhiteListImport import;
    ASSERT_TRUE(import.Import(path)) << import.Error().toStdString();
    ASSERT_EQ(import.Result().downloadLines.size(), kRows);
    // The last row has i = 199999: the plate is 100000 + 199999 = 299999, and 199999 % 3 is 1,
    // hence the year 2031. Right values here show that no row was lost or shifted on the way.
    EXPECT_EQ(import.Result().rows.last().plate, QStringLiteral("粤B299999"));
    EXPECT_EQ(import.Result().rows.last().end, QStringLiteral("2031-01-01"));
    const long kib = PeakKiB([&] {
        TWhiteListImport again;
        again.Import(path);
    });
    EXPECT_GE(kib, 0);
    // 32 MiB over 200,000 rows leaves about 167 bytes for each, the reading itself included.
    EXPECT_LT(kib, 32 * 1024) << "KiB to import 200,000 rows: " << kib;
}

TEST(CsvSheetReader, BlankLinesCostNothing)
{
    // A list with two blank lines inside it and four million after it.
    QByteArray bytes = "plate,start,end\n京A1,2021-1-1,2030-1-1\n\n\n沪B2,2021-1-1,2030-1-1\n";
    bytes += QByteArray(4000000, '\n');
    TSheetGrid grid;
    QString error;
    ASSERT_TRUE(TCsvSheetReader::Read(bytes, &grid, &error)) << error.toStdString();
    // The two blank lines between the plates keep their places as empty rows, so row numbers still
    // match the lines of the file. The four million at the end add no rows, which the comparison
    // of the whole grid shows.
    EXPECT_EQ(grid.firstRow, 1);
    EXPECT_EQ(grid.rows, Rows({{"plate", "start", "end"},
                               {"京A1", "2021-1-1", "2030-1-1"},
                               {"", "", ""},
                               {"", "", ""},
                               {"沪B2", "2021-1-1", "2030-1-1"}}));
    const long kib = PeakKiB([&] {
        TSheetGrid g;
        QString e;
        TCsvSheetReader::Read(bytes, &g, &e);
    });
    EXPECT_GE(kib, 0);
    EXPECT_LT(kib, 32 * 1024) << "KiB for 4,000,000 blank lines";

    // Lines beyond the largest sheet are not read; a long field is cut.
    QByteArray beyond = "h\n" + QByteArray(TSheetGridBuilder::MaxRows, '\n') + "late\n";
    ASSERT_TRUE(TCsvSheetReader::Read(beyond, &grid, &error));
    EXPECT_EQ(grid.rows.size(), 1u);
    ASSERT_TRUE(TCsvSheetReader::Read("h\n" + QByteArray(100000, 'y') + "\n", &grid, &error));
    ASSERT_EQ(grid.rows.size(), 2u);
    EXPECT_EQ(grid.rows[1][0], QString(TSheetCellText::MaxChars, u'y'));
}

TEST(XlsSheetReader, TheHelpersAnswerIsBoundedAndSendsEachTextOnce)
{
    QFile source(QString::fromStdString(kqtest::Fixture("whitelist/plates.xls")));
    TSheetGrid grid;
    QString error;
    // A helper that writes without end.
    qputenv("KQ_XLSREAD", "/usr/bin/yes");
    // The "yes" program writes until it is stopped, so this read ends just because the answer is
    // bounded. It has to give a cause of its own and not wait for the end of the output.
    EXPECT_FALSE(TXlsSheetReader::Read(source.fileName(), &grid, &error));
    EXPECT_EQ(error, QStringLiteral("the .xls reader's answer is larger than 256 MiB"));
    qunsetenv("KQ_XLSREAD");

    // 300,000 cells showing one long text: the answer holds the text once.
    TSheetGrid big;
    big.firstRow = 1;
    big.rows.assign(100000, {QString(TSheetCellText::MaxChars, u'京'),
                             QString(TSheetCellText::MaxChars, u'京'), QStringLiteral("2031-01-01")});
    const QByteArray answer = TXlsSheetReader::Encode(true, big, {});
    // Three cells at 4 bytes each make 12 bytes a row. The 4096 bytes on top must hold the long
    // text, the date and the counts, which is possible just if each text is sent once and the
    // cells refer to it by number.
    EXPECT_LT(answer.size(), 100000 * 12 + 4096);
    bool ok = false;
    ASSERT_TRUE(TXlsSheetReader::Decode(answer, &ok, &grid, &error));
    EXPECT_TRUE(ok);
    EXPECT_EQ(grid.rows, big.rows);
    // Equal data pointers mean that both strings share one buffer. The cells lie in different rows
    // and columns, so the sharing covers the whole grid and not just neighbours.
    EXPECT_EQ(grid.rows[5][0].constData(), grid.rows[7][1].constData()) << "one text, shared";

    // Counts and numbers the answer cannot hold are nonsense.
    TSheetGrid one;
    one.firstRow = 3;
    one.rows = Rows({{"a", "", "b"}});
    const QByteArray good = TXlsSheetReader::Encode(true, one, {});
    ASSERT_TRUE(TXlsSheetReader::Decode(good, &ok, &grid, &error));
    EXPECT_EQ(grid.rows, one.rows);
    // The one row's three cells, 4 bytes each, are the last 12 bytes of the answer, and the four
    // bytes in front of them hold the number of rows. The cases below change the answer at these
    // places, so a change to the encoding has to be followed here.
    const qsizetype cellsAt = good.size() - 12;
    struct Case
    {
        const char *what;
        qsizetype at;
        QByteArray bytes;
    };
    // The answer holds a handful of texts, so 9 is beyond the list, and four ff bytes are -1 in
    // either byte order. The row count is raised far above what the remaining bytes could hold: a
    // decoder has to compare it with the bytes left before it reserves memory.
    const Case cases[] = {
        {"a cell names a text beyond the list", cellsAt, QByteArray("\x00\x00\x00\x09", 4)},
        {"a negative text number", cellsAt, QByteArray("\xff\xff\xff\xff", 4)},
        {"more rows than bytes", cellsAt - 4, QByteArray("\x00\x10\x00\x00", 4)},
        {"cut short", good.size() - 1, QByteArray()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray bad = good.left(c.at) + c.bytes + good.mid(c.at + c.bytes.size());
        // With nothing to put in, the line above would rebuild the whole answer. The case without
        // bytes means a cut, so just the first part is kept, here one byte short.
        if (c.bytes.isEmpty())
            bad = good.left(c.at);
        EXPECT_FALSE(TXlsSheetReader::Decode(bad, &ok, &grid, &error));
    }
}

// An .xls workbook made here: a compound file (512-byte sectors) holding one "Workbook" stream
// of BIFF8 records, the globals given and one worksheet of the given cell records.
QByteArray Record(quint16 type, const QByteArray &body)
{
    // A BIFF record is a type, the length of its body and the body. The length has 16 bits, so the
    // body must stay under 65,536 bytes.
    QByteArray out;
    Put16(out, type);
    Put16(out, static_cast<quint32>(body.size()));
    return out + body;
}

// A BIFF8 string: 16-bit count, flags, UTF-16LE characters (8-bit ones with narrow).
QByteArray BiffString(const QString &text, bool narrow = false)
{
    // The count is in characters and not in bytes, whichever width follows. The narrow form keeps
    // the low byte of each character, so it suits texts with characters below 256. The cast to
    // void gives both branches of the conditional the same type.
    QByteArray out;
    Put16(out, static_cast<quint32>(text.size()));
    out.append(narrow ? '\0' : '\1');
    for (const QChar c : text)
        narrow ? void(out.append(static_cast<char>(c.unicode()))) : Put16(out, c.unicode());
    return out;
}

// The six bytes with which the cell records used here begin. Rows and columns count from 0, so
// Cell(1, 0, 0) is A2, and xf is an index into the cell formats that XlsStream writes.
QByteArray Cell(quint16 row, quint16 column, quint16 xf)
{
    QByteArray out;
    Put16(out, row);
    Put16(out, column);
    Put16(out, xf);
    return out;
}

// Copies the double as it lies in memory. The file wants the low byte first, so this holds on a
// little-endian machine.
QByteArray Double(double v)
{
    QByteArray out(8, '\0');
    std::memcpy(out.data(), &v, 8);
    return out;
}

// Cell formats: 0 general, 1 a date (built-in 14), 2 the workbook's own "yyyy-mm-dd hh:mm:ss",
// 3 a date-time (built-in 22).
QByteArray XlsStream(const QByteArray &sst, const QByteArray &cells, bool date1904 = false)
{
    // The globals come in the order a reader needs them: the version, the code page, the date
    // system, the formats, the cell formats, the strings and the list of sheets, closed by an end
    // record. The sheet follows as a substream with its own beginning and end.
    QByteArray globals = Record(0x0809, QByteArray("\x00\x06\x05\x00", 4) + QByteArray(12, '\0'));
    globals += Record(0x0042, QByteArray("\xB0\x04", 2)); // code page 1200 (UTF-16)
    if (date1904)
        globals += Record(0x0022, QByteArray("\x01\x00", 2));
    QByteArray format;
    Put16(format, 164);
    globals += Record(0x041E, format + BiffString(QStringLiteral("yyyy-mm-dd hh:mm:ss"), true));
    // The order of this list makes the cell format numbers 0 to 3 that the cells use. 164 is the
    // number given to the workbook's own format just above.
    for (const quint16 id : {0, 14, 164, 22}) {
        QByteArray xf;
        Put16(xf, 0);
        Put16(xf, id);
        globals += Record(0x00E0, xf + QByteArray(16, '\0'));
    }
    globals += sst;
    QByteArray sheetName = QByteArray("\x05\x00", 2) + "Sheet";
    // The sheet's record says where the sheet begins, counted from the start of the stream, so its
    // own size and that of the end record must be known before it is written: 4 bytes of header, 6
    // of offset and flags and 7 of name make 17, and the end record adds 4. Anything put into the
    // globals later has to come before this point, or the offset would miss the sheet.
    const qsizetype boundSheetSize = 4 + 6 + sheetName.size();
    const qsizetype eofSize = 4;
    QByteArray bound;
    Put32(bound, static_cast<quint32>(globals.size() + boundSheetSize + eofSize));
    bound += QByteArray(2, '\0') + sheetName;
    globals += Record(0x0085, bound) + Record(0x000A, {});
    QByteArray dimension; // rows 0 to 99, columns 0 to 9
    Put32(dimension, 0);
    Put32(dimension, 100);
    Put16(dimension, 0);
    Put16(dimension, 10);
    Put16(dimension, 0);
    return globals + Record(0x0809, QByteArray("\x00\x06\x10\x00", 4) + QByteArray(12, '\0')) +
           Record(0x0200, dimension) + cells + Record(0x000A, {});
}

// A shared-string table of the texts; a text is cut into CONTINUE records at cuts (characters
// from its start), the part after a cut stored as wide characters.
QByteArray Sst(const QStringList &texts, const QList<int> &cuts = {})
{
    QByteArray first;
    Put32(first, static_cast<quint32>(texts.size()));
    Put32(first, static_cast<quint32>(texts.size()));
    // The first body becomes the string table record, each later one a CONTINUE record. Texts are
    // appended to the last body, so a text that comes after a cut one goes on in the last CONTINUE
    // record, right behind its piece.
    QList<QByteArray> bodies{first};
    for (const QString &text : texts) {
        // Without cuts, or when the text ends at or before the first one, it stays whole in the
        // current body. So the cuts apply just to long texts, and short ones in the same table are
        // not touched.
        if (cuts.isEmpty() || text.size() <= cuts.front()) {
            const bool latin1 = std::all_of(text.begin(), text.end(),
                                            [](QChar c) { return c.unicode() < 256; });
            bodies.back() += BiffString(text, latin1);
            continue;
        }
        // Its characters narrow up to the first cut, then each piece wide in a body of its own.
        QByteArray head;
        // The count is that of the whole text although just the first characters follow in this
        // body; a reader has to carry the rest over into the next record. The characters up to the
        // first cut must be below 256, as they are stored in one byte.
        Put16(head, static_cast<quint32>(text.size()));
        head.append('\0');
        head += text.left(cuts.front()).toLatin1();
        bodies.back() += head;
        // Each piece starts with a flag byte of its own, here 1 for wide, so the width changes in
        // the middle of the text. For 20001 characters and cuts at 8000 and 16000 there are 8000
        // narrow ones, then 8000 and 4001 wide ones. The cuts must ascend and lie within the text.
        for (qsizetype k = 0; k < cuts.size(); ++k) {
            const int from = cuts[k];
            const int to = k + 1 < cuts.size() ? cuts[k + 1] : static_cast<int>(text.size());
            QByteArray piece("\x01", 1);
            for (const QChar c : text.mid(from, to - from))
                Put16(piece, c.unicode());
            bodies.push_back(piece);
        }
    }
    QByteArray out = Record(0x00FC, bodies.front());
    for (qsizetype i = 1; i < bodies.size(); ++i)
        out += Record(0x003C, bodies[i]);
    return out;
}

QByteArray CompoundFile(QByteArray stream)
{
    if (stream.size() < 4096)
        stream += QByteArray(4096 - stream.size(), '\0');
    // Fills the last sector. The outer remainder makes the padding 0 and not 512 when the size
    // fits already, as with a stream of exactly 4096 bytes.
    stream += QByteArray((512 - stream.size() % 512) % 512, '\0');
    const quint32 streamSectors = static_cast<quint32>(stream.size() / 512);
    // A table sector has 128 entries of 4 bytes, and the table needs one entry for each of its own
    // sectors, one for the directory and one for each stream sector. With 8 stream sectors one is
    // enough (10 entries); with 127 it would need 129, so a second is added, which needs an entry
    // itself.
    quint32 fatSectors = 1;
    while (fatSectors * 128 < fatSectors + 1 + streamSectors)
        ++fatSectors;
    // The header fills exactly 512 bytes. The two numbers 9 and 6 are exponents: sectors of 512
    // bytes and small sectors of 64. The stream limit of 4096 and the two ends of chain with
    // counts of 0 say that there is neither a small-stream table nor a further list of table
    // sectors.
    QByteArray header("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    header += QByteArray(16, '\0');
    Put16(header, 0x3E);
    Put16(header, 3);
    Put16(header, 0xFFFE);
    Put16(header, 9);
    Put16(header, 6);
    header += QByteArray(10, '\0');
    Put32(header, fatSectors);
    Put32(header, fatSectors); // the directory follows the allocation table
    Put32(header, 0);
    Put32(header, 4096);
    Put32(header, 0xFFFFFFFE);
    Put32(header, 0);
    Put32(header, 0xFFFFFFFE);
    Put32(header, 0);
    // The header has room for the places of 109 table sectors, and this writer makes no list
    // beyond them. That bounds the stream to 13,842 sectors: 109 * 128 entries less the 109 table
    // sectors and the directory.
    for (quint32 i = 0; i < 109; ++i)
        Put32(header, i < fatSectors ? i : 0xFFFFFFFF);
    QByteArray fat;
    for (quint32 i = 0; i < fatSectors; ++i)
        Put32(fat, 0xFFFFFFFD);
    Put32(fat, 0xFFFFFFFE); // the directory
    // Entry n of the table names the sector that follows sector n. The stream starts at sector
    // fatSectors + 1, so its sector i points to fatSectors + 2 + i, and the last one ends the
    // chain. With one table sector, entry 2 holds 3, entry 3 holds 4 and so on.
    for (quint32 i = 0; i < streamSectors; ++i)
        Put32(fat, i + 1 < streamSectors ? fatSectors + 2 + i : 0xFFFFFFFE);
    // Unused entries are filled with FF bytes, which marks their sectors as free, up to the end of
    // the last table sector.
    fat += QByteArray(static_cast<qsizetype>(fatSectors) * 512 - fat.size(), '\xFF');
    // Makes a directory entry of 128 bytes. The name takes 64 of them, zeros included, and its
    // length is in bytes with the terminator: "Root Entry" gives 22. The name may have 31
    // characters at most, or the padding would be negative.
    const auto entry = [](const QString &name, int type, quint32 child, quint32 start,
                          quint32 size) {
        QByteArray e;
        for (const QChar c : name)
            Put16(e, c.unicode());
        e += QByteArray(64 - e.size(), '\0');
        Put16(e, static_cast<quint32>((name.size() + 1) * 2));
        e.append(static_cast<char>(type)).append('\1');
        Put32(e, 0xFFFFFFFF);
        Put32(e, 0xFFFFFFFF);
        Put32(e, child);
        e += QByteArray(36, '\0');
        Put32(e, start);
        Put32(e, size);
        Put32(e, 0);
        return e;
    };
    // The root names entry 1 as its child, and that is the workbook stream. The root's own stream
    // would hold the small streams; it is empty here. The size given for the workbook includes the
    // padding.
    QByteArray directory = entry(QStringLiteral("Root Entry"), 5, 1, 0xFFFFFFFE, 0) +
                           entry(QStringLiteral("Workbook"), 2, 0xFFFFFFFF, fatSectors + 1,
                                 static_cast<quint32>(stream.size()));
    directory += QByteArray(512 - directory.size(), '\0');
    // The order must match the sector numbers used above: the table from sector 0, then the
    // directory, then the stream.
    return header + fat + directory + stream;
}

QString WriteTemp(const QTemporaryDir &dir, const char *name, const QByteArray &bytes)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile file(path);
    // EXPECT and not ASSERT, because ASSERT can be used just in functions that return void. The
    // file is closed when it goes out of scope at the return, so the caller can read the path at
    // once; a second call with the same name replaces the file.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

TEST(XlsSheetReader, FormulaResultsDatesLongTextsAndTruthValues)
{
    const double serial2100 = QDate(1899, 12, 30).daysTo(QDate(2100, 3, 1));
    // Narrow up to the first cut, wide after it: the cell shows its first 256 characters.
    const QString longText = QString(8000, u'x') + QStringLiteral("长") + QString(12000, u'y');
    // The eight bytes after the cell head are a formula's result. When the last two are FF it is
    // not a number, and the first byte gives the kind: 0 a text, which comes in the record right
    // after the formula, 1 a truth value and 2 an error, with their value in the third byte. 0x2A
    // there is #N/A.
    QByteArray formulaText = Cell(1, 0, 0) + QByteArray("\x00\x00\x00\x00\x00\x00\xFF\xFF", 8) +
                             QByteArray(6, '\0');
    QByteArray formulaDate = Cell(1, 1, 1) + Double(44334) + QByteArray(6, '\0');
    QByteArray formulaTrue = Cell(3, 2, 0) + QByteArray("\x01\x00\x01\x00\x00\x00\xFF\xFF", 8) +
                             QByteArray(6, '\0');
    QByteArray formulaError = Cell(4, 2, 0) + QByteArray("\x02\x00\x2A\x00\x00\x00\xFF\xFF", 8) +
                              QByteArray(6, '\0');
    QByteArray rk; // 123456789 as an RK integer
    // An RK number keeps a value in the upper 30 bits. Bit 1 says that it is an integer, and bit
    // 0, clear here, would mean hundredths.
    Put32(rk, (123456789u << 2) | 2u);
    // The text record must directly follow its formula. C2 is half a second before midnight, which
    // rounds up to the next day: 2021-05-19, and at midnight no time is shown. "沪B2" stands in the
    // table behind the long text, so it comes out right just if the reader has followed the long
    // text through its CONTINUE records to the exact end.
    const QByteArray cells =
        Record(0x00FD, Cell(0, 0, 0) + QByteArray("\x00\x00\x00\x00", 4)) + // "plate"
        Record(0x0006, formulaText) + Record(0x0207, BiffString(QStringLiteral("京A12345"))) +
        Record(0x0006, formulaDate) +
        Record(0x0203, Cell(1, 2, 3) + Double(44334 + 86399.5 / 86400)) +
        Record(0x00FD, Cell(2, 0, 0) + QByteArray("\x01\x00\x00\x00", 4)) + // the long text
        Record(0x0203, Cell(2, 1, 1) + Double(serial2100)) +
        Record(0x0203, Cell(2, 2, 2) + Double(serial2100 + 0.5)) +
        Record(0x00FD, Cell(3, 0, 0) + QByteArray("\x02\x00\x00\x00", 4)) + // after it
        Record(0x0205, Cell(3, 1, 0) + QByteArray("\x01\x00", 2)) +
        Record(0x0006, formulaTrue) + Record(0x027E, Cell(4, 0, 0) + rk) +
        Record(0x0203, Cell(4, 1, 0) + Double(1234567890123456.0)) + Record(0x0006, formulaError);
    const QByteArray sst = Sst({QStringLiteral("plate"), longText, QStringLiteral("沪B2")},
                               {8000, 16000});
    QTemporaryDir dir;
    const QString path = WriteTemp(dir, "cases.xls", CompoundFile(XlsStream(sst, cells)));
    TSheetGrid grid;
    QString error;
    ASSERT_TRUE(TXlsSheetReader::Read(path, &grid, &error)) << error.toStdString();
    EXPECT_EQ(grid.firstRow, 1);
    // serial2100 is 73110. 2100 is no leap year, so a calendar that gave it a 29 February would be
    // a day off in these two cells.
    const std::vector<std::array<QString, 3>> expected = {
        {QStringLiteral("plate"), {}, {}},
        {QStringLiteral("京A12345"), QStringLiteral("2021-05-18"), QStringLiteral("2021-05-19")},
        {TSheetCellText::Cut(longText), QStringLiteral("2100-03-01"),
         QStringLiteral("2100-03-01 12:00:00")},
        {QStringLiteral("沪B2"), QStringLiteral("TRUE"), QStringLiteral("TRUE")},
        {QStringLiteral("123456789"), QStringLiteral("1234567890123456"), QStringLiteral("#N/A")},
    };
    EXPECT_EQ(grid.rows, expected);

    // The 1904 date system; a workbook under 4096 bytes lies in the small-stream area, which
    // this writer does not make: padded, it stays a regular stream.
    ASSERT_TRUE(TXlsSheetReader::Read(
        WriteTemp(dir, "1904.xls",
                  CompoundFile(XlsStream(Sst({}), Record(0x0203, Cell(0, 0, 1) + Double(0)),
                                         true))),
        &grid, &error))
        << error.toStdString();
    ASSERT_EQ(grid.rows.size(), 1u);
    EXPECT_EQ(grid.rows[0][0], QStringLiteral("1904-01-01"));
}

TEST(XlsSheetReader, ADamagedWorkbookIsRefusedNotFollowed)
{
    // The table holds one text and A1 asks for entry 5. The compound file around it is sound, so
    // this case gets past the checks of the file and must be refused when the cell is resolved.
    const QByteArray cells = Record(0x00FD, Cell(0, 0, 0) + QByteArray("\x05\x00\x00\x00", 4));
    const QByteArray good = CompoundFile(XlsStream(Sst({QStringLiteral("a")}), cells));
    // The allocation table: entry 0 (the table's own sector), entry 1 (the directory), the
    // stream from entry 2.
    QByteArray loop = good;
    // The table starts behind the 512-byte header and its entries have 4 bytes, so 512 + 8 is
    // entry 2. That it belongs to the stream's first sector holds as long as one table sector is
    // enough, which is so for this small stream.
    loop.replace(512 + 8, 4, QByteArray("\x02\x00\x00\x00", 4)); // its first sector to itself
    QByteArray beyond = good;
    // The entry now names sector 0x100000, which is 1,048,576 and far beyond a file of a few
    // kilobytes.
    beyond.replace(512 + 8, 4, QByteArray("\x00\x00\x10\x00", 4));
    struct Case
    {
        const char *what;
        QByteArray bytes;
        const char *error;
    };
    const Case cases[] = {
        {"a shared string the table lacks", good, "cell A1: refers to shared string 5"},
        {"a chain that loops", loop, "allocation table is damaged"},
        {"a chain that leaves the file", beyond, "allocation table is damaged"},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TSheetGrid grid;
        QString error;
        EXPECT_FALSE(TXlsSheetReader::Read(WriteTemp(dir, "bad.xls", c.bytes), &grid, &error));
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.error))) << error.toStdString();
    }
}

// A text file is read in pieces of 256 KiB: rows cut at every kind of place by the end of a
// piece (inside "\r\n", between the quotes of "", inside a quoted field, right after a
// separator, right after a closing quote, a quoted field longer than several pieces), in every
// encoding, read from the file give what the same bytes give read whole from memory: the same
// rows, the same encoding as the encoding rules give for the whole text, the same cause for a
// text that does not decode or holds binary data (and then no row at all).
TEST(CsvSheetReader, RowsCutByThePiecesOfAFileReadAsFromMemory)
{
    constexpr qsizetype kMiB = 1024 * 1024;
    QByteArray body = "车牌,起始,截止\n";
    int plate = 0;
    auto rowsUpTo = [&](qsizetype size) { // 500 plates, then filler rows ending at size
        // The plates in each stretch give the choice of encoding something to count. They take
        // 14,000 bytes, so size must lie well beyond the present end of the body.
        for (int i = 0; i < 500; ++i)
            body += "京A" + QByteArray::number(10000 + plate++) + ",2021-1-1,2030-1-1\n";
        while (body.size() < size - 8000)
            body += "x," + QByteArray(4000, 'y') + "\n";
        // The filler loop stops with between 3998 and 8000 bytes to go. This row fills them
        // exactly: the "x" and the line end take two, the y's the rest, so the body then ends at
        // size to the byte.
        body += "x" + QByteArray(size - body.size() - 2, 'y') + "\n";
    };
    // A piece of the file ends where | is (at each MiB).
    const QByteArray cuts[] = {
        "c1,a\r|\nnext,b\n",       "c2,\"a\"|\"b\",c\n",        "c3,\"quoted|field\",d\n",
        "c4,x,|y\n",               "c5,\"q\"|,z\n",             "c6,x\"|y\",z\n",
    };
    for (size_t i = 0; i < std::size(cuts); ++i) {
        const qsizetype at = cuts[i].indexOf('|');
        // The row starts as many bytes before the MiB mark as stand before the bar. "c1,a\r" has
        // 5, so the filler ends at 1 MiB - 5, the carriage return is the last byte of a piece and
        // the line feed the first of the next. This is exact for the plain UTF-8 bytes; a byte
        // order mark or another encoding moves the rows.
        rowsUpTo(static_cast<qsizetype>(i + 1) * kMiB - at);
        body += QByteArray(cuts[i]).remove(at, 1);
    }
    // 2.5 MiB in one quoted field, about ten pieces, with a line end inside. Just the field after
    // it is checked by value at the end, which shows that the closing quote was found.
    body += "long,\"" + QByteArray(kMiB * 5 / 2, 'q').replace(1000, 2, "\r\n") + "\",end\n";
    rowsUpTo(body.size() + kMiB);
    body += "last,row,"; // no line end; a separator at the very end
    const std::string gbk = TGbk::Utf8ToGbk(body.toStdString()).value();
    const QByteArray gbkBody(gbk.data(), static_cast<qsizetype>(gbk.size()));
    const QString text = QString::fromUtf8(body);
    QByteArray utf16("\xFF\xFE");
    utf16.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    QByteArray badGbk = gbkBody;
    // FF cannot begin a character in GBK. It is put at the start of a line beyond 3 MiB, long
    // after the first pieces were read, so the reader must look through the whole text before it
    // hands out a row.
    badGbk.insert(badGbk.indexOf('\n', 3 * kMiB) + 1, "\xFF");
    QByteArray unbalanced = body;
    unbalanced.insert(0, '"');
    struct Case
    {
        const char *what;
        QByteArray bytes;
        TCsvEncoding forced = TCsvEncoding::Auto;
    };
    const Case cases[] = {
        {"UTF-8", body},
        {"UTF-8 with BOM", "\xEF\xBB\xBF" + body},
        {"UTF-8 with one stray byte pair", QByteArray(body).insert(body.size() / 2, "\xB0\xA1")},
        {"GBK", gbkBody},
        {"GBK, forced", gbkBody, TCsvEncoding::Gbk},
        {"UTF-16 with BOM", utf16},
        {"GBK with a bad byte after 3 MiB", badGbk},
        {"GBK with a bad byte after 3 MiB, forced", badGbk, TCsvEncoding::Gbk},
        {"a NUL byte at the end", body + QByteArray(1, '\0')},
        {"a quote left open in the first line", unbalanced},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cut.csv"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(c.bytes), c.bytes.size());
        file.close();

        TSheetGrid expected;
        QString expectedError;
        const bool expectedOk = TCsvSheetReader::Read(c.bytes, &expected, &expectedError, c.forced);
        QByteArray utf8;
        QString chosen, toUtf8Error;
        // ToUtf8 decodes the whole text at once and so gives the encoding and the cause
        // independently of the reading in rows. The causes are compared just when decoding failed,
        // as a text that decodes can still be refused for another reason, such as binary data.
        const bool decoded =
            TCsvSheetReader::ToUtf8(c.bytes, &utf8, &toUtf8Error, c.forced, &chosen);
        if (expectedOk) {
            EXPECT_EQ(expected.encoding, chosen);
        } else if (!decoded) {
            EXPECT_EQ(expectedError, toUtf8Error);
        }

        std::vector<std::array<QString, 3>> rows;
        int firstRow = 0;
        QString encoding, error;
        const bool ok = TSheetReader::ReadRows(
            path,
            [&](int row, const std::array<QString, 3> &cells) {
                if (firstRow == 0)
                    firstRow = row;
                rows.resize(static_cast<size_t>(row - firstRow));
                rows.push_back(cells);
                return true;
            },
            &encoding, &error, c.forced);
        ASSERT_EQ(ok, expectedOk) << error.toStdString();
        if (!ok) {
            EXPECT_EQ(error, expectedError);
            // A caller that takes rows as they come has no way to undo them, so a text that fails
            // must not have given one.
            EXPECT_TRUE(rows.empty());
            continue;
        }
        EXPECT_EQ(encoding, expected.encoding);
        EXPECT_EQ(firstRow, expected.firstRow);
        ASSERT_EQ(rows.size(), expected.rows.size());
        EXPECT_TRUE(rows == expected.rows);
    }
    // What the cuts above are read as.
    TSheetGrid grid;
    QString error;
    ASSERT_TRUE(TCsvSheetReader::Read(body, &grid, &error)) << error.toStdString();
    // Finds a row by its first column, and gives three empty strings if there is none, so that a
    // lost row shows as a difference in the comparison.
    auto row = [&](const char *first) {
        for (const auto &r : grid.rows)
            if (r[0] == QString::fromUtf8(first))
                return r;
        return std::array<QString, 3>{};
    };
    // In c2 the doubled quote was split between two pieces and must still give one quote, not the
    // end of the field. In c6 the quotes begin in the middle of a field and stay as they are.
    EXPECT_EQ(row("c1"), Rows({{"c1", "a", ""}})[0]);
    EXPECT_EQ(row("next"), Rows({{"next", "b", ""}})[0]);
    EXPECT_EQ(row("c2"), Rows({{"c2", "a\"b", "c"}})[0]);
    EXPECT_EQ(row("c3"), Rows({{"c3", "quotedfield", "d"}})[0]);
    EXPECT_EQ(row("c4"), Rows({{"c4", "x", "y"}})[0]);
    EXPECT_EQ(row("c5"), Rows({{"c5", "q", "z"}})[0]);
    EXPECT_EQ(row("c6"), Rows({{"c6", "x\"y\"", "z"}})[0]);
    EXPECT_EQ(row("long")[2], QStringLiteral("end"));
    EXPECT_EQ(row("last"), Rows({{"last", "row", ""}})[0]);
}

// Every text read in pieces of 1 to 8 and 64 bytes, whatever the encoding (forced or not), is
// read as the same bytes whole: the same rows, encoding and cause, no row before a cause.
TEST(CsvSheetReader, TextInPiecesOfAFewBytesReadsAsWhole)
{
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    const QString unicode = QStringLiteral("车牌,起始\r\n京A1,\"2021-1-1\r\n") + emoji +
                            QStringLiteral("\"\n粤B2,") + emoji + QStringLiteral(",x\n");
    QByteArray utf16le("\xFF\xFE"), utf16be("\xFE\xFF");
    // Writes both byte orders by hand, so the result does not depend on the machine. The emoji is
    // two UTF-16 units, four bytes, so pieces of 1 to 3 bytes cut through it, as they do through
    // its four bytes in UTF-8.
    for (const QChar c : unicode) {
        const char lo = static_cast<char>(c.unicode() & 0xFF), hi = static_cast<char>(c.unicode() >> 8);
        utf16le.append(lo).append(hi);
        utf16be.append(hi).append(lo);
    }
    // 94 39 FC 36 is one character of four bytes, the longer form that GB18030 adds. Two of its
    // bytes are ASCII digits by value, so a reader that loses its place at the end of a piece
    // would take them for text.
    const QByteArray gbkPlates = "\xB3\xB5\xC5\xC6\n\xBE\xA9\x41\x31\x32\x33\x34\x35,\x94\x39\xFC\x36\r\n"
                                 "\xBB\xA6\x42\x32,\"a\"\"b\"\n";
    // The separators differ (comma, semicolon, tab), and so do the endings: no line end, a lone
    // carriage return, an open quote, half a UTF-16 character. Texts with a NUL byte need their
    // length given, as a literal would otherwise end there; the 12 takes in the NUL and leaves out
    // the line feed behind it.
    const QByteArray texts[] = {
        "plate,start,end\r\n京A1,\"2021-1-1\",\"a\"\"b\"\r\n\r\n沪B2;x\n\"q\nr\",s,\n,,\nlast,",
        "\"plate;start\n京A1;2021-1-1\n沪B2;\"\"x\"\"\n",
        "a\tb\tc\r\nd\t\"e\r\n\"\"\"\tf\r",
        "\xEF\xBB\xBF车牌,起始\n粤B12345,2021-1-1\n\n\n",
        "\xEF\xBB\xBF\xFF\xFE\xFD,x\n\xFF\xFF,y\n",
        utf16le,
        utf16be,
        utf16le + QByteArray("\x00\xD8", 2), // half a character at the end
        gbkPlates,
        gbkPlates + "\xFF\n",
        "p\n京A1\n沪B\xB0\xA1,2021\n",
        QByteArray("京A1,2021\n\0\n", 12),
        "",
        "\r\n\r\n",
        "\"",
        "x,\"",
        "x,\"\"",
        "h\n" + QByteArray(4000, '\n') + "late,row\n",
    };
    for (const QByteArray &text : texts)
        for (const TCsvEncoding encoding : {TCsvEncoding::Auto, TCsvEncoding::Utf8, TCsvEncoding::Gbk})
            for (const qsizetype piece : {1, 2, 3, 4, 5, 6, 7, 8, 64}) {
                // The text's index comes from its address within the array, which works because
                // the loop variable is a reference.
                SCOPED_TRACE(testing::Message() << "text " << (&text - texts) << ", encoding "
                                                << static_cast<int>(encoding) << ", pieces of "
                                                << piece);
                TSheetGrid expected;
                QString expectedError;
                const bool expectedOk = TCsvSheetReader::Read(text, &expected, &expectedError, encoding);
                std::vector<std::array<QString, 3>> rows;
                int firstRow = 0;
                QString chosen, error;
                // Hands out the same bytes in pieces of the given size, so no file is needed and
                // the ends of the pieces can fall between any two bytes.
                TCsvBytesInput input(text, piece);
                const bool ok = TCsvSheetReader::ReadRows(
                    input,
                    [&](int row, const std::array<QString, 3> &cells) {
                        if (firstRow == 0)
                            firstRow = row;
                        rows.resize(static_cast<size_t>(row - firstRow));
                        rows.push_back(cells);
                        return true;
                    },
                    &error, encoding, &chosen);
                ASSERT_EQ(ok, expectedOk) << error.toStdString();
                if (!ok) {
                    EXPECT_EQ(error, expectedError);
                    EXPECT_TRUE(rows.empty());
                    continue;
                }
                EXPECT_EQ(chosen, expected.encoding);
                EXPECT_EQ(firstRow, expected.firstRow);
                EXPECT_TRUE(rows == expected.rows);
            }
}

// Another program saves the list again, or a copy of it is still being written, while it is
// read: the read ends with a cause, never with a crash nor with a list cut short or mixed from
// two versions of the file. The change comes as the first row of the list is taken.
TEST(CsvSheetReader, AFileThatChangesWhileItIsReadEndsTheReadWithACause)
{
    QByteArray text = "plate,start,end\n";
    for (int i = 0; text.size() < 6 * 1024 * 1024; ++i)
        text += "京A" + QByteArray::number(100000 + i) + ",2021-1-1,2030-1-1\n";
    // Both replaced strings have four bytes in UTF-8, so the length stays the same and a change
    // cannot be found by comparing sizes. The different prefix lets the test see whether a row
    // came from the new version.
    const QByteArray other = QByteArray(text).replace("京A", "沪B");
    struct Case
    {
        const char *what;
        std::function<void(const QString &path)> change;
    };
    const Case cases[] = {
        {"cut to 100 bytes", [](const QString &path) { QFile::resize(path, 100); }},
        {"emptied", [](const QString &path) { QFile::resize(path, 0); }},
        {"cut by half", [&](const QString &path) { QFile::resize(path, text.size() / 2); }},
        {"saved again, as long as before",
         [&](const QString &path) {
             // The file object ends with the function and is closed there, so the new contents are
             // written out before the reader goes on.
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
             ASSERT_EQ(file.write(other), other.size());
         }},
        {"written over in place",
         [&](const QString &path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             ASSERT_EQ(file.write(other), other.size());
         }},
        {"grown by more rows",
         [](const QString &path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::Append));
             ASSERT_GT(file.write("粤B1,2021-1-1,2030-1-1\n"), 0);
         }},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plates.csv"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(text), text.size());
        // An hour old, so that a change shows in the time of the last change too.
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                     QFileDevice::FileModificationTime));
        file.close();
        int taken = 0;
        bool mixed = false;
        QString encoding, error;
        const bool ok = TSheetReader::ReadRows(
            path,
            [&](int row, const std::array<QString, 3> &cells) {
                // The first row taken is the heading, so the change comes with the second. Of the
                // 6 MiB most is still unread then.
                if (++taken == 2)
                    c.change(path);
                // 沪B marks rows of the version saved over the list, 粤B the row added by the last
                // case. Rows taken before the change was noticed are allowed as long as they are
                // of the old version.
                mixed = mixed || cells[0].startsWith(QStringLiteral("沪B")) ||
                        cells[0].startsWith(QStringLiteral("粤B"));
                return row > 0;
            },
            &encoding, &error);
        EXPECT_FALSE(ok) << taken << " rows taken";
        // The cause is the same however the file changed, so a shorter file is not taken for a
        // normal end, nor new bytes for damaged text.
        EXPECT_EQ(error, QStringLiteral("the file changed while it was read"));
        EXPECT_FALSE(mixed);
        EXPECT_EQ(TSheetCause::Local(error), QStringLiteral("读取时文件被改动"));
    }
}

// Without a BOM the decoding under which more rows hold a valid plate wins; the reader says
// which it took, and the caller may force one.
TEST(CsvSheetReader, EncodingIsChosenByValidPlates)
{
    struct Case
    {
        const char *what;
        QByteArray bytes;
        TCsvEncoding forced;
        const char *encoding;
        QString plate; // column A of the second row
    };
    // In the first case 京A12345 is a valid plate when read as UTF-8, which outweighs the damaged
    // pair in the next row. ASCII reads the same either way and is reported as UTF-8. With a
    // forced encoding nothing is weighed: 京 is E4 BA AC in UTF-8, and GBK takes the first two
    // bytes as 浜.
    const Case cases[] = {
        {"short UTF-8 with one damaged byte pair",
         "plate,start,end\n京A12345,2021-1-1,2030-1-1\n沪B\xB0\xA1,2021-1-1,2030-1-1\n",
         TCsvEncoding::Auto, "UTF-8", QStringLiteral("京A12345")},
        {"GBK", "plate,start,end\n\xBE\xA9\x41\x31\x32\x33\x34\x35,2021-1-1,2030-1-1\n"
                "\xBB\xA6\x42\x32,2021-1-1,2030-1-1\n",
         TCsvEncoding::Auto, "GBK", QStringLiteral("京A12345")},
        {"UTF-8 with BOM", "\xEF\xBB\xBFplate\n粤B12345,2021-1-1\n", TCsvEncoding::Auto, "UTF-8",
         QStringLiteral("粤B12345")},
        {"UTF-16 with BOM", QByteArray("\xFF\xFEp\0\n\0\xAC\x4E\x41\0\x31\0\n\0", 14),
         TCsvEncoding::Auto, "UTF-16", QStringLiteral("京A1")},
        {"ASCII", "plate\nWJ12345\n", TCsvEncoding::Auto, "UTF-8", QStringLiteral("WJ12345")},
        {"GBK forced to UTF-8", "p\n\xBE\xA9\x41\x31\n", TCsvEncoding::Utf8, "UTF-8",
         QStringLiteral("\uFFFD")},
        {"UTF-8 forced to GBK", "p\n京A1\n", TCsvEncoding::Gbk, "GBK", QStringLiteral("浜")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TSheetGrid grid;
        QString error;
        ASSERT_TRUE(TCsvSheetReader::Read(c.bytes, &grid, &error, c.forced)) << error.toStdString();
        EXPECT_EQ(grid.encoding, QString::fromUtf8(c.encoding));
        ASSERT_GE(grid.rows.size(), 2u);
        // Just the beginning is compared, as a wrong decoding leaves further characters behind the
        // first one.
        EXPECT_TRUE(grid.rows[1][0].startsWith(c.plate)) << grid.rows[1][0].toStdString();
    }
}

} // namespace
