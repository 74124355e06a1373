/*
 * Checks how a white list sheet becomes the data that boards and cameras are given. A file or a
 * hand-built TSheetGrid is walked row by row into a TWhiteListImportResult: the rows as listed,
 * the download lines for boards, the entries for cameras, and the problems and duplicates with
 * their sheet row numbers. LimitToBoard may then narrow the download lines without touching the
 * entries. The card rules, the date parser and the CSV reader beneath the import are also tested
 * on their own. Tests that call Build pass the current time in, so most can fix it and check
 * capped end dates exactly.
 */
#include "tools/whitelist/TWhiteListImport.h"

#include "infra/TCardRules.h"
#include "infra/TDateText.h"
#include "support/TestEnv.h"
#include "sheets/TCsvSheetReader.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString Fixture(const char *name)
{
    return QString::fromStdString(kqtest::Fixture(std::string("whitelist/") + name));
}

// Rows of a sheet written as UTF-8 literals.
std::vector<std::array<QString, 3>> Rows(std::initializer_list<std::array<const char *, 3>> rows)
{
    std::vector<std::array<QString, 3>> out;
    for (const auto &r : rows)
        out.push_back({QString::fromUtf8(r[0]), QString::fromUtf8(r[1]), QString::fromUtf8(r[2])});
    return out;
}

// Local time, with midnight when no time is given, which is also what the import makes of a date
// without a time.
QDateTime Dt(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0)
{
    return QDateTime(QDate(y, m, d), QTime(hh, mm, ss));
}

// The same white list saved by a spreadsheet program in every format the import takes.
class WhiteListFormats : public testing::TestWithParam<const char *>
{
};

TEST_P(WhiteListFormats, ReadsRowsUntilTheFirstEmptyPlate)
{
    TWhiteListImport import;
    ASSERT_TRUE(import.Import(Fixture(GetParam()))) << import.Error().toStdString();
    const TWhiteListImportResult &r = import.Result();

    // Rows 2 to 9; row 10 has no plate and ends the walk, so row 11 is never read.
    ASSERT_EQ(r.rows.size(), 8);
    EXPECT_EQ(r.rows.first().row, 2);
    EXPECT_EQ(r.rows.last().row, 9);
    // The count covers the listed rows, including the two that cannot be downloaded, so it is 8
    // and not 6.
    EXPECT_EQ(r.CountText(), QStringLiteral(" 共 8 个"));
    for (const TWhiteListRow &row : r.rows)
        EXPECT_NE(row.plate, QStringLiteral("豫H33333"));

    // Real date cells show as yyyy-MM-dd; typed texts stay as typed.
    EXPECT_EQ(r.downloadLines.value(0).Text(), QStringLiteral("粤B12345--2021-05-18--2030-12-31"));
    EXPECT_TRUE(r.downloadLines.value(1).Text().endsWith(QStringLiteral("--2021/5/18--2031/5/18")));
    EXPECT_EQ(r.downloadLines.value(2).Text(),
              QStringLiteral("沪C77777--2021.5.18--2031.5.18 23:59:59"));
    EXPECT_EQ(r.downloadLines.value(3).Text(),
              QStringLiteral("苏E00001--2021-05-18 08:30--2031-05-18 12:00:00"));
    EXPECT_EQ(r.downloadLines.value(5).Text(), QStringLiteral("123456--2022-01-01--2023-01-01"));
    ASSERT_EQ(r.downloadLines.size(), 6);

    // Entries and download lines come from the same usable rows in the same order, so an index
    // means the same row in both.
    ASSERT_EQ(r.EntryCount(), 6);
    EXPECT_EQ(r.Entries()[0].plate, QStringLiteral("粤B12345"));
    EXPECT_EQ(r.Entries()[0].startDate, Dt(2021, 5, 18));
    EXPECT_EQ(r.Entries()[0].endDate, Dt(2030, 12, 31));
    EXPECT_EQ(r.Entries()[1].plate, QStringLiteral("京A12345")); // blanks removed
    EXPECT_EQ(r.Entries()[2].endDate, Dt(2031, 5, 18, 23, 59, 59));
    EXPECT_EQ(r.Entries()[3].startDate, Dt(2021, 5, 18, 8, 30));
    // 2060 lies more than 20 years ahead: the entry ends 15 years from now, the line keeps it.
    EXPECT_EQ(r.Entries()[4].plate, QStringLiteral("鲁G22222"));
    // Import takes no time argument here, so the expected year is worked out from today's date and
    // only the year is compared. In 2026 the entry would end in 2041.
    EXPECT_EQ(r.Entries()[4].endDate.date().year(), QDate::currentDate().year() + 15);
    EXPECT_TRUE(r.downloadLines.value(4).Text().endsWith(QStringLiteral("--2060-06-01")));

    // Rows whose dates do not convert are listed, counted and reported, not downloaded.
    ASSERT_EQ(r.problems.size(), 2);
    EXPECT_EQ(r.problems[0].row, 6);
    EXPECT_EQ(r.problems[0].reason, QStringLiteral("start date \"2021-13-01\" is not a date"));
    EXPECT_EQ(r.problems[1].row, 9);
    // Both dates of a row are checked even when the first is bad, and the causes are joined with a
    // semicolon, start before end.
    EXPECT_EQ(r.problems[1].reason,
              QStringLiteral("start date \"tomorrow\" is not a date; end date is empty"));
    // the window's texts
    EXPECT_EQ(r.problems[0].text, QStringLiteral("开始日期 \"2021-13-01\" 不是日期"));
    EXPECT_EQ(r.problems[1].text, QStringLiteral("开始日期 \"tomorrow\" 不是日期; 结束日期为空"));
    // Index 4 is sheet row 6. An unusable row stays in the list so that the user can still see it.
    EXPECT_FALSE(r.rows[4].usable);
    EXPECT_EQ(r.rows[4].plate, QStringLiteral("浙F11111"));
}

