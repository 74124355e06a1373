#include "protocol/TAdvMessages.h"

#include "protocol/TAdvCommands.h"
#include "protocol/TFrameCodec.h"
#include "protocol/TGbk.h"
#include "protocol/TProtocolError.h"

#include <gtest/gtest.h>

namespace {

const std::string kMd5 = "0123456789abcdef0123456789abcdef";

std::string Hex(const std::uint8_t *data, std::size_t count)
{
    return TFrameCodec::BytesToHex(data, count);
}

} // namespace

// Byte by byte: fixed fields, the name at 10, the size behind it, the digest behind that,
// zeros to the end; for names up to the 82-byte limit and sizes up to the 4-byte limit.
TEST(TAdvMessagesTest, UploadHeaderLayout)
{
    struct Case
    {
        std::string name; // UTF-8
        std::uint64_t size;
        const char *sizeHex;
    };
    const Case cases[] = {
        {"a.jpg", 5, "00000005"},
        {"视频3.mp4", 0x01020304, "01020304"},
        {std::string(82, 'n'), 0xFFFFFFFF, "FFFFFFFF"},
        {std::string(40, 'x') + "广告" + std::string(38, 'y'), 0, "00000000"}, // 82 GBK bytes
        {"x", 200u << 20, "0C800000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto h = TAdvMessages::UploadHeader(0x7F, TAdvMessages::Videos, c.name, c.size,
                                                  "0123456789ABCDEF0123456789abcdef");
        const std::string gbk = *TGbk::Utf8ToGbk(c.name);
        const std::size_t l = gbk.size();
        EXPECT_EQ(Hex(h.data(), 9), "AA557F04D900760200");
        EXPECT_EQ(h[9], l);
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(h.data()) + 10, l), gbk);
        EXPECT_EQ(Hex(h.data() + 10 + l, 4), c.sizeHex);
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(h.data()) + 14 + l, 32), kMd5);
        for (std::size_t i = 46 + l; i < h.size(); ++i)
            EXPECT_EQ(h[i], 0) << "offset " << i;
    }

    // The edge case worth writing down: a 5-byte name puts the size at 15 to 18, the digest at
    // 19 to 50.
    const auto h = TAdvMessages::UploadHeader(1, TAdvMessages::AllFiles, "a.jpg", 5, kMd5);
    EXPECT_EQ(h[9], 5);
    EXPECT_EQ(Hex(h.data() + 15, 4), "00000005");
    EXPECT_EQ(h[19], '0');
    EXPECT_EQ(h[50], 'f');
    EXPECT_EQ(h[51], 0);
    EXPECT_EQ(h[7], 4);
}

TEST(TAdvMessagesTest, UploadHeaderRefusesWhatWouldCorruptIt)
{
    const std::string over = std::string(40, 'x') + "广告" + std::string(39, 'y'); // 83 bytes
    const struct
    {
        std::string name;
        std::uint64_t size;
        std::string md5;
    } cases[] = {
        {std::string(83, 'n'), 1, kMd5},
        {over, 1, kMd5},
        {"", 1, kMd5},
        {"\xF0\x9F\x98\x80.jpg", 1, kMd5}, // no GBK form
        {"a", 0x100000000ull, kMd5},
        {"a", 1, kMd5.substr(1)},
        {"a", 1, std::string(31, '0') + "g"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name + " " + std::to_string(c.size) + " " + c.md5);
        EXPECT_THROW(TAdvMessages::UploadHeader(1, 4, c.name, c.size, c.md5), TProtocolError);
    }
}

