#include "protocol/TGbk.h"

#include "protocol/TCRC.h"

#include <gtest/gtest.h>
#include <thread>

TEST(TGbkTest, RoundTrips)
{
    struct Case
    {
        const char *utf8;
        const char *gbkHex;
    };
    const Case cases[] = {
        {"", ""},
        {"AB 12", "41422031 32"},
        {"京A12345", "BEA9413132333435"},
        {"欢迎光临", "BBB6D3ADB9E2C1D9"},
        {"设置音量成功,音量", "C9E8D6C3D2F4C1BFB3C9B9A62CD2F4C1BF"},
        {"红", "BAEC"},
    };
    for (const auto &c : cases) {
        const auto gbk = TGbk::Utf8ToGbk(c.utf8);
        ASSERT_TRUE(gbk.has_value()) << c.utf8;
        std::string want = c.gbkHex;
        std::erase(want, ' ');
        EXPECT_EQ(TCRC::TextToHex(*gbk), want) << c.utf8;
        EXPECT_EQ(TGbk::GbkToUtf8(*gbk), std::string(c.utf8));
    }
}

TEST(TGbkTest, UnconvertibleInput)
{
    const std::string emoji = "\xF0\x9F\x98\x80"; // a character GBK lacks
    const std::string notUtf8 = "\xFF";
    const std::string replacement = "\xEF\xBF\xBD"; // U+FFFD
    EXPECT_FALSE(TGbk::Utf8ToGbk("A" + emoji + "B").has_value());
    EXPECT_EQ(TGbk::Utf8ToGbkLossy("A" + emoji + "B"), "A?B");
    EXPECT_FALSE(TGbk::Utf8ToGbk("A" + notUtf8).has_value());
    EXPECT_EQ(TGbk::Utf8ToGbkLossy("A" + notUtf8 + "B"), "A?B");

    // A GBK text cut inside a character, and a byte that starts no GBK character.
    EXPECT_FALSE(TGbk::GbkToUtf8("A\xBE").has_value());
    EXPECT_EQ(TGbk::GbkToUtf8Lossy("A\xBE"), "A" + replacement);
    EXPECT_EQ(TGbk::GbkToUtf8Lossy("\xFF\xBE\xA9"), replacement + "京");
    // After a failure the converter is usable again.
    EXPECT_EQ(TGbk::GbkToUtf8("\xBE\xA9"), std::string("京"));
}

TEST(TGbkTest, LongTextAndThreads)
{
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "京";
    const auto gbk = TGbk::Utf8ToGbk(text);
    ASSERT_TRUE(gbk.has_value());
    EXPECT_EQ(gbk->size(), 4000u);

    std::string other;
    std::thread t([&] { other = TGbk::Utf8ToGbk("粤").value_or(""); });
    t.join();
    EXPECT_EQ(TCRC::TextToHex(other), "D4C1");
}

// Text files may hold GB18030's four-byte characters, which GBK lacks; a byte that starts no
// character is reported with its offset.
TEST(TGbkTest, Gb18030FilesAndTheOffsetOfABadByte)
{
    const std::string emojiGb18030 = "\x94\x39\xFC\x36";
    EXPECT_EQ(TGbk::Gb18030ToUtf8("\xC4\xE3\xBA\xC3" + emojiGb18030),
              std::string("你好\xF0\x9F\x98\x80"));
    std::size_t failedAt = 0;
    EXPECT_FALSE(TGbk::Gb18030ToUtf8("AB\xC4\xE3\xFF", &failedAt).has_value());
    EXPECT_EQ(failedAt, 4u);
}