// Build judges the dates only, so it reports one problem and leaves five lines. LimitToBoard then
// applies the card rules to those lines and takes out three more.
TEST(TWhiteListImport, PlatesABoardCannotStoreAreListedAsNotDownloadedForABoard)
{
    TSheetGrid grid;
    // With the header in row 1 the first plate is in row 2, and the row numbers expected below
    // count from there.
    grid.firstRow = 1;
    auto add = [&grid](const char *plate, const char *start, const char *end) {
        grid.rows.push_back({QString::fromUtf8(plate), QString::fromUtf8(start),
                             QString::fromUtf8(end)});
    };
    add("车牌", "起始", "截止");
    add("粤B12345", "2021-01-01", "2030-12-31");
    add("新AB1234567890", "2021-01-01", "2030-12-31"); // 15 GBK bytes
    add("京A1", "bad", "2030-12-31");
    add("00B123", "2021-01-01", "2030-12-31");
    add("粤Bü0012", "2021-01-01", "2030-12-31");
    add("京A 12345", "2021-01-01", "2030-12-31"); // blanks are dropped: 8 bytes
    TWhiteListImportResult r = TWhiteListImport::Build(grid, QDateTime::currentDateTime());
    ASSERT_EQ(r.downloadLines.size(), 5);
    ASSERT_EQ(r.problems.size(), 1);
    // Changes the result in place, so every size checked above this call is stale after it.
    TWhiteListImport::LimitToBoard(&r);

    // The new problems must be sorted in by row: row 4 was already reported by Build, yet it has
    // to come after row 3, which only LimitToBoard finds.
    struct
    {
        int row;
        const char *text;
    } expected[] = {{3, "车牌 \"新AB1234567890\" 超过10个字节, 显示屏无法存储"},
                    {4, "开始日期 \"bad\" 不是日期"},
                    {5, "车牌 \"00B123\" 以00开头, 显示屏无法存储"},
                    {6, "车牌 \"粤Bü0012\" 含有显示屏无法存储的字符"}};
    ASSERT_EQ(r.problems.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(r.problems[static_cast<qsizetype>(i)].row, expected[i].row);
        EXPECT_EQ(r.problems[static_cast<qsizetype>(i)].text, QString::fromUtf8(expected[i].text));
        EXPECT_FALSE(r.problems[static_cast<qsizetype>(i)].reason.isEmpty());
    }
    ASSERT_EQ(r.downloadLines.size(), 2);
    EXPECT_EQ(r.downloadLines[0].plate, QStringLiteral("粤B12345"));
    // The line keeps the blank as typed; it is dropped only when the card is made.
    EXPECT_EQ(r.downloadLines[1].plate, QStringLiteral("京A 12345"));
    // LimitToBoard also clears the usable mark of the rows it rejects. Index 1 is row 3, the plate
    // that is too long, and index 5 is row 7, the one with the blank.
    EXPECT_FALSE(r.rows[1].usable);
    EXPECT_TRUE(r.rows[5].usable);
    // cameras keep every row whose dates convert
    EXPECT_EQ(r.EntryCount(), 5);
}

// Each file runs through the whole test above, so a fixture for a further format must hold the
// same rows, down to the empty plate in row 10 and the plate after it in row 11.
INSTANTIATE_TEST_SUITE_P(Fixtures, WhiteListFormats,
                         testing::Values("plates.xlsx", "plates.ods", "plates.xls",
                                         "plates_utf8_bom.csv", "plates_gbk_semicolon.csv",
                                         // empty shared strings as C9 and the plate of row 10
                                         "plates_empty_string.xlsx"));