TEST(TAdvMessagesTest, PictureHeadTypeAndTail)
{
    const struct
    {
        const char *path;
        std::uint64_t size;
        const char *head;
    } cases[] = {
        {"C:\\Orvel.jpg", 0x1234, "AA5509 80DA0100001234"},
        {"C:\\a.PNG.jpg", 1, "AA5509 80DA0200000001"}, // ".PNG" inside a longer name
        {"/tmp/b.png", 0xFFFFFFFF, "AA5509 80DA02FFFFFFFF"},
        {"/tmp/png.jpg", 0, "AA5509 80DA0100000000"},
        {"/tmp/图片.Png", 7, "AA5509 80DA0200000007"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        const auto head =
            TAdvMessages::PictureHead(9, TAdvMessages::PictureType(c.path), c.size);
        EXPECT_EQ(Hex(head.data(), head.size()), TFrameCodec::RemoveBlanks(c.head));
    }
    const auto tail = TAdvMessages::PictureTail();
    EXPECT_EQ(Hex(tail.data(), tail.size()), "0000AF");
    EXPECT_THROW(TAdvMessages::PictureHead(1, 1, 0x100000000ull), TProtocolError);
}

TEST(TAdvMessagesTest, BaseName)
{
    EXPECT_EQ(TAdvMessages::BaseName("C:\\dir\\视频3.mp4"), "视频3.mp4");
    EXPECT_EQ(TAdvMessages::BaseName("/a/b/c.txt"), "c.txt");
    EXPECT_EQ(TAdvMessages::BaseName("c.txt"), "c.txt");
    EXPECT_EQ(TAdvMessages::BaseName("/a/"), "");
}

// The volume reply 00 D2 00 01 02, found at whole bytes only, across any cut of the stream.
TEST(TAdvMessagesTest, VolumeReplyAcrossReads)
{
    const std::vector<std::uint8_t> reply = {0xAA, 0x55, 0x05, 0x00, 0xD2, 0x00,
                                             0x01, 0x02, 0x12, 0x34, 0xAF};
    for (std::size_t cut = 0; cut <= reply.size(); ++cut) {
        SCOPED_TRACE(cut);
        TAdvReplyWatch watch;
        const bool first = watch.Feed(reply.data(), cut);
        const bool second = watch.Feed(reply.data() + cut, reply.size() - cut);
        EXPECT_NE(first, second); // reported exactly once, in the read it ended in
        EXPECT_EQ(second, cut < 8);
        EXPECT_FALSE(watch.Feed(reply.data(), 0));
    }
    TAdvReplyWatch watch;
    EXPECT_TRUE(watch.Feed(reply));
    EXPECT_TRUE(watch.Feed(reply)); // a second reply is a second announcement

    // Hex text "00D2000102" that starts in the middle of a byte is not a reply.
    const std::vector<std::uint8_t> odd = {0xA0, 0x0D, 0x20, 0x00, 0x10, 0x2A};
    TAdvReplyWatch none;
    EXPECT_FALSE(none.Feed(odd));
    EXPECT_FALSE(TAdvCommands::IsVolumeReply(TFrameCodec::BytesToHex(odd)));
    EXPECT_TRUE(TAdvCommands::IsVolumeReply("A00D2000102B00D2000102"));
    EXPECT_FALSE(TAdvCommands::IsVolumeReply("A00D2000102B"));
}

// What a board reads back: hand-written bytes, not the builder's output.
TEST(TAdvMessagesTest, ReadersTakeHeaderAndPictureHeadApart)
{
    std::vector<std::uint8_t> h;
    ASSERT_TRUE(TFrameCodec::ParseHex("AA557F04D90076020003 612E6A 0000012C", &h));
    const std::string md5 = "0123456789abcdef0123456789ABCDEF";
    h.insert(h.end(), md5.begin(), md5.end());
    h.resize(TAdvMessages::UploadHeaderSize, 0x00);

    const auto f = TAdvMessages::ReadUploadHeader(h.data());
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(f->sequence, 0x7F);
    EXPECT_EQ(f->fileType, 0x02);
    EXPECT_EQ(f->nameGbk, "a.j");
    EXPECT_EQ(f->fileSize, 300u);
    EXPECT_EQ(f->md5Hex, md5);
    EXPECT_TRUE(f->paddingZero);

    h.back() = 0x01;
    EXPECT_FALSE(TAdvMessages::ReadUploadHeader(h.data())->paddingZero);
    h[9] = 83; // a name longer than the header allows
    EXPECT_FALSE(TAdvMessages::ReadUploadHeader(h.data()).has_value());
    h[9] = 3;
    h[4] = 0xD8;
    EXPECT_FALSE(TAdvMessages::ReadUploadHeader(h.data()).has_value());

    std::vector<std::uint8_t> head;
    ASSERT_TRUE(TFrameCodec::ParseHex("AA5509 80DA02 00001234", &head));
    EXPECT_TRUE(TAdvMessages::IsPictureHead(head.data()));
    const auto p = TAdvMessages::ReadPictureHead(head.data());
    EXPECT_EQ(p.sequence, 0x09);
    EXPECT_EQ(p.pictureType, 0x02);
    EXPECT_EQ(p.fileSize, 0x1234u);
    head[3] = 0x00;
    EXPECT_FALSE(TAdvMessages::IsPictureHead(head.data()));
    const std::uint8_t tail[] = {0x00, 0x00, 0xAF}, notTail[] = {0x00, 0x01, 0xAF};
    EXPECT_TRUE(TAdvMessages::IsPictureTail(tail));
    EXPECT_FALSE(TAdvMessages::IsPictureTail(notTail));
}
