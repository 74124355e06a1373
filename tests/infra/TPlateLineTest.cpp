/*
 * Checks how a text line of the form plate--start--end becomes a record holding three texts and
 * two dates, and how a list of such records behaves. The first test sends the same text through
 * the single-line parser and the list parser and expects equal results. The second mixes parsed
 * and hand-made records in one list, then changes the list to show that a selection taken earlier
 * is unaffected.
 */
#include "infra/TPlateLine.h"

#include <gtest/gtest.h>

namespace {

// Without a time the result is midnight, which is what a text holding only a date must read as.
QDateTime Dt(int y, int m, int d, int hh = 0, int mm = 0)
{
    return QDateTime(QDate(y, m, d), QTime(hh, mm));
}

TEST(PlateLine, SplitsAtTheFirstTwoSeparatorsTrimsAndReadsTheDates)
{
    // A date text that cannot be read is kept as text while its date is invalid: "2021-13-01" has
    // no valid month, so startText holds it and start equals QDateTime(). Missing parts give empty
    // texts and invalid dates in the same way.
    const struct
    {
        const char *line;
        const char *plate, *startText, *endText;
        QDateTime start, end;
    } cases[] = {
        {"粤B12345--2021-05-18--2030-12-31", "粤B12345", "2021-05-18", "2030-12-31",
         Dt(2021, 5, 18), Dt(2030, 12, 31)},
        {" 京A 123 -- 2021/5/18 08:30 --2031.5.18 ", "京A 123", "2021/5/18 08:30", "2031.5.18",
         Dt(2021, 5, 18, 8, 30), Dt(2031, 5, 18)},
        // Everything after the second separator is the end text.
        {"A1--2021-01-01--2030-01-01--x", "A1", "2021-01-01", "2030-01-01--x", Dt(2021, 1, 1),
         QDateTime()},
        {"A1--2021-13-01", "A1", "2021-13-01", "", QDateTime(), QDateTime()},
        {"A1", "A1", "", "", QDateTime(), QDateTime()},
        {"", "", "", "", QDateTime(), QDateTime()},
    };
    for (const auto &c : cases) {
        const QString text = QString::fromUtf8(c.line);
        // value(0) takes the only entry of a one-line list, so both ways of parsing are held to
        // the same expectations.
        for (const TPlateLine &line : {TPlateLine::Parse(text), ParsePlateLines({text}).value(0)}) {
            EXPECT_EQ(line.plate, QString::fromUtf8(c.plate)) << c.line;
            EXPECT_EQ(line.startText, QString::fromUtf8(c.startText)) << c.line;
            EXPECT_EQ(line.endText, QString::fromUtf8(c.endText)) << c.line;
            EXPECT_EQ(line.start, c.start) << c.line;
            EXPECT_EQ(line.end, c.end) << c.line;
        }
    }
    // Text() joins the trimmed parts with "--" and leaves the dates as typed: "2021-1-2" is not
    // padded to "2021-01-02".
    EXPECT_EQ(TPlateLine::Parse(QStringLiteral(" A1 -- 2021-1-2 --2022-1-2")).Text(),
              QStringLiteral("A1--2021-1-2--2022-1-2"));
}

TEST(PlateLine, ListsKeepEveryLineAsGivenAndShareTheirTexts)
{
    // Lines come back as they went in, whatever their order of appending and inserting; a date
    // text given with another date than the text converts to keeps the date given; picked lines
    // share the list's texts and stay as they were when the list changes afterwards.
    TPlateLines lines = ParsePlateLines({QStringLiteral("粤B1--2021-05-18--2030-12-31"),
                                         QStringLiteral("京A 2--2021-05-18--bad")});
    // The dates deliberately disagree with the texts, and "x" is no date at all, so a list that
    // worked dates out again from the text would be caught.
    lines.insert(1, TPlateLine{QStringLiteral("沪C3"), QStringLiteral("2021-05-18"),
                               QStringLiteral("x"), Dt(2022, 2, 2), Dt(2023, 3, 3)});
    lines << TPlateLine{};
    // An ASSERT, because the indexed reads below need four entries.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0].Text(), QStringLiteral("粤B1--2021-05-18--2030-12-31"));
    EXPECT_EQ(lines[0].start, Dt(2021, 5, 18));
    EXPECT_EQ(lines[1].plate, QStringLiteral("沪C3"));
    EXPECT_EQ(lines[1].start, Dt(2022, 2, 2)); // as given, not as the text reads
    EXPECT_EQ(lines[1].end, Dt(2023, 3, 3));
    EXPECT_EQ(lines[2].plate, QStringLiteral("京A 2"));
    EXPECT_EQ(lines[2].start, Dt(2021, 5, 18));
    EXPECT_FALSE(lines[2].end.isValid());
    // Three empty texts with two separators between them: a blank record still takes its place in
    // the list.
    EXPECT_EQ(lines[3].Text(), QStringLiteral("----"));
    EXPECT_EQ(lines.PlateAt(2), QStringLiteral("京A 2"));
    // An index past the end or below zero gives an empty record instead of failing.
    EXPECT_EQ(lines.value(4).plate, QString());
    EXPECT_EQ(lines.value(-1).plate, QString());

    // The result follows the order of the indexes given, not that of the list: entry 2 comes
    // first, then entry 0.
    const TPlateLines picked = lines.Pick({2, 0});
    lines.append(TPlateLine::Parse(QStringLiteral("津D4--2024-01-01--2025-01-01")));
    // Inserting at the front shifts every index, so a selection that only remembered positions 2
    // and 0 would now show other lines.
    lines.insert(0, TPlateLine::Parse(QStringLiteral("晋E5--2024-01-01--2025-01-01")));
    ASSERT_EQ(picked.size(), 2);
    EXPECT_EQ(picked[0].Text(), QStringLiteral("京A 2--2021-05-18--bad"));
    EXPECT_EQ(picked[1].Text(), QStringLiteral("粤B1--2021-05-18--2030-12-31"));
    QStringList texts;
    for (const TPlateLine &line : lines)
        texts << line.plate;
    // The empty string is the blank record added earlier; it keeps its place between its
    // neighbours.
    EXPECT_EQ(texts, (QStringList{QStringLiteral("晋E5"), QStringLiteral("粤B1"),
                                  QStringLiteral("沪C3"), QStringLiteral("京A 2"), QString(),
                                  QStringLiteral("津D4")}));
}

} // namespace
