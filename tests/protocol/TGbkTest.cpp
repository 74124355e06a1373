#include "protocol/TGbk.h"

#include "protocol/TCRC.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <optional>
#include <string>
#include <thread>
#include <vector>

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

// GB18030 text decodes as the system's converter alone decodes it, byte for byte, with the
// offset of the first byte that is no character: every pair of bytes after a byte of 0x80 or
// more, alone, cut at the end, and between ASCII, a four-byte character and a line end.
TEST(TGbkTest, Gb18030DecodesAsTheSystemConverterDoes)
{
    const iconv_t cd = iconv_open("UTF-8", "GB18030");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    auto reference = [&](const std::string &in,
                         std::size_t *failedAt) -> std::optional<std::string> {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        std::string out(in.size() * 4 + 8, '\0');
        char *src = const_cast<char *>(in.data());
        std::size_t srcLeft = in.size();
        char *dst = out.data();
        std::size_t dstLeft = out.size();
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<std::size_t>(-1)) {
            *failedAt = static_cast<std::size_t>(src - in.data());
            return std::nullopt;
        }
        out.resize(out.size() - dstLeft);
        return out;
    };
    const std::string fourByte = "\x94\x39\xFC\x36";
    std::vector<std::string> texts = {
        fourByte, "\x81\x30\x81\x30", "\x84\x31\xA4\x39", "\x90\x30\x81\x30", "\xE3\x32\x9A\x35",
        "\xFE\x39\xFE\x39", "\x81\x30\x81", "\x81\x30", "\x81\x30\x81\x30\x81", "ab\x81\x30\n",
    };
    for (int lead = 0x80; lead <= 0xFF; ++lead)
        for (int trail = 0; trail <= 0xFF; ++trail) {
            const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
            texts.push_back(pair);
            texts.push_back("A" + pair + fourByte + "b\n" + pair.substr(0, 1));
        }
    for (const std::string &text : texts) {
        std::size_t expectedAt = 0, failedAt = 0;
        const std::optional<std::string> expected = reference(text, &expectedAt);
        const std::optional<std::string> got = TGbk::Gb18030ToUtf8(text, &failedAt);
        ASSERT_EQ(got, expected) << TCRC::TextToHex(text);
        if (!expected) {
            ASSERT_EQ(failedAt, expectedAt) << TCRC::TextToHex(text);
        }
    }
    iconv_close(cd);
}