// A sheet without plates is a successful import with nothing in it, not an error.
TEST(WhiteListImport, HeaderOnlyGivesAnEmptyList)
{
    for (const char *name : {"header_only.xlsx", "header_only.ods", "header_only.xls"}) {
        TWhiteListImport import;
        ASSERT_TRUE(import.Import(Fixture(name))) << name << ": " << import.Error().toStdString();
        EXPECT_TRUE(import.Result().rows.isEmpty()) << name;
        EXPECT_TRUE(import.Result().downloadLines.isEmpty()) << name;
        EXPECT_EQ(import.Result().CountText(), QStringLiteral(" 共 0 个")) << name;
    }
}

// Tabs separate the fields here, while a comma, a tab or a line end inside a quoted field belongs
// to its text.
TEST(WhiteListImport, QuotedTabSeparatedFields)
{
    TWhiteListImport import;
    ASSERT_TRUE(import.Import(Fixture("quoted_tab.csv"))) << import.Error().toStdString();
    const TWhiteListImportResult &r = import.Result();
    ASSERT_EQ(r.rows.size(), 3);
    // The quotes at both ends are part of the plate itself; those that only enclose a field are
    // removed by the reader.
    EXPECT_EQ(r.rows[1].plate, QStringLiteral("\"粤B,Tab\tQ\""));
    EXPECT_EQ(r.rows[1].start, QStringLiteral("2021/5/18"));
    EXPECT_EQ(r.rows[2].plate, QStringLiteral("京A\n12345"));
    // The line break counts as a blank, so the listed row keeps it and the entry loses it. No row
    // has a problem, so index 2 is the same row in both lists.
    EXPECT_EQ(r.Entries().value(2).plate, QStringLiteral("京A12345"));
    EXPECT_TRUE(r.problems.isEmpty());
}

// A failed import must leave the result of the last good one in place, so that a wrong choice of
// file does not empty the list on screen.
TEST(WhiteListImport, UnreadableFileKeepsThePreviousImport)
{
    TWhiteListImport import;
    ASSERT_TRUE(import.Import(Fixture("plates.xlsx")));
    const QString missing = Fixture("no_such_file.xlsx");
    for (const QString &path : {Fixture("corrupt.xlsx"), Fixture("corrupt.xls"), missing}) {
        EXPECT_FALSE(import.Import(path));
        EXPECT_TRUE(import.Error().contains(path)) << import.Error().toStdString();
        EXPECT_TRUE(import.Error().startsWith(QStringLiteral("Cannot read")))
            << import.Error().toStdString();
        // The words "Cannot read" take 11 characters, so more than 20 beyond the path can only be
        // reached when a cause follows.
        EXPECT_GT(import.Error().size(), path.size() + 20)
            << "names no cause: " << import.Error().toStdString();
        // These are the counts of plates.xlsx, checked after each failure because the same import
        // object goes on to the next file.
        EXPECT_EQ(import.Result().rows.size(), 8);
        EXPECT_EQ(import.Result().downloadLines.size(), 6);
    }
}

TEST(WhiteListImport, BinaryOrUnknownFilesAreRefused)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString bin = dir.filePath(QStringLiteral("list.csv"));
    const QString odd = dir.filePath(QStringLiteral("list.pdf"));
    {
        // The files live in a block of their own so that they are closed, and their bytes written
        // out, before the import opens them.
        QFile f(bin);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The length is given because the data holds a zero byte; without it the array would end
        // after "plate". The name ends in .csv, so it is the content that has to give the file
        // away.
        f.write(QByteArray("plate\0\x01\x02", 8));
        QFile g(odd);
        ASSERT_TRUE(g.open(QIODevice::WriteOnly));
        g.write("%PDF-1.4");
    }
    TWhiteListImport import;
    EXPECT_FALSE(import.Import(bin));
    EXPECT_TRUE(import.Error().contains(QStringLiteral("binary"))) << import.Error().toStdString();
    // This file is refused for its type, with a different error from the one for binary content.
    EXPECT_FALSE(import.Import(odd));
    EXPECT_TRUE(import.Error().contains(QStringLiteral("unsupported")))
        << import.Error().toStdString();
}

