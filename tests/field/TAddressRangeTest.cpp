/*
 * Checks how typed addresses and device lists become the targets of a batch command, without using
 * a network. A table runs single addresses, ranges and prefixes through TAddressRange::Parse, and
 * the list tests join several of these into one list without repeats. The batch target tests then
 * read addresses from the JSON that search and report write, and Collect merges them with typed
 * ranges. Refused input must give an empty result, and in nearly all cases the error text is
 * checked as well.
 */
#include "field/TAddressRange.h"
#include "field/TBatchTargets.h"

#include <QTemporaryFile>
#include <gtest/gtest.h>

namespace {

QString S(const char *text)
{
    return QString::fromUtf8(text);
}

// For a refused text count is -1, and first and last are not looked at.
struct TRangeCase
{
    const char *text;
    int count;          // -1: refused
    const char *first;  // expected first address
    const char *last;   // expected last address
};

class AddressRange : public ::testing::TestWithParam<TRangeCase> {};

TEST_P(AddressRange, ParsesOrRefuses)
{
    const TRangeCase &c = GetParam();
    QString error;
    const auto addresses = TAddressRange::Parse(S(c.text), &error);
    if (c.count < 0) {
        EXPECT_FALSE(addresses) << c.text;
        EXPECT_FALSE(error.isEmpty());
        return;
    }
    ASSERT_TRUE(addresses) << c.text << ": " << error.toStdString();
    // The size and both ends together pin down a run of addresses; the ones between are not
    // compared.
    EXPECT_EQ(addresses->size(), static_cast<size_t>(c.count));
    EXPECT_EQ(TAddressRange::Text(addresses->front()), S(c.first));
    EXPECT_EQ(TAddressRange::Text(addresses->back()), S(c.last));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AddressRange,
    ::testing::Values(
        TRangeCase{"10.0.2.7", 1, "10.0.2.7", "10.0.2.7"},
        TRangeCase{" 10.0.2.7 ", 1, "10.0.2.7", "10.0.2.7"},
        TRangeCase{"10.0.2.1-40", 40, "10.0.2.1", "10.0.2.40"},
        TRangeCase{"10.0.2.250-10.0.3.4", 11, "10.0.2.250", "10.0.3.4"},
        TRangeCase{"10.0.2.0/24", 254, "10.0.2.1", "10.0.2.254"},
        TRangeCase{"10.0.2.77/24", 254, "10.0.2.1", "10.0.2.254"},
        TRangeCase{"10.0.0.0/22", 1022, "10.0.0.1", "10.0.3.254"},
        TRangeCase{"10.0.2.8/31", 2, "10.0.2.8", "10.0.2.9"},
        TRangeCase{"10.0.2.8/32", 1, "10.0.2.8", "10.0.2.8"},
        TRangeCase{"10.0.0.1-10.0.4.0", 1024, "10.0.0.1", "10.0.4.0"},
        // Refused: too large, backwards, not addresses, nobody's address.
        TRangeCase{"10.0.0.0/21", -1, "", ""},
        TRangeCase{"10.0.0.0-10.0.4.0", -1, "", ""},
        TRangeCase{"10.0.2.40-1", -1, "", ""},
        TRangeCase{"10.0.2.1-256", -1, "", ""},
        TRangeCase{"10.0.2", -1, "", ""},
        TRangeCase{"10.0.2.256", -1, "", ""},
        TRangeCase{"10.0.2.x", -1, "", ""},
        TRangeCase{"10.0.2.1/", -1, "", ""},
        TRangeCase{"10.0.2.1/abc", -1, "", ""},
        TRangeCase{"0.0.0.0", -1, "", ""},
        TRangeCase{"255.255.255.255", -1, "", ""},
        TRangeCase{"224.211.6.29", -1, "", ""},
        TRangeCase{"", -1, "", ""}));

TEST(AddressRangeList, JoinsRemovesDuplicatesAndKeepsOrder)
{
    QString error;
    // Comma, line break and semicolon all separate entries. An address keeps the place where it
    // first appeared: .3 comes first, so the range 1-4 adds only .1, .2 and .4, and the final .2
    // adds nothing.
    const auto list = TAddressRange::ParseList(S("10.0.2.3, 10.0.2.1-4\n10.0.9.9;10.0.2.2"), &error);
    ASSERT_TRUE(list) << error.toStdString();
    EXPECT_EQ(TAddressRange::Texts(*list),
              (QStringList{S("10.0.2.3"), S("10.0.2.1"), S("10.0.2.2"), S("10.0.2.4"),
                           S("10.0.9.9")}));
}

TEST(AddressRangeList, RefusesMoreThanTheLimitInAll)
{
    QString error;
    // Each /22 gives 1022 addresses and would pass alone; together they make 2044, over the 2000
    // passed here, and the error must name that limit.
    EXPECT_FALSE(TAddressRange::ParseList(S("10.0.0.0/22,10.0.4.0/22"), &error, 2000));
    EXPECT_TRUE(error.contains(S("2000")));
}

TEST(BatchTargets, TakesSearchAndReportJson)
{
    QString error;
    // Two shapes are accepted: a bare array, as search prints it, and an object with a "devices"
    // array, as in the report. Other keys are ignored.
    const auto fromSearch = TBatchTargets::FromJson(
        R"([{"ip":"10.0.2.7","typeName":"x"},{"ip":"10.0.2.8"}])", &error);
    ASSERT_TRUE(fromSearch) << error.toStdString();
    EXPECT_EQ(*fromSearch, (QStringList{S("10.0.2.7"), S("10.0.2.8")}));
    const auto fromReport =
        TBatchTargets::FromJson(R"({"made":"x","devices":[{"ip":"10.0.3.1"}]})", &error);
    ASSERT_TRUE(fromReport);
    EXPECT_EQ(*fromReport, QStringList{S("10.0.3.1")});
}

TEST(BatchTargets, RefusesJsonThatListsNoDevices)
{
    // The first two do not parse, the third has no "devices", the next two have a malformed or a
    // missing "ip", and 42 is neither an array nor an object.
    const char *cases[] = {"", "{", "{\"x\":1}", "[{\"ip\":\"10.0.2\"}]", "[{\"name\":\"a\"}]", "42"};
    for (const char *c : cases) {
        QString error;
        EXPECT_FALSE(TBatchTargets::FromJson(c, &error)) << c;
        EXPECT_FALSE(error.isEmpty()) << c;
    }
}

TEST(BatchTargets, CollectsOptionsAndFileWithoutRepeats)
{
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    file.write(R"([{"ip":"10.0.2.2"},{"ip":"10.0.5.5"}])");
    // Closing writes the text out; a QTemporaryFile stays on disk until the object is destroyed,
    // so its name can still be opened.
    file.close();
    QString error;
    const auto targets =
        TBatchTargets::Collect({S("10.0.2.1-3"), S("10.0.2.2")}, file.fileName(), &error);
    ASSERT_TRUE(targets) << error.toStdString();
    EXPECT_EQ(*targets,
              (QStringList{S("10.0.2.1"), S("10.0.2.2"), S("10.0.2.3"), S("10.0.5.5")}));
    EXPECT_FALSE(TBatchTargets::Collect({}, QString(), &error));
    EXPECT_FALSE(TBatchTargets::Collect({}, S("/nonexistent/devices.json"), &error));
}

} // namespace
