/*
 * Pins down how text becomes a string of voice codes, two hex digits per phrase. EncodeVoiceText
 * splits the text at commas and looks up each part in a fixed phrase table; a part starting with
 * n1 is read as an amount and one with n2 character by character. ReadAmount and SplitChars are
 * tested on their own for these readings, and UnmatchedParts names what finds no code.
 */
#include "protocol/TVoiceChangeUtils.h"

#include <gtest/gtest.h>

#include <set>

TEST(TVoiceChangeUtilsTest, PhraseTableHoldsEveryCodeInOrder)
{
    const auto phrases = TVoiceChangeUtils::Phrases();
    ASSERT_EQ(phrases.size(), 168u);
    std::set<std::string_view> seen;
    for (std::size_t i = 0; i < phrases.size(); ++i) {
        // A code is the table index plus one, so the table must stay in code order; moving a row
        // changes the codes of others.
        EXPECT_EQ(phrases[i].code, static_cast<int>(i) + 1);
        // Every phrase finds its own code, except the second "缴费成功".
        const std::string expected = phrases[i].code == 164 ? "148" : std::to_string(i + 1);
        EXPECT_EQ(TVoiceChangeUtils::LookupPhrase(phrases[i].phrase), expected) << phrases[i].phrase;
        // insert reports a phrase seen before; only code 164, which repeats the phrase of 148, may
        // do so, and the lookup returns the first of the two.
        EXPECT_TRUE(seen.insert(phrases[i].phrase).second || phrases[i].code == 164)
            << phrases[i].phrase;
    }
    // Letters start at index 50 and digits at 76, so A has code 51 and 0 has code 77.
    for (int letter = 0; letter < 26; ++letter)
        EXPECT_EQ(phrases[50 + letter].phrase, std::string(1, static_cast<char>('A' + letter)));
    for (int digit = 0; digit < 10; ++digit)
        EXPECT_EQ(phrases[76 + digit].phrase, std::string(1, static_cast<char>('0' + digit)));
    EXPECT_EQ(phrases[35].phrase, "请到集中收费处缴费");
    EXPECT_EQ(phrases[122].phrase, "武警");
    EXPECT_EQ(phrases[133].phrase, "负");
    EXPECT_EQ(phrases[166].phrase, "业主您好-欢迎回家");
    EXPECT_EQ(phrases[167].phrase, "非业主车辆-禁止入场");
}