// Rows 1 and 2 are empty and row 3 has separators only, so none of them counts as used. The header
// is found in row 4 and the plate keeps its sheet row 5, although it is the first row listed. The
// two kinds of line end may be mixed.
TEST(WhiteListImport, FirstUsedRowIsTheHeaderAndRowsKeepSheetNumbers)
{
    TSheetGrid grid;
    QString error;
    ASSERT_TRUE(TCsvSheetReader::Read(
        QByteArray("\n\n;;\nplate;from;to\r\nA1;2021-1-2;2022-1-2\r\n"), &grid, &error));
    EXPECT_EQ(grid.firstRow, 4);
    const TWhiteListImportResult r = TWhiteListImport::Build(grid, Dt(2026, 6, 1));
    ASSERT_EQ(r.rows.size(), 1);
    EXPECT_EQ(r.rows[0].row, 5);
    EXPECT_EQ(r.downloadLines.value(0).Text(), QStringLiteral("A1--2021-1-2--2022-1-2"));
}

TEST(WhiteListImport, EndDatesMoreThanTwentyYearsAheadBecomeNowPlusFifteenYears)
{
    // The limit goes by calendar year: 2046 is 2026 + 20 and is kept even in December, more than
    // 20 years after this day, while 2047 is capped. The capped end is 2041-06-01 10:00, time of
    // day included.
    const QDateTime now = Dt(2026, 6, 1, 10, 0, 0);
    TSheetGrid grid;
    grid.firstRow = 1;
    grid.rows = {
        {QStringLiteral("plate"), QStringLiteral("from"), QStringLiteral("to")},
        {QStringLiteral("A20"), QStringLiteral("2021-01-01"), QStringLiteral("2046-12-31")},
        {QStringLiteral("A21"), QStringLiteral("2021-01-01"), QStringLiteral("2047-01-01")}};
    const TWhiteListImportResult r = TWhiteListImport::Build(grid, now);
    ASSERT_EQ(r.EntryCount(), 2);
    EXPECT_EQ(r.Entries()[0].endDate, Dt(2046, 12, 31));
    EXPECT_EQ(r.Entries()[1].endDate, now.addYears(15));
    // Only the entry is capped; the download line keeps both the text and the converted date of
    // the sheet.
    EXPECT_EQ(r.downloadLines[1].Text(), QStringLiteral("A21--2021-01-01--2047-01-01"));
    // The board gets the dates as written, read once by the import.
    EXPECT_EQ(r.downloadLines[1].start, Dt(2021, 1, 1));
    EXPECT_EQ(r.downloadLines[1].end, Dt(2047, 1, 1));
}

// The two ends of the range are treated differently. An end date past 2099 is accepted and capped
// in the entry, but a start date past 2099 makes the row unusable, as does either date before
// 2000.
TEST(WhiteListImport, DatesTheCardFieldCannotHoldMakeTheRowUnusable)
{
    // A card's date field holds the years 2000 to 2099; an end date far ahead is capped.
    const QDateTime now = Dt(2026, 6, 1, 10, 0, 0);
    TSheetGrid grid;
    grid.firstRow = 1;
    // A4 and A8 mark the upper edge for a start date: 2100-01-01 is refused and 2099-12-31 is
    // taken. A7 has a fault in both columns.
    grid.rows = Rows({{"plate", "from", "to"},
                 {"A1", "2021-01-01", "2030-01-01"},
                 {"A2", "1999-12-31", "2030-01-01"},
                 {"A3", "2256-01-01", "2030-01-01"},
                 {"A4", "2100-01-01", "2030-01-01"},
                 {"A5", "2021-01-01", "1999-01-01"},
                 {"A6", "2021-01-01", "2300-01-01"},
                 {"A7", "1000-01-01", "x"},
                 {"A8", "2099-12-31", "2099-12-31"}});
    const TWhiteListImportResult r = TWhiteListImport::Build(grid, now);
    ASSERT_EQ(r.rows.size(), 8);
    QStringList lines;
    for (const TPlateLine &line : r.downloadLines)
        lines << line.Text();
    EXPECT_EQ(lines, (QStringList{QStringLiteral("A1--2021-01-01--2030-01-01"),
                                  QStringLiteral("A6--2021-01-01--2300-01-01"),
                                  QStringLiteral("A8--2099-12-31--2099-12-31")}));
    ASSERT_EQ(r.EntryCount(), 3);
    // Index 1 is A6, whose end in 2300 becomes 2041 in the entry while its line above still says
    // 2300.
    EXPECT_EQ(r.Entries()[1].endDate, now.addYears(15));
    // Sheet rows, with A1 in row 2. Rows 2, 7 and 9 are absent because A1, A6 and A8 are usable.
    const QList<std::pair<int, const char *>> expected = {
        {3, "start date \"1999-12-31\" lies outside the years 2000 to 2099"},
        {4, "start date \"2256-01-01\" lies outside the years 2000 to 2099"},
        {5, "start date \"2100-01-01\" lies outside the years 2000 to 2099"},
        {6, "end date \"1999-01-01\" lies outside the years 2000 to 2099"},
        {8, "start date \"1000-01-01\" lies outside the years 2000 to 2099; end date \"x\" is "
            "not a date"}};
    ASSERT_EQ(r.problems.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(r.problems[i].row, expected[i].first);
        EXPECT_EQ(r.problems[i].reason, QString::fromUtf8(expected[i].second));
    }
}

