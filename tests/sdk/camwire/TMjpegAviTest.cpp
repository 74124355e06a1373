// The recording file: what its header declares, and files that stay inside what AVI can count.
#include "sdk/camwire/TMjpegAvi.h"

#include <QTemporaryDir>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace {

// A JPEG's markers up to its frame header, and filler: enough for the file, not for a picture.
std::string Jpeg(int width, int height, size_t size)
{
    // Every piece that holds a zero byte is built with an explicit length, because a string made
    // from a plain literal would end at the first zero.
    std::string j = "\xFF\xD8\xFF\xE0";
    j += std::string("\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 16);
    // The length 3 counts its own two bytes and one byte of content. A size reader has to step
    // over this segment although its marker value lies close to the frame header's C0.
    j += std::string("\xFF\xC4\x00\x03\x00", 5); // a table segment before the frame header
    // Length 0x11 is 17: two length bytes, one for the precision, four for the size and the ten
    // component bytes added below.
    j += std::string("\xFF\xC0\x00\x11\x08", 5);
    // A frame header holds the height before the width, high byte first: 1080 is 0x0438 and goes
    // in as 04 38.
    j.push_back(static_cast<char>(height >> 8));
    j.push_back(static_cast<char>(height & 0xFF));
    j.push_back(static_cast<char>(width >> 8));
    j.push_back(static_cast<char>(width & 0xFF));
    j += std::string("\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 10);
    // The fixed parts take 44 bytes and the end marker 2, so a size of 500 gets 454 bytes of
    // filler and anything up to 46 gets none. The filler 0x55 cannot be mistaken for a marker,
    // which starts with FF.
    if (j.size() + 2 < size)
        j += std::string(size - j.size() - 2, '\x55');
    j += "\xFF\xD9";
    return j;
}

std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Copies four bytes in the machine's own order, which matches the little-endian AVI fields on a
// little-endian host. The caller makes sure that at + 4 lies inside the data.
uint32_t U32(const std::string &b, size_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// Offsets of the fields this test reads (the header has a fixed layout).
constexpr size_t kAvihMicrosPerFrame = 32, kAvihFrames = 48, kAvihWidth = 64, kAvihHeight = 68;
// The stream header's data starts at 108, with scale 20 and rate 24 bytes into it. The picture
// format's data starts at 172, with its width 4 bytes in.
constexpr size_t kStrhScale = 128, kStrhRate = 132, kStrfWidth = 176, kStrfHeight = 180;

// Open is told 704x576 at 25 fps, yet the finished header must carry the size read from the JPEGs
// and the rate taken from the time stamps. A single frame has no interval, so 25 fps stands and
// gives 1000000 / 25 = 40000.
TEST(MjpegAvi, DeclaresTheStreamsFrameRateAndSize)
{
    struct Case
    {
        const char *what;
        int frames;
        int64_t stepMicros;
        int width, height;
        uint32_t microsPerFrame; // declared
    };
    const Case cases[] = {
        {"5 fps, 320x240", 20, 200000, 320, 240, 200000},
        {"30 fps, 1920x1080", 30, 33333, 1920, 1080, 33333},
        {"one frame: the rate given", 1, 0, 640, 360, 40000},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.filePath(QStringLiteral("rec.avi")).toStdString();
        TMjpegAvi avi;
        ASSERT_TRUE(avi.Open(path, 704, 576, 25)); // as the camera library opens it
        for (int i = 0; i < c.frames; ++i)
            ASSERT_TRUE(avi.AddFrame(Jpeg(c.width, c.height, 500), 1000000 + i * c.stepMicros));
        ASSERT_TRUE(avi.Finish());
        const std::string b = ReadFile(path);
        // The headers end at 212 and the frame list's own header at 224. Anything larger holds
        // frame data, and all the fixed offsets can be read.
        ASSERT_GT(b.size(), 224u);
        EXPECT_EQ(U32(b, kAvihMicrosPerFrame), c.microsPerFrame);
        EXPECT_EQ(U32(b, kAvihFrames), static_cast<uint32_t>(c.frames));
        // Compares the quotient, so any scale and rate pair with the right ratio passes, such as
        // 25/1 or 1000000/40000.
        EXPECT_EQ(U32(b, kStrhRate) * 1.0 / U32(b, kStrhScale), 1e6 / c.microsPerFrame);
        EXPECT_EQ(U32(b, kAvihWidth), static_cast<uint32_t>(c.width));
        EXPECT_EQ(U32(b, kAvihHeight), static_cast<uint32_t>(c.height));
        EXPECT_EQ(U32(b, kStrfWidth), static_cast<uint32_t>(c.width));
        EXPECT_EQ(U32(b, kStrfHeight), static_cast<uint32_t>(c.height));
    }
}

TEST(MjpegAvi, ANewFileBeforeTheSizesWouldWrap)
{
    // The bound made small (64 KiB for 4 GiB): every file stays under it, each is a complete
    // AVI whose index points at its own frames, and no frame is lost.
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("rec.avi")).toStdString();
    const uint64_t bound = 64 * 1024;
    TMjpegAvi avi;
    avi.SetMaxFileBytes(bound);
    ASSERT_TRUE(avi.Open(path, 704, 576, 25));
    const int frames = 300;
    // Sizes alternate between 999 and 1000, so odd chunks with their padding byte occur too.
    // Either takes 8 + 1000 bytes plus 16 in the index, and 300 times 1024 is more than four times
    // the 65536 allowed.
    for (int i = 0; i < frames; ++i)
        ASSERT_TRUE(avi.AddFrame(Jpeg(320, 240, 999 + i % 2), i * 40000)) << i;
    ASSERT_TRUE(avi.Finish());
    ASSERT_GE(avi.Parts().size(), 4u);
    EXPECT_EQ(avi.Parts()[0], path);
    EXPECT_EQ(avi.Parts()[1], dir.filePath(QStringLiteral("rec_2.avi")).toStdString());
    uint32_t total = 0;
    for (const std::string &part : avi.Parts()) {
        SCOPED_TRACE(part);
        const std::string b = ReadFile(part);
        EXPECT_LE(b.size(), bound);
        ASSERT_EQ(b.substr(0, 4), "RIFF");
        // The RIFF size leaves out the tag and the size field itself, 8 bytes together.
        EXPECT_EQ(U32(b, 4), b.size() - 8);
        const uint32_t count = U32(b, kAvihFrames);
        total += count;
        const size_t movi = b.find("movi");
        // Searched from the end because the index follows the frames.
        const size_t idx1 = b.rfind("idx1");
        ASSERT_NE(movi, std::string::npos);
        ASSERT_NE(idx1, std::string::npos);
        ASSERT_EQ(U32(b, idx1 + 4), 16 * count);
        EXPECT_EQ(U32(b, kAvihMicrosPerFrame), 40000u);
        for (uint32_t i = 0; i < count; ++i) {
            // An index entry is tag, flags, offset and size, four bytes each. The offset counts
            // from the "movi" tag, so the first frame of a part has offset 4.
            const uint32_t offset = U32(b, idx1 + 8 + 16 * i + 8);
            const uint32_t size = U32(b, idx1 + 8 + 16 * i + 12);
            // Checked before the frame is read: its 8-byte chunk header and its data must end
            // before the index begins.
            ASSERT_LE(movi + offset + 8 + size, idx1);
            EXPECT_EQ(b.substr(movi + offset, 4), "00dc");
            EXPECT_EQ(U32(b, movi + offset + 4), size);
            EXPECT_EQ(b.substr(movi + offset + 8, 2), "\xFF\xD8");
        }
    }
    EXPECT_EQ(total, static_cast<uint32_t>(frames));
}

TEST(MjpegAvi, FrameHeadersThatGiveNoSize)
{
    int width = 0, height = 0;
    // 65535 is the largest value the 16-bit height can hold and would show a sign or byte-order
    // mistake.
    EXPECT_TRUE(TMjpegAvi::JpegSize(Jpeg(1, 65535, 100), &width, &height));
    EXPECT_EQ(width, 1);
    EXPECT_EQ(height, 65535);
    // In order: nothing, a start marker alone, scan data before a frame header, a segment length
    // of 1 that is less than its own two bytes, a width of 0, and a frame header cut off within
    // the height.
    for (const std::string &bad :
         {std::string(), std::string("\xFF\xD8", 2), std::string("\xFF\xD8\xFF\xDA\x00\x02", 6),
          std::string("\xFF\xD8\xFF\xE0\x00\x01", 6), Jpeg(0, 240, 100),
          std::string("\xFF\xD8\xFF\xC0\x00\x11\x08\x00", 8)})
        EXPECT_FALSE(TMjpegAvi::JpegSize(bad, &width, &height)) << bad.size();
}

} // namespace