TEST(TVoiceChangeUtilsTest, LookupPhrase)
{
    const struct
    {
        const char *phrase;
        const char *code;
    } cases[] = {
        {"欢迎光临", "1"},
        {"A", "51"},
        {"a", "51"}, // letters are folded to upper case
        {"z", "76"},
        {"0", "77"},
        {"9", "86"},
        {"缴费成功", "148"},
        {"非业主车辆-禁止入场", "168"},
        {"你好", ""},
        {" 欢迎光临", ""}, // the phrase itself is not trimmed
        {"", ""},
        {"欢迎", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TVoiceChangeUtils::LookupPhrase(c.phrase), c.code) << c.phrase;
}

TEST(TVoiceChangeUtilsTest, ReadAmount)
{
    // Units follow their digit and a run of zeros is read once: 1001 gives 1千01, 1050 gives 1千05十.
    // Zeros at the end of the whole part are silent, as in 110. From 10000 up the answer is 0点0,
    // but -12345 keeps its digits without units.
    const struct
    {
        double amount;
        const char *reading;
    } cases[] = {
        {5, "5"},
        {10, "1十"},
        {20, "2十"},
        {100, "1百"},
        {105, "1百05"},
        {110, "1百1十"},
        {1000, "1千"},
        {1001, "1千01"},
        {1050, "1千05十"},
        {9999, "9千9百9十9"},
        {12.5, "1十2点5"},
        {0.5, "0点5"},
        {-3, "负3"},
        {-0.5, "负0点5"},
        {12.34567, "1十2点3456"}, // four fraction digits, cut
        {1.005, "1点05"},         // zeros fold together as everywhere in the reading
        {0.0001, "0点01"},
        {0, "0点0"},
        {10000, "0点0"},
        {123456, "0点0"},
        {0.00005, "0点0"}, // too small for plain decimal text
        {-0.00005, "0点0"},
        {-12345, "负12345"},
        {-1e20, "0点0"},
        {std::numeric_limits<double>::quiet_NaN(), "0点0"},
        {std::numeric_limits<double>::infinity(), "0点0"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TVoiceChangeUtils::ReadAmount(c.amount), c.reading) << c.amount;
}

TEST(TVoiceChangeUtilsTest, SplitChars)
{
    // The characters are joined with ##!!!!##, with none after the last. The blank at the end of
    // the fourth text is dropped although it follows an ASCII character.
    const struct
    {
        const char *text;
        const char *split;
    } cases[] = {
        {"", ""},
        {"a", "a"},
        {"京a123", "京##!!!!##a##!!!!##1##!!!!##2##!!!!##3"},
        {"京  a ", "京##!!!!##a"},     // blanks after a Chinese character are dropped
        {"a b", "a##!!!!## ##!!!!##b"}, // but not after an ASCII one
        {"1十2点5", "1##!!!!##十##!!!!##2##!!!!##点##!!!!##5"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TVoiceChangeUtils::SplitChars(c.text), c.split) << c.text;
}

TEST(TVoiceChangeUtilsTest, EncodeVoiceText)
{
    // n112.5 is the prefix n1 and the amount 12.5, read as 1十2点5: codes 78, 40, 79, 39, 82, in hex
    // 4E 28 4F 27 52, then 2B for 元. The text 设置音量成功,音量 has a comma inside, so it falls into two
    // parts and neither is a phrase.
    const struct
    {
        const char *text;
        const char *codes;
    } cases[] = {
        {"欢迎光临,一路顺风", "0102"},
        {"n112.5,元", "4E284F27522B"},
        {"n2京a123", "5733" "4E4F50"},
        {"n2京A123", "5733" "4E4F50"},
        {"你好", ""},
        {"", ""},
        {"   ", ""},
        {"欢迎光临,你好,一路顺风", "0102"},  // a part that is no phrase is dropped
        {",, 欢迎光临 ,,  ,", "01"},       // blank parts and blanks around parts
        {"欢迎光临，一路顺风", ""},          // the full-width comma separates nothing
        {"欢迎光临##!!!!##一路顺风", "0102"},
        {"n110000", "4D274D"},
        {"n10", "4D274D"},
        {"n1-3", "8650"},
        {"n1 12", "4E284F"},
        {"n1abc", ""}, // not a number, and not a phrase either
        {"n1", ""},
        {"n2", ""},
        {"N112", ""}, // the prefixes are lower case
        {"缴费成功", "94"},
        {"业主您好-欢迎回家", "A7"},
        {"非业主车辆-禁止入场", "A8"},
        {"a,B,0,9", "33344D56"},
        {"n2 京 a", "5733"},
        {"n2粤Z·1234", "694C" "4E4F5051"}, // a character without a phrase is skipped
        {"设置音量成功,音量 ", ""},
        {"请展示付款码", ""},
        {"欢迎光临,n1-12.5,余额不足", "01" "86" "4E284F2752" "08"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TVoiceChangeUtils::EncodeVoiceText(c.text), c.codes) << c.text;
}

TEST(TVoiceChangeUtilsTest, SpecialPartsReadAtMostOneHundredCharacters)
{
    // The letter A is the 101st character after n2 and must leave no code, so the result is 4E,
    // code 78 for the digit 1, a hundred times.
    std::string digits(100, '1');
    EXPECT_EQ(TVoiceChangeUtils::EncodeVoiceText("n2" + digits + "A"),
              [] {
                  std::string codes;
                  for (int i = 0; i < 100; ++i)
                      codes += "4E";
                  return codes;
              }());
}

// The parts EncodeVoiceText drops are named, in order; the full-width comma is no separator.
TEST(TVoiceChangeUtilsTest, UnmatchedParts)
{
    // For an n2 part the single character is named, not the whole part: n2京@1 gives just @.
    const struct
    {
        const char *text;
        std::vector<std::string> unmatched;
    } cases[] = {
        {"欢迎光临,一路顺风", {}},
        {"欢迎光临，一路顺风", {"欢迎光临，一路顺风"}},
        {"欢迎光临,你好,一路顺风", {"你好"}},
        {" 你好 , 再见 ", {"你好", "再见"}},
        {"n112.5,元", {}},
        {"n2京a123", {}},
        {"n2京@1", {"@"}},
        {"", {}},
        {",,", {}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TVoiceChangeUtils::UnmatchedParts(c.text), c.unmatched) << c.text;
        // Text with nothing unmatched must yield codes; empty text and bare commas are left out
        // because they hold no part at all.
        if (c.unmatched.empty() && *c.text && std::string(c.text) != ",,")
            EXPECT_FALSE(TVoiceChangeUtils::EncodeVoiceText(c.text).empty()) << c.text;
    }
}