// A plate is upper-cased and freed of blanks before it is judged, so a character that GBK holds
// only in lower case is refused, and a blank does not count towards the 10 bytes.
TEST(CardRules, PlatesAreCheckedInTheFormTheyAreSent)
{
    struct Case
    {
        const char *plate;
        // The English cause that PlateProblem puts in brackets at the end of its text.
        const char *problem; // empty: the board takes it
    };
    const Case cases[] = {
        {"京A12345", ""},
        {"京a 12345", ""}, // sent as 京A12345
        {"粤Bü1", "not GBK once upper-cased"}, // GBK has ü, not Ü
        {"粤Bǎ1", "not GBK once upper-cased"},
        {"00A123", "begins with 00"},
        {"京A123456789", "more than 10 bytes"},
        {"粤B😀", "not GBK once upper-cased"},
    };
    for (const Case &c : cases) {
        const QString problem = TCardRules::PlateProblem(QString::fromUtf8(c.plate));
        // CardBytes and PlateProblem have to agree on each plate: there are bytes to send exactly
        // when there is no problem to report.
        EXPECT_EQ(TCardRules::CardBytes(QString::fromUtf8(c.plate)).has_value(), problem.isEmpty())
            << c.plate;
        if (*c.problem == '\0')
            EXPECT_TRUE(problem.isEmpty()) << c.plate << ": " << problem.toStdString();
        else
            EXPECT_TRUE(problem.endsWith(QStringLiteral("(") + QString::fromUtf8(c.problem) +
                                         QStringLiteral(")")))
                << c.plate << ": " << problem.toStdString();
    }
    // CardNumber only normalises. It returns Ü here, although no card can carry that letter;
    // refusing it is left to PlateProblem and CardBytes.
    EXPECT_EQ(TCardRules::CardNumber(QStringLiteral(" 京a 1ü ")), QStringLiteral("京A1Ü"));
    // The bytes a card carries: GBK of the plate as sent.
    EXPECT_EQ(TCardRules::CardBytes(QStringLiteral("京a 12345")),
              std::optional<std::string>("\xBE\xA9" "A12345"));
}

// Start dates are written as yyyy-MM-dd and end dates as yyyy/M/d, so no date text occurs twice in
// the sheet and each of the 6000 has to be converted for itself.
TEST(WhiteListImport, ManyDistinctDates)
{
    TSheetGrid grid;
    grid.firstRow = 1;
    grid.rows.push_back({QStringLiteral("plate"), QStringLiteral("from"), QStringLiteral("to")});
    const QDate first(2021, 1, 1);
    for (int i = 0; i < 3000; ++i)
        grid.rows.push_back({QStringLiteral("A%1").arg(i), first.addDays(i).toString(Qt::ISODate),
                             first.addDays(i + 400).toString(QStringLiteral("yyyy/M/d"))});
    // The latest end date falls in 2030, only four years after this time, so no entry is capped
    // and the dates can be compared as written.
    const TWhiteListImportResult r = TWhiteListImport::Build(grid, Dt(2026, 6, 1));
    ASSERT_EQ(r.EntryCount(), 3000);
    EXPECT_TRUE(r.problems.isEmpty());
    // Every seventh row is compared, which still covers all months and weekdays at a fraction of
    // the checks.
    for (int i = 0; i < 3000; i += 7) {
        EXPECT_EQ(r.Entries()[i].startDate.date(), first.addDays(i));
        EXPECT_EQ(r.Entries()[i].endDate.date(), first.addDays(i + 400));
    }
}

