// The JPEG decoder of JpgPane on its own (no display): every pixel layout and reduction against
// the library's reference decode of the same picture, rows at a caller's stride, and the
// refusals that leave the caller's buffer untouched.
// clang-format off
// The test helpers first: they include GoogleTest before Xlib.
#include "TTestWindow.h"
// clang-format on

#include "jpgpane/TJpegDecoder.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <turbojpeg.h>

namespace {

using TLayout = TJpegDecoder::TLayout;

// A picture with fine detail as well as smooth parts, so that a wrong scale or a shifted row
// shows.
TPicture Detailed(int width, int height)
{
    // The green checks are 3 pixels wide and 5 high: x 0 to 2 in row 0 gives 220, x 3 gives 30.
    // Red grows to the right and blue downwards, so a swap of channels or axes shows too. The
    // sizes are captured by value because the function is called after this one has returned.
    return [width, height](int x, int y) {
        const bool check = ((x / 3) + (y / 5)) % 2 == 0;
        return TRgb{x * 255 / width, check ? 220 : 30, y * 255 / height};
    };
}

// The library's own decode of `jpeg` at 1/reduction into `format`, rows of width * 4 bytes
// (or width * 3 for TJPF_BGR).
std::vector<unsigned char> Reference(const std::vector<unsigned char> &jpeg, int reduction,
                                     int format, int *width, int *height)
{
    // The header gives the full size, and TJSCALED rounds up when reducing it: 333 x 201 at a half
    // becomes 167 x 101. Pitch 0 asks for rows packed without padding, which the row comparison in
    // the test counts on.
    tjhandle decoder = tjInitDecompress();
    int fullWidth = 0, fullHeight = 0, subsampling = 0, colours = 0;
    EXPECT_EQ(tjDecompressHeader3(decoder, jpeg.data(), jpeg.size(), &fullWidth, &fullHeight,
                                  &subsampling, &colours),
              0);
    const tjscalingfactor factor{1, reduction};
    *width = TJSCALED(fullWidth, factor);
    *height = TJSCALED(fullHeight, factor);
    std::vector<unsigned char> pixels(static_cast<std::size_t>(*width) * *height *
                                      tjPixelSize[format]);
    EXPECT_EQ(tjDecompress2(decoder, jpeg.data(), jpeg.size(), pixels.data(), *width, 0, *height,
                            format, 0),
              0)
        << tjGetErrorStr2(decoder);
    tjDestroy(decoder);
    return pixels;
}

struct TLayoutCase
{
    // GoogleTest finds this by name and prints a failing case as its label instead of as raw
    // bytes.
    friend void PrintTo(const TLayoutCase &c, std::ostream *out) { *out << c.what; }
    const char *what;
    TLayout layout;
    int format; // the same layout in the reference decoder's terms
};

struct TSizeCase
{
    int width, height, reduction;
    bool grey;
};

class JpegDecoderLayoutTest
    : public ::testing::TestWithParam<std::tuple<TLayoutCase, TSizeCase>>
{
};

TEST_P(JpegDecoderLayoutTest, DecodesLikeTheReferenceIntoRowsOfAnyStride)
{
    const auto &[layout, size] = GetParam();
    const auto jpeg = MakeJpeg(size.width, size.height, Detailed(size.width, size.height), 90,
                               size.grey);
    int referenceWidth = 0, referenceHeight = 0;
    const auto reference =
        Reference(jpeg, size.reduction, layout.format, &referenceWidth, &referenceHeight);
    // The pixel size must agree with the reference's before any rows are compared, since the
    // offsets into both buffers are computed from it.
    const int pixelBytes = TJpegDecoder::BytesPerPixel(layout.layout);
    ASSERT_EQ(pixelBytes, tjPixelSize[layout.format]);

    TJpegDecoder decoder;
    int width = 0, height = 0;
    ASSERT_TRUE(decoder.ReadHeader(jpeg.data(), jpeg.size(), &width, &height));
    EXPECT_EQ(width, size.width);
    EXPECT_EQ(height, size.height);
    int scaledWidth = 0, scaledHeight = 0;
    ASSERT_TRUE(decoder.ScaledSize(size.reduction, &scaledWidth, &scaledHeight));
    EXPECT_EQ(scaledWidth, referenceWidth);
    EXPECT_EQ(scaledHeight, referenceHeight);

    // Rows seven pixels longer than the picture: what lies past the picture stays as it was.
    const std::size_t used = static_cast<std::size_t>(referenceWidth) * pixelBytes;
    // For 333 pixels in Bgr a row uses 999 bytes and the stride is 999 + 21 = 1020. The 0xA5 fill
    // makes a write into those 21 bytes visible.
    const std::size_t stride = used + 7 * static_cast<std::size_t>(pixelBytes);
    std::vector<std::uint8_t> buffer(stride * static_cast<std::size_t>(referenceHeight), 0xA5);
    ASSERT_TRUE(decoder.DecodeInto(size.reduction, layout.layout, buffer.data(), stride,
                                   buffer.size(), &width, &height));
    ASSERT_EQ(width, referenceWidth);
    ASSERT_EQ(height, referenceHeight);
    // Rows start at stride * y in the decoded buffer but at used * y in the packed reference. The
    // match must be exact, and in the four-byte layouts it takes in the filler byte as well.
    for (int y = 0; y < height; ++y) {
        const std::uint8_t *row = buffer.data() + stride * static_cast<std::size_t>(y);
        ASSERT_EQ(std::memcmp(row, reference.data() + used * static_cast<std::size_t>(y), used), 0)
            << "row " << y;
        for (std::size_t i = used; i < stride; ++i)
            ASSERT_EQ(row[i], 0xA5) << "row " << y << " byte " << i;
    }
}

// Five layouts times six sizes make 30 tests. The odd sizes make the reduced size round up, such
// as 1001 x 667 at an eighth to 126 x 84.
INSTANTIATE_TEST_SUITE_P(
    LayoutsAndSizes, JpegDecoderLayoutTest,
    ::testing::Combine(
        ::testing::Values(TLayoutCase{"Bgr", TLayout::Bgr, TJPF_BGR},
                          TLayoutCase{"Bgrx", TLayout::Bgrx, TJPF_BGRX},
                          TLayoutCase{"Rgbx", TLayout::Rgbx, TJPF_RGBX},
                          TLayoutCase{"Xbgr", TLayout::Xbgr, TJPF_XBGR},
                          TLayoutCase{"Xrgb", TLayout::Xrgb, TJPF_XRGB}),
        ::testing::Values(TSizeCase{704, 576, 1, false}, TSizeCase{704, 576, 2, false},
                          TSizeCase{333, 201, 1, false}, TSizeCase{333, 201, 2, false},
                          TSizeCase{1001, 667, 8, false}, TSizeCase{99, 45, 4, true})),
    [](const ::testing::TestParamInfo<std::tuple<TLayoutCase, TSizeCase>> &param) {
        // GoogleTest needs a unique name of letters, digits and underscores for each case, for
        // example "Xrgb_99x45_by4_grey".
        const TLayoutCase &layout = std::get<0>(param.param);
        const TSizeCase &size = std::get<1>(param.param);
        return std::string(layout.what) + "_" + std::to_string(size.width) + "x" +
               std::to_string(size.height) + "_by" + std::to_string(size.reduction) +
               (size.grey ? "_grey" : "");
    });

TEST(JpegDecoderTest, PaddedBlueGreenRedRowsEndInZeroBytes)
{
    const auto jpeg = MakeJpeg(333, 201, Detailed(333, 201));
    TJpegDecoder decoder;
    int width = 0, height = 0;
    ASSERT_TRUE(decoder.ReadHeader(jpeg.data(), jpeg.size(), &width, &height));
    // Filling with 0xA5 first shows that the zero in the padding was written by the decoder and
    // was not there already.
    std::vector<std::uint8_t> buffer(TJpegDecoder::PaddedRow(333) * 201, 0xA5);
    std::size_t stride = 0;
    ASSERT_TRUE(decoder.Decode(1, buffer.data(), buffer.size(), &width, &height, &stride));
    ASSERT_EQ(stride, 1000u); // 999 bytes of pixels and one of padding
    for (int y = 0; y < height; ++y)
        EXPECT_EQ(buffer[stride * static_cast<std::size_t>(y) + 999], 0) << "row " << y;
}

TEST(JpegDecoderTest, RefusesRowsOrBuffersThatAreTooSmallWithoutWritingAByte)
{
    const auto jpeg = MakeJpeg(64, 48, Detailed(64, 48));
    const std::size_t row = 64 * 4;
    struct Case
    {
        const char *what;
        std::size_t stride, capacity;
        bool decodes;
    };
    // A row takes 256 bytes. In the second case the stride is 272 and the capacity 272 * 47 + 256
    // = 13040, 16 less than 48 full strides: the last row needs room for its pixels only. The
    // refused cases offer a stride of 252, or 12287 bytes where 12288 are needed.
    const Case cases[] = {
        {"exact", row, row * 48, true},
        {"last row without its slack", row + 16, (row + 16) * 47 + row, true},
        {"stride a pixel short", row - 4, row * 48, false},
        {"capacity a byte short", row, row * 48 - 1, false},
    };
    TJpegDecoder decoder;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        int width = 0, height = 0;
        ASSERT_TRUE(decoder.ReadHeader(jpeg.data(), jpeg.size(), &width, &height));
        // The 64 extra bytes are not part of the capacity passed on, so a write past the end lands
        // in them and is found by the count below.
        std::vector<std::uint8_t> buffer(c.capacity + 64, 0xA5);
        EXPECT_EQ(decoder.DecodeInto(1, TLayout::Bgrx, buffer.data(), c.stride, c.capacity,
                                     &width, &height),
                  c.decodes);
        if (!c.decodes) {
            EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0xA5),
                      static_cast<long>(buffer.size()));
        }
        // Past the capacity nothing is ever written.
        EXPECT_EQ(std::count(buffer.begin() + static_cast<long>(c.capacity), buffer.end(), 0xA5),
                  64);
    }
}

