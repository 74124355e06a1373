#include "infra/TPlateLine.h"

#include <gtest/gtest.h>

namespace {

QDateTime Dt(int y, int m, int d, int hh = 0, int mm = 0)
{
    return QDateTime(QDate(y, m, d), QTime(hh, mm));
}

TEST(PlateLine, SplitsAtTheFirstTwoSeparatorsTrimsAndReadsTheDates)
{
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
        for (const TPlateLine &line : {TPlateLine::Parse(text), ParsePlateLines({text}).value(0)}) {
            EXPECT_EQ(line.plate, QString::fromUtf8(c.plate)) << c.line;
            EXPECT_EQ(line.startText, QString::fromUtf8(c.startText)) << c.line;
            EXPECT_EQ(line.endText, QString::fromUtf8(c.endText)) << c.line;
            EXPECT_EQ(line.start, c.start) << c.line;
            EXPECT_EQ(line.end, c.end) << c.line;
        }
    }
    EXPECT_EQ(TPlateLine::Parse(QStringLiteral(" A1 -- 2021-1-2 --2022-1-2")).Text(),
              QStringLiteral("A1--2021-1-2--2022-1-2"));
}

} // namespace