// The year needs four digits, month and day may have one, and both separators must be the same.
// Nothing may follow the date but a valid time, so even a trailing blank is refused.
TEST(DateText, AcceptsTheDateFormsOfAWhiteList)
{
    struct Case
    {
        const char *text;
        QDateTime expected; // invalid: not a date
    };
    // 2024-02-29 and 2021-02-29 differ only in the leap year, so the day is checked against the
    // calendar and not just against 29. A fraction of .5 seconds means 500 ms.
    const Case cases[] = {
        {"2021-05-18", Dt(2021, 5, 18)},
        {"2021/5/18", Dt(2021, 5, 18)},
        {"2021.5.18", Dt(2021, 5, 18)},
        {"2021-05-18 08:30", Dt(2021, 5, 18, 8, 30)},
        {"2021/5/18 8:30:15", Dt(2021, 5, 18, 8, 30, 15)},
        {"2021-05-18T23:59:59.5", QDateTime(QDate(2021, 5, 18), QTime(23, 59, 59, 500))},
        {"2024-02-29", Dt(2024, 2, 29)},
        {"2021-02-29", {}},
        {"2021-13-01", {}},
        {"2021-5", {}},
        {"2021-05/18", {}},
        {"21-05-18", {}},
        {"2021-05-18 25:00", {}},
        {"2021-05-18x", {}},
        {"2021-05-18 ", {}},
        {"", {}},
        {"明天", {}},
    };
    for (const Case &c : cases) {
        QDateTime out;
        const bool ok = TDateText::ToDateTime(QString::fromUtf8(c.text), &out);
        EXPECT_EQ(ok, c.expected.isValid()) << c.text;
        // The output is compared only after a success; what it holds after a refusal is left open.
        if (ok) {
            EXPECT_EQ(out, c.expected) << c.text;
        }
    }
}

// Each case has a header and one row of two fields. The reader is told neither the encoding nor
// the separator and has to find both in the bytes.
TEST(CsvSheetReader, EncodingsAndSeparators)
{
    struct Case
    {
        QByteArray bytes;
        QString a, b;
    };
    // The GBK literal is split because B would extend the hex escape before it. In the second case
    // the semicolon separates, so the comma in "x,y" is text. The UTF-16 case passes its length of
    // 12, a two-byte mark and five characters, because every second byte is zero.
    const Case cases[] = {
        {QByteArray("h\n\xD4\xC1"
                    "B1,2021-1-1\n"),
         QStringLiteral("粤B1"), QStringLiteral("2021-1-1")}, // GBK
        {QByteArray("\xEF\xBB\xBFh;g\n粤B1;x,y\n"), QStringLiteral("粤B1"), QStringLiteral("x,y")},
        {QByteArray("h\tg\r\n\"a\"\"b\"\t\"c\nd\"\r\n"), QStringLiteral("a\"b"),
         QStringLiteral("c\nd")},
        {QByteArray("\xFF\xFEh\0\n\0a\0,\0b\0", 12), QStringLiteral("a"),
         QStringLiteral("b")}, // UTF-16LE
        {QByteArray("h\nlast,row"), QStringLiteral("last"),
         QStringLiteral("row")}, // no final line end
    };
    for (const Case &c : cases) {
        TSheetGrid grid;
        QString error;
        ASSERT_TRUE(TCsvSheetReader::Read(c.bytes, &grid, &error)) << error.toStdString();
        // In the quoted case a line end lies inside a field, and splitting there would give three
        // rows. The bytes are printed as hex because not every case is readable text.
        ASSERT_EQ(grid.rows.size(), 2u) << c.bytes.toHex().toStdString();
        EXPECT_EQ(grid.rows[1][0], c.a);
        EXPECT_EQ(grid.rows[1][1], c.b);
    }
}