TEST(JpegDecoderTest, DamagedPicturesFailAndTheNextPictureDecodes)
{
    const auto good = MakeJpeg(128, 96, Detailed(128, 96));
    // This cut leaves the header whole, so ReadHeader succeeds and only decoding can fail; the
    // 40-byte cut below is meant to fail in ReadHeader already.
    const std::vector<unsigned char> cutInData(good.begin(),
                                               good.begin() + static_cast<long>(good.size() / 2));
    const std::vector<unsigned char> headerCut(good.begin(), good.begin() + 40);
    std::vector<unsigned char> garbage(2000);
    // The remainder is at most 250, so the byte 0xFF, which starts every JPEG marker, never
    // occurs. The sequence is the same in every run.
    for (std::size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<unsigned char>(i * 7919 % 251);
    const std::vector<unsigned char> endMarkerOnly{0xFF, 0xD8, 0xFF, 0xD9};

    // One decoder serves all the pictures, so that anything a failure left behind would spoil the
    // good picture at the end.
    TJpegDecoder decoder;
    std::vector<std::uint8_t> buffer(128 * 4 * 96);
    int width = 0, height = 0;
    for (const std::vector<unsigned char> *bad :
         std::initializer_list<const std::vector<unsigned char> *>{&headerCut, &garbage,
                                                                    &endMarkerOnly}) {
        EXPECT_FALSE(decoder.ReadHeader(bad->data(), bad->size(), &width, &height));
        EXPECT_FALSE(decoder.DecodeInto(1, TLayout::Bgrx, buffer.data(), 128 * 4, buffer.size(),
                                        &width, &height))
            << "no header was read";
    }
    for (TLayout layout : {TLayout::Bgrx, TLayout::Bgr}) {
        ASSERT_TRUE(decoder.ReadHeader(cutInData.data(), cutInData.size(), &width, &height));
        // At a half the picture is 64 x 48, far below what the buffer and stride allow, so the
        // refusal can only come from the missing data.
        EXPECT_FALSE(decoder.DecodeInto(2, layout, buffer.data(), 128 * 4, buffer.size(), &width,
                                        &height))
            << "a picture whose data ends early";
    }
    ASSERT_TRUE(decoder.ReadHeader(good.data(), good.size(), &width, &height));
    EXPECT_TRUE(decoder.DecodeInto(1, TLayout::Bgrx, buffer.data(), 128 * 4, buffer.size(), &width,
                                   &height));
    EXPECT_EQ(width, 128);
    EXPECT_EQ(height, 96);
}

TEST(JpegDecoderTest, FourColourPicturesAreRefused)
{
    std::vector<unsigned char> cmyk(32 * 16 * 4, 0x40);
    tjhandle compressor = tjInitCompress();
    // Starting from a null pointer and size 0 lets the library allocate the output. The bytes are
    // copied into a vector before tjFree gives that memory back.
    unsigned char *jpeg = nullptr;
    unsigned long size = 0;
    ASSERT_EQ(tjCompress2(compressor, cmyk.data(), 32, 0, 16, TJPF_CMYK, &jpeg, &size, TJSAMP_444,
                          90, 0),
              0)
        << tjGetErrorStr2(compressor);
    const std::vector<unsigned char> picture(jpeg, jpeg + size);
    tjFree(jpeg);
    tjDestroy(compressor);

    TJpegDecoder decoder;
    std::vector<std::uint8_t> buffer(32 * 4 * 16);
    for (TLayout layout : {TLayout::Bgr, TLayout::Bgrx}) {
        int width = 0, height = 0;
        // The header of a four-colour picture is still read; the refusal belongs to DecodeInto.
        // The stride has room for both layouts, so it is not a matter of space.
        ASSERT_TRUE(decoder.ReadHeader(picture.data(), picture.size(), &width, &height));
        EXPECT_FALSE(decoder.DecodeInto(1, layout, buffer.data(), 32 * 4, buffer.size(), &width,
                                        &height));
    }
}

} // namespace