// Plates that give the same card (NFKC, blanks, case) are duplicates: reported with both row
// numbers, only the first downloaded.
TEST(WhiteListImport, DuplicatesAfterNormalisation)
{
    struct Case
    {
        const char *what;
        const char *first;
        const char *second;
        bool duplicate;
    };
    const Case cases[] = {
        {"same plate", "京A12345", "京A12345", true},
        {"full-width letter", "京A12345", "京Ａ12345", true},
        {"full-width digits", "京A１２３４５", "京A12345", true},
        {"lower case", "京a12345", "京A12345", true},
        {"blank inside", "京A 12345", "京A12345", true},
        {"ideographic space", "京A\u300012345", "京A12345", true},
        {"another plate", "京A12345", "京A12346", false},
        {"another province", "京A12345", "津A12345", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TSheetGrid grid;
        grid.firstRow = 1;
        // The compared plates are in rows 2 and 4 with another plate between them, so a repeat has
        // to be found even when it does not follow directly.
        grid.rows = Rows({{"plate", "start", "end"},
                          {c.first, "2024-01-01", "2030-01-01"},
                          {"沪B1", "2024-01-01", "2030-01-01"},
                          {c.second, "2024-01-01", "2030-01-01"}});
        const TWhiteListImportResult r = TWhiteListImport::Build(grid, Dt(2026, 6, 1));
        ASSERT_EQ(r.rows.size(), 3);
        EXPECT_EQ(r.downloadLines.size(), c.duplicate ? 2 : 3);
        // The repeat is left out of the camera entries too, not only out of the board's lines.
        EXPECT_EQ(r.EntryCount(), c.duplicate ? 2 : 3);
        ASSERT_EQ(r.duplicates.size(), c.duplicate ? 1 : 0);
        if (!c.duplicate)
            continue;
        EXPECT_EQ(r.duplicates[0].firstRow, 2);
        EXPECT_EQ(r.duplicates[0].row, 4);
        // The repeated row is still listed, marked as unusable, and is reported both as a
        // duplicate and as a problem.
        EXPECT_FALSE(r.rows[2].usable);
        ASSERT_EQ(r.problems.size(), 1);
        EXPECT_EQ(r.problems[0].row, 4);
        EXPECT_TRUE(r.problems[0].reason.contains(QStringLiteral("repeats row 2")))
            << r.problems[0].reason.toStdString();
        EXPECT_TRUE(r.SummaryText().contains(QStringLiteral("重复 1 个")));
    }
}

// A full-width letter or digit gives the same card bytes as its ASCII form.
TEST(CardRules, FullWidthLettersAndDigitsAreTheSameCard)
{
    // The last plate ends in a Chinese character, which normalisation must leave as it is.
    const struct
    {
        const char *plate;
        const char *card;
    } cases[] = {
        {"京Ａ12345", "京A12345"},
        {"京A１２３４５", "京A12345"},
        {"京ａ12345", "京A12345"},
        {"粤Z1234港", "粤Z1234港"},
    };
    for (const auto &c : cases) {
        const QString plate = QString::fromUtf8(c.plate);
        EXPECT_EQ(TCardRules::CardNumber(plate), QString::fromUtf8(c.card)) << c.plate;
        // Equal numbers are not enough for the board, so the encoded bytes are compared as well.
        EXPECT_EQ(TCardRules::CardBytes(plate), TCardRules::CardBytes(QString::fromUtf8(c.card)))
            << c.plate;
    }
}

TEST(WhiteListImport, SummaryNamesTheEncodingOfATextFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("gbk.csv"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The plate is written as GBK bytes, with BE A9 for 京. The rest is in hex too, since a plain A
    // straight after an escape would be taken into it.
    file.write("plate,start,end\n\xBE\xA9\x41\x31\x32\x33\x34\x35,2024-01-01,2030-01-01\n");
    // Closing writes the buffered text to disk; the import opens the file by its path.
    file.close();
    TWhiteListImport import;
    ASSERT_TRUE(import.Import(path)) << import.Error().toStdString();
    // No encoding was passed, so the import has to recognise GBK from the bytes.
    EXPECT_EQ(import.Result().encoding, QStringLiteral("GBK"));
    EXPECT_TRUE(import.Result().SummaryText().endsWith(QStringLiteral("编码: GBK")));
    EXPECT_EQ(import.Result().rows.value(0).plate, QStringLiteral("京A12345"));
    // A given encoding overrides the detection. These bytes are not valid UTF-8, yet the import
    // succeeds and only the plate comes out wrong.
    ASSERT_TRUE(import.Import(path, TCsvEncoding::Utf8));
    EXPECT_EQ(import.Result().encoding, QStringLiteral("UTF-8"));
    EXPECT_NE(import.Result().rows.value(0).plate, QStringLiteral("京A12345"));
}

TEST(WhiteListImport, ATextFileReadRowByRowGivesWhatItsSheetGives)
{
    // The import reads a text file row by row into its result; the sheet of the same file,
    // built first and walked afterwards, must give the same rows, lines, problems and
    // duplicates.
    const struct
    {
        const char *what;
        const char *text;
    } cases[] = {
        {"plain", "plate,start,end\n京A1,2021-1-1,2030-1-1\n沪B2,2021/1/2,2031-1-1\n"},
        {"blank lines before the header", "\n\n\nplate,start,end\n京A1,2021-1-1,2030-1-1\n"},
        {"a blank row ends the list", "plate,start,end\n京A1,2021-1-1,2030-1-1\n\n沪B2,2021-1-1,2030-1-1\n"},
        {"an empty plate ends the list", "plate,start,end\n京A1,2021-1-1,2030-1-1\n,2021-1-1,2030-1-1\n沪B2,2021-1-1,2030-1-1\n"},
        {"header used beyond column C only", ",,,note\n京A1,2021-1-1,2030-1-1\n"},
        {"a row used beyond column C only", "plate,start,end\n京A1,2021-1-1,2030-1-1\n,,,x\n沪B2,2021-1-1,2030-1-1\n"},
        {"problems and duplicates", "plate,start,end\n京A1,2021-1-1,2030-1-1\n京A2,x,\n京Ａ1,2021-1-1,2030-1-1\n"
                                    "京A3,1999-1-1,2030-1-1\n 京A4 , 2021-1-1 ,2099-1-1\n京A123456789,2021-1-1,2030-1-1\n"},
        {"header only", "plate,start,end\n"},
        {"nothing", "\n\n"},
    };
    QTemporaryDir dir;
    // Import reads the clock itself, so this time is slightly different from the one behind the
    // imported result.
    const QDateTime now = QDateTime::currentDateTime();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // One path serves all cases, so each pass has to truncate what the previous one wrote.
        const QString path = dir.filePath(QStringLiteral("list.csv"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.text);
        file.close();
        TWhiteListImport import;
        ASSERT_TRUE(import.Import(path)) << import.Error().toStdString();
        const TWhiteListImportResult &got = import.Result();
        TSheetGrid grid;
        QString error;
        ASSERT_TRUE(TCsvSheetReader::Read(c.text, &grid, &error));
        // This result is only the yardstick for comparing the two ways of reading; the tests above
        // check that Build itself is right.
        const TWhiteListImportResult want = TWhiteListImport::Build(grid, now);

        // Here and below the sizes are asserted first, because the loops index both lists and
        // would run past the end of the shorter one.
        ASSERT_EQ(got.rows.size(), want.rows.size());
        for (qsizetype i = 0; i < want.rows.size(); ++i) {
            EXPECT_EQ(got.rows[i].row, want.rows[i].row) << i;
            EXPECT_EQ(got.rows[i].plate, want.rows[i].plate) << i;
            EXPECT_EQ(got.rows[i].start, want.rows[i].start) << i;
            EXPECT_EQ(got.rows[i].end, want.rows[i].end) << i;
            EXPECT_EQ(got.rows[i].usable, want.rows[i].usable) << i;
        }
        ASSERT_EQ(got.downloadLines.size(), want.downloadLines.size());
        for (qsizetype i = 0; i < want.downloadLines.size(); ++i) {
            EXPECT_EQ(got.downloadLines[i].Text(), want.downloadLines[i].Text()) << i;
            EXPECT_EQ(got.downloadLines[i].start, want.downloadLines[i].start) << i;
            EXPECT_EQ(got.downloadLines[i].end, want.downloadLines[i].end) << i;
        }
        ASSERT_EQ(got.problems.size(), want.problems.size());
        for (qsizetype i = 0; i < want.problems.size(); ++i) {
            EXPECT_EQ(got.problems[i].row, want.problems[i].row) << i;
            EXPECT_EQ(got.problems[i].reason, want.problems[i].reason) << i;
            EXPECT_EQ(got.problems[i].text, want.problems[i].text) << i;
        }
        ASSERT_EQ(got.duplicates.size(), want.duplicates.size());
        for (qsizetype i = 0; i < want.duplicates.size(); ++i) {
            EXPECT_EQ(got.duplicates[i].row, want.duplicates[i].row) << i;
            EXPECT_EQ(got.duplicates[i].firstRow, want.duplicates[i].firstRow) << i;
            EXPECT_EQ(got.duplicates[i].card, want.duplicates[i].card) << i;
        }
        // Only the number of entries is compared. The case with an end in 2099 is capped from the
        // current time, and the two results were built at different moments.
        ASSERT_EQ(got.EntryCount(), want.EntryCount());
        // For a text file the summary also names the encoding, so the sheet has to carry it along
        // for the two texts to match.
        EXPECT_EQ(got.SummaryText(), want.SummaryText());
    }
}

TEST(WhiteListImport, ManyCardsAreCheckedForRepeatsAcrossTheTablesGrowth)
{
    // Enough distinct plates to make the card table grow several times, each repeated once
    // after all of them: every repeat is found and names the row that gave the card first.
    constexpr int kPlates = 5000;
    TSheetGrid grid;
    grid.firstRow = 1;
    grid.rows.push_back({QStringLiteral("plate"), QStringLiteral("start"), QStringLiteral("end")});
    // The whole first pass comes before any repeat, so the table has reached its full size when
    // the first lookup has to succeed.
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < kPlates; ++i)
            grid.rows.push_back({QStringLiteral("京A%1").arg(i), QStringLiteral("2021-1-1"),
                                 QStringLiteral("2030-1-1")});
    const TWhiteListImportResult r = TWhiteListImport::Build(grid, Dt(2026, 6, 1));
    ASSERT_EQ(r.downloadLines.size(), kPlates);
    ASSERT_EQ(r.duplicates.size(), kPlates);
    // Duplicates are listed in sheet order. Plate 0 is in rows 2 and 5002, and plate 4999 in rows
    // 5001 and 10001.
    for (int i = 0; i < kPlates; ++i) {
        EXPECT_EQ(r.duplicates[i].firstRow, 2 + i);
        EXPECT_EQ(r.duplicates[i].row, 2 + kPlates + i);
    }
}

} // namespace
