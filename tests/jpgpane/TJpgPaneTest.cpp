// Painting tests of a JpgPane context, on real X11 windows read back with XGetImage. Linked
// with the library's code directly (kq_jpgpane) so that the drawing objects can be counted.
// clang-format off
// The test helpers first: they include GoogleTest before Xlib.
#include "TTestWindow.h"
// clang-format on

#include "jpgpane/TJpgPane.h"

#include "jpgpane/JpgPane.h"

#include <gtest/gtest.h>
#include <random>
#include <thread>
#include <turbojpeg.h>

namespace {

constexpr TRgb kBackground{255, 0, 255}; // never part of a test picture
constexpr TRgb kRed{230, 20, 20};
constexpr TRgb kBlue{20, 20, 230};
constexpr TRgb kGreen{20, 200, 40};
constexpr TRgb kYellow{240, 220, 30};
// Leaves room for what lossy compression does to a colour. It stays far below the distance between
// the test colours, so one cannot pass for another.
constexpr int kTolerance = 12;

// One context for the length of a test.
class TContext final
{
public:
    TContext() : m_context(JpgPane_Init()) {}
    ~TContext() { JpgPane_Release(m_context); }
    // The destructor releases the context, so a copy would release the same one twice.
    TContext(const TContext &) = delete;
    TContext &operator=(const TContext &) = delete;

    // Turns the handle back into the object behind it, to read counters that the exported
    // functions do not offer. JpgPane_Init must have succeeded.
    TJpgPane &Pane() { return *TJpgPane::FromContext(m_context); }
    // Goes through the exported function, as an outside program would. A result of 1 does not mean
    // that something was painted: the tests below expect 1 for refused pictures too, so they also
    // look at the window.
    int32_t Show(const std::vector<unsigned char> &jpeg, Window window)
    {
        return JpgPane_showPic(m_context, jpeg.data(), static_cast<int32_t>(jpeg.size()), window);
    }

private:
    JpgPaneContext *m_context;
};

// The picture's pixel under the centre of window pixel (x, y) when stretched to the window.
TRgb Expected(const TPicture &picture, int width, int height, int windowWidth, int windowHeight,
              int x, int y)
{
    // This is (x + 0.5) * width / windowWidth in whole numbers. With a picture 64 wide in a window
    // 320 wide, x = 4 gives 9 * 64 / 640 = 0 and x = 5 gives 11 * 64 / 640 = 1, so each picture
    // pixel covers five window pixels. The LL factors keep the products in 64 bits.
    const int sx = static_cast<int>(((2LL * x + 1) * width) / (2LL * windowWidth));
    const int sy = static_cast<int>(((2LL * y + 1) * height) / (2LL * windowHeight));
    return picture(std::min(sx, width - 1), std::min(sy, height - 1));
}

// Checks a grid of points, corners included, against the picture stretched to the window.
void ExpectWindowShows(TTestWindow &window, const TPicture &picture, int width, int height)
{
    auto snapshot = window.Grab();
    // ASSERT_TRUE leaves only this helper, which must therefore return void; the calling test goes
    // on after it.
    ASSERT_TRUE(snapshot);
    const int w = window.Width(), h = window.Height();
    for (int i = 0; i <= 8; ++i) {
        for (int j = 0; j <= 6; ++j) {
            // For i = 8 and j = 6 the formula lands one past the edge, so it is held to the last
            // column and row. A width of 320 is probed at 0, 40, 80 and so on up to 280, then at
            // 319.
            const int x = std::min(w - 1, i * w / 8), y = std::min(h - 1, j * h / 6);
            EXPECT_TRUE(
                Near(snapshot->At(x, y), Expected(picture, width, height, w, h, x, y), kTolerance))
                << "at window pixel (" << x << "," << y << ")";
        }
    }
}

void ExpectWindowIs(TTestWindow &window, TRgb colour, const char *what)
{
    auto snapshot = window.Grab();
    ASSERT_TRUE(snapshot);
    const int w = window.Width(), h = window.Height();
    // The four corners and the centre: a picture painted too small or shifted misses at least one
    // of them.
    for (auto [x, y] : {std::pair{0, 0}, {w / 2, h / 2}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}})
        EXPECT_TRUE(Near(snapshot->At(x, y), colour, kTolerance))
            << what << " at window pixel (" << x << "," << y << ")";
}

struct TPaintCase
{
    friend void PrintTo(const TPaintCase &c, std::ostream *out) { *out << c.what; }

    const char *what;
    // The window is opened at exactly the size given here, and the picture must fill it whatever
    // the proportions of the two.
    int width, height; // picture
    int windowWidth, windowHeight;
    bool gradient; // else solid green
    bool grey;
    int decodedWidth, decodedHeight; // the scale the decoder was asked for
};

class JpgPanePaintTest : public ::testing::TestWithParam<TPaintCase>
{
};

TEST_P(JpgPanePaintTest, PaintsThePictureStretchedToTheWindow)
{
    const TPaintCase &c = GetParam();
    KQ_OPEN_TEST_WINDOW(window, 0, 0, c.windowWidth, c.windowHeight);
    TPicture picture = c.gradient ? Gradient(c.width, c.height) : Solid(kGreen);
    if (c.grey) {
        // The capture takes a copy of the old function before the variable is given the new one.
        // Captured by reference, the function would call itself without end.
        picture = [inner = picture](int x, int y) {
            const TRgb rgb = inner(x, y);
            // The usual luma weights, in thousandths. The colour (20, 200, 40) would give (5980 +
            // 117400 + 4560) / 1000 = 127. The same grey function makes the JPEG and serves as the
            // expectation.
            const int v = (rgb.r * 299 + rgb.g * 587 + rgb.b * 114) / 1000;
            return TRgb{v, v, v};
        };
    }
    const auto jpeg = MakeJpeg(c.width, c.height, picture, 95, c.grey);
    TContext context;
    EXPECT_EQ(context.Show(jpeg, window->Id()), 1);
    EXPECT_EQ(context.Pane().PictureWidth(), c.width);
    EXPECT_EQ(context.Pane().PictureHeight(), c.height);
    // The decoded size shows which reduction was chosen; the window alone would look much the same
    // with a needlessly large decode.
    EXPECT_EQ(context.Pane().DecodedWidth(), c.decodedWidth);
    EXPECT_EQ(context.Pane().DecodedHeight(), c.decodedHeight);
    ExpectWindowShows(*window, picture, c.width, c.height);
}

// The last two numbers are the smallest decode that still serves the window. 1920 x 1080 into 400
// x 200 takes a quarter, 480 x 270, since an eighth, 240 x 135, would have to be enlarged. 333 x
// 201 into 150 x 190 stays at full size, because half the height, 101, is less than 190.
INSTANTIATE_TEST_SUITE_P(
    Pictures, JpgPanePaintTest,
    ::testing::Values(
        TPaintCase{"SolidEnlarged", 64, 48, 320, 200, false, false, 64, 48},
        // 333 * 3 = 999 bytes: every row carries one byte of padding.
        TPaintCase{"PaddedRowsOneToOne", 333, 201, 333, 201, true, false, 333, 201},
        TPaintCase{"PaddedRowsEnlarged", 333, 201, 700, 500, true, false, 333, 201},
        TPaintCase{"PaddedRowsShrunk", 333, 201, 150, 190, true, false, 333, 201},
        TPaintCase{"FullHdIntoHalfSize", 1920, 1080, 960, 540, true, false, 960, 540},
        TPaintCase{"FullHdIntoSmallWindow", 1920, 1080, 400, 200, true, false, 480, 270},
        // A pixel over half: the half-size picture with its last column repeated.
        TPaintCase{"FullHdJustOverHalfSize", 1920, 1080, 961, 540, true, false, 960, 540},
        TPaintCase{"FullHdThreeOverHalfSize", 1920, 1080, 963, 540, true, false, 1920, 1080},
        TPaintCase{"WiderThanThePixmap", 4000, 900, 800, 300, true, false, 2000, 450},
        TPaintCase{"GreyPicture", 101, 77, 202, 154, true, true, 101, 77}),
    [](const ::testing::TestParamInfo<TPaintCase> &param) {
        return std::string(param.param.what);
    });

// A camera-like frame: 4:2:0 colour, quality 80, fine detail beside smooth parts, so that a
// wrong scale, a shifted row or swapped channels show.
std::vector<unsigned char> CameraJpeg(int width, int height, bool grey = false, int seed = 0)
{
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            unsigned char *p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            // Adding 1 to the seed turns every check over, so two frames with seeds 0 and 1 differ
            // in green everywhere while red and blue stay the same.
            const bool check = ((x / 3) + (y / 5) + seed) % 2 == 0;
            p[0] = static_cast<unsigned char>(x * 255 / width);
            p[1] = static_cast<unsigned char>(check ? 220 : 30);
            p[2] = static_cast<unsigned char>(y * 255 / height);
        }
    }
    tjhandle compressor = tjInitCompress();
    unsigned char *jpeg = nullptr;
    unsigned long size = 0;
    const int result = tjCompress2(compressor, rgb.data(), width, 0, height, TJPF_RGB, &jpeg,
                                   &size, grey ? TJSAMP_GRAY : TJSAMP_420, 80, 0);
    EXPECT_EQ(result, 0) << tjGetErrorStr2(compressor);
    // The data is copied before tjFree releases it. After a failed compression the size is taken
    // as 0, and the caller gets an empty vector along with the reported failure.
    std::vector<unsigned char> out(jpeg, jpeg + (result == 0 ? size : 0));
    tjFree(jpeg);
    tjDestroy(compressor);
    return out;
}

// The library's own decode of `jpeg` at 1/reduction, as red-green-blue rows.
struct TReference
{
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    // Does no range check: callers hold x and y inside the reduced picture first.
    TRgb At(int x, int y) const
    {
        const unsigned char *p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
        return {p[0], p[1], p[2]};
    }
};

TReference ReferenceDecode(const std::vector<unsigned char> &jpeg, int reduction)
{
    TReference reference;
    tjhandle decoder = tjInitDecompress();
    int subsampling = 0, colours = 0;
    EXPECT_EQ(tjDecompressHeader3(decoder, jpeg.data(), jpeg.size(), &reference.width,
                                  &reference.height, &subsampling, &colours),
              0);
    const tjscalingfactor factor{1, reduction};
    // The header call stored the full size in these fields; from here on they hold the reduced
    // one, rounded up, so 101 x 77 at a half becomes 51 x 39.
    reference.width = TJSCALED(reference.width, factor);
    reference.height = TJSCALED(reference.height, factor);
    reference.rgb.resize(static_cast<std::size_t>(reference.width) * reference.height * 3);
    EXPECT_EQ(tjDecompress2(decoder, jpeg.data(), jpeg.size(), reference.rgb.data(),
                            reference.width, 0, reference.height, TJPF_RGB, 0),
              0)
        << tjGetErrorStr2(decoder);
    tjDestroy(decoder);
    return reference;
}

// Compares every window pixel with the reference decode: shown as it is (its last column and
// row repeated where the window is larger) or stretched to the window by nearest pixel.
void ExpectWindowMatches(TTestWindow &window, const TReference &reference, bool asItIs,
                         int tolerance = 2)
{
    auto snapshot = window.Grab();
    ASSERT_TRUE(snapshot);
    const int w = window.Width(), h = window.Height();
    // Both loops stop at five misses, so that a picture that is wrong all over does not report
    // every pixel.
    int misses = 0;
    for (int y = 0; y < h && misses < 5; ++y) {
        for (int x = 0; x < w && misses < 5; ++x) {
            // Direct painting maps pixels one to one. In a window 353 wide showing 352 columns, x
            // = 352 repeats column 351; a window 350 wide simply cuts off the last two columns.
            int sx = std::min(x, reference.width - 1), sy = std::min(y, reference.height - 1);
            if (!asItIs) {
                // The same centre rule as in Expected, applied to the reduced picture: 704 columns
                // in a window 900 wide give 1799 * 704 / 1800 = 703 for x = 899.
                sx = std::min(reference.width - 1,
                              static_cast<int>(((2LL * x + 1) * reference.width) / (2LL * w)));
                sy = std::min(reference.height - 1,
                              static_cast<int>(((2LL * y + 1) * reference.height) / (2LL * h)));
            }
            // The default tolerance is only 2, because both sides decode the same JPEG and the
            // loss from compression cancels out.
            const auto near = Near(snapshot->At(x, y), reference.At(sx, sy), tolerance);
            if (!near) {
                ++misses;
                ADD_FAILURE() << "at window pixel (" << x << "," << y << "): " << near.message();
            }
        }
    }
}

struct TScaleCase
{
    friend void PrintTo(const TScaleCase &c, std::ostream *out) { *out << c.what; }

    const char *what;
    int width, height; // picture
    int windowWidth, windowHeight;
    int reduction; // the scale the decoder is expected to use
    bool direct;   // painted without a stretch pass
    bool grey;
};

class JpgPaneScaleTest : public ::testing::TestWithParam<TScaleCase>
{
};

TEST_P(JpgPaneScaleTest, PaintsWhatTheReferenceDecodeShows)
{
    const TScaleCase &c = GetParam();
    KQ_OPEN_TEST_WINDOW(window, 0, 0, c.windowWidth, c.windowHeight);
    const auto jpeg = CameraJpeg(c.width, c.height, c.grey);
    // The reference is made at the expected reduction. If the context chose another one, the
    // decoded size below would differ before any pixel is compared.
    const TReference reference = ReferenceDecode(jpeg, c.reduction);
    TContext context;
    ASSERT_EQ(context.Show(jpeg, window->Id()), 1);
    EXPECT_EQ(context.Pane().DecodedWidth(), reference.width);
    EXPECT_EQ(context.Pane().DecodedHeight(), reference.height);
    EXPECT_EQ(context.Pane().PaintedDirect(), c.direct);
    ExpectWindowMatches(*window, reference, c.direct);
    // The next frame of the same size is painted the same way into the same image.
    const auto next = CameraJpeg(c.width, c.height, c.grey, 1);
    ASSERT_EQ(context.Show(next, window->Id()), 1);
    EXPECT_EQ(context.Pane().PaintedDirect(), c.direct);
    ExpectWindowMatches(*window, ReferenceDecode(next, c.reduction), c.direct);
    // Two frames of one size in an unchanged window must share one set of drawing resources.
    EXPECT_EQ(context.Pane().Drawer()->ResourceBuilds(), 1);
}

// These cases put the limit for direct painting at two pixels: 350 to 354 columns take the half
// picture of 352 as it is, while 355 needs the full decode and a stretch. Both directions have to
// fit, as the strip shows. 1001 x 667 at an eighth is 126 x 84, one more than its window each way,
// and is cut.
INSTANTIATE_TEST_SUITE_P(
    Scales, JpgPaneScaleTest,
    ::testing::Values(
        TScaleCase{"CameraFrameOneToOne", 704, 576, 704, 576, 1, true, false},
        // The demonstration program's panes: a pixel over half the camera frame each way.
        TScaleCase{"CameraFrameIntoPane", 704, 576, 353, 289, 2, true, false},
        TScaleCase{"CameraFrameHalf", 704, 576, 352, 288, 2, true, false},
        TScaleCase{"CameraFrameTwoUnderHalf", 704, 576, 350, 286, 2, true, false},
        TScaleCase{"CameraFrameTwoOverHalf", 704, 576, 354, 290, 2, true, false},
        TScaleCase{"CameraFrameThreeOverHalf", 704, 576, 355, 291, 1, false, false},
        TScaleCase{"CameraFrameTwoUnderFull", 704, 576, 702, 574, 1, true, false},
        TScaleCase{"CameraFrameTwoOverFull", 704, 576, 706, 578, 1, true, false},
        TScaleCase{"CameraFrameQuarter", 704, 576, 176, 144, 4, true, false},
        // Half the width fits, the height wants a stretch: the half picture is stretched.
        TScaleCase{"CameraFrameIntoAStrip", 704, 576, 353, 100, 2, false, false},
        TScaleCase{"CameraFrameEnlarged", 704, 576, 900, 700, 1, false, false},
        TScaleCase{"OddOneToOne", 333, 201, 333, 201, 1, true, false},
        TScaleCase{"OddHalfRoundsUp", 333, 201, 167, 101, 2, true, false},
        TScaleCase{"OddEighthCut", 1001, 667, 125, 83, 8, true, false},
        TScaleCase{"OddShrunk", 333, 201, 150, 90, 2, false, false},
        TScaleCase{"GreyOneToOne", 101, 77, 101, 77, 1, true, true},
        TScaleCase{"GreyHalf", 101, 77, 51, 39, 2, true, true}),
    [](const ::testing::TestParamInfo<TScaleCase> &param) {
        return std::string(param.param.what);
    });

TEST(JpgPaneTest, ResizedWindowSwitchesBetweenDirectAndStretchedPainting)
{
    KQ_OPEN_TEST_WINDOW(window, 0, 0, 100, 100); // every step is a resize
    const auto jpeg = CameraJpeg(704, 576);
    TContext context;
    struct Step
    {
        int width, height, reduction;
        bool direct;
    };
    // For 500 x 400 the half picture, 352 x 288, is too small, so the full one is stretched. For
    // 200 x 150 the quarter, 176 x 144, is too small, so the half is used. The last step repeats
    // the first, to show that direct painting comes back after a stretch.
    for (const Step &step : {Step{353, 289, 2, true}, Step{500, 400, 1, false},
                             Step{704, 576, 1, true}, Step{200, 150, 2, false},
                             Step{353, 289, 2, true}}) {
        SCOPED_TRACE(std::to_string(step.width) + "x" + std::to_string(step.height));
        window->Resize(step.width, step.height);
        // Wipes what the step before has painted, so that stale pixels cannot pass for a repaint.
        window->Fill(kBackground);
        ASSERT_EQ(context.Show(jpeg, window->Id()), 1);
        EXPECT_EQ(context.Pane().PaintedDirect(), step.direct);
        ExpectWindowMatches(*window, ReferenceDecode(jpeg, step.reduction), step.direct);
    }
    EXPECT_EQ(context.Pane().DrawerBuilds(), 1) << "the picture size never changed";
}

TEST(JpgPaneTest, DamagedFrameOfTheWindowsSizeLeavesTheWindowAsItWas)
{
    KQ_OPEN_TEST_WINDOW(window, 0, 0, 353, 289);
    const auto first = CameraJpeg(704, 576);
    const auto second = CameraJpeg(704, 576, false, 1);
    TContext context;
    ASSERT_EQ(context.Show(first, window->Id()), 1);
    // The test is about frames painted without a stretch pass, so it must not go on if the window
    // size led to the other way.
    ASSERT_TRUE(context.Pane().PaintedDirect());
    const TReference shown = ReferenceDecode(first, 2);
    ExpectWindowMatches(*window, shown, true);

    std::vector<unsigned char> flipped = second;
    // Inverts 64 bytes from the middle on. The length and the header stay as they were, unlike in
    // the two cut versions below.
    for (std::size_t i = flipped.size() / 2; i < flipped.size() / 2 + 64; ++i)
        flipped[i] = static_cast<unsigned char>(~flipped[i]);
    const std::vector<unsigned char> cut(second.begin(),
                                         second.begin() + static_cast<long>(second.size() / 2));
    const std::vector<unsigned char> cutInHeader(second.begin(), second.begin() + 100);
    ASSERT_EQ(context.Show(cut, window->Id()), 1);
    ExpectWindowMatches(*window, shown, true);
    ASSERT_EQ(context.Show(cutInHeader, window->Id()), 1);
    ExpectWindowMatches(*window, shown, true);
    // Damage inside the data is decoded through, as libjpeg does: the rows above it are the
    // new frame's.
    ASSERT_EQ(context.Show(flipped, window->Id()), 1);
    auto snapshot = window->Grab();
    ASSERT_TRUE(snapshot);
    const TReference next = ReferenceDecode(second, 2);
    // Row 8 lies far above the damage in the middle of the data, so it must already show the
    // second frame. The columns run from 0 to 350 in steps of 7.
    for (int x = 0; x < 353; x += 7)
        EXPECT_TRUE(Near(snapshot->At(x, 8), next.At(std::min(x, 351), 8), 2)) << "x " << x;

    // A sound frame after the damaged ones must replace the whole window, including the rows the
    // damage had spoilt.
    ASSERT_EQ(context.Show(second, window->Id()), 1);
    ExpectWindowMatches(*window, ReferenceDecode(second, 2), true);
    EXPECT_EQ(context.Pane().DrawerBuilds(), 1);
}

TEST(JpgPaneTest, SameSizeReusesTheDrawingObjectAnotherSizeReplacesIt)
{
    // The second window starts at x = 400, beyond the first one's 320 columns, so neither covers
    // the other when it is read back.
    KQ_OPEN_TEST_WINDOW(first, 0, 0, 320, 240);
    KQ_OPEN_TEST_WINDOW(second, 400, 0, 200, 150);
    TContext context;

    ASSERT_EQ(context.Show(MakeJpeg(64, 48, Solid(kRed)), first->Id()), 1);
    EXPECT_EQ(context.Pane().DrawerBuilds(), 1);
    ExpectWindowIs(*first, kRed, "first picture");

    ASSERT_EQ(context.Show(MakeJpeg(64, 48, Solid(kBlue)), first->Id()), 1);
    EXPECT_EQ(context.Pane().DrawerBuilds(), 1) << "same size: the drawing object is reused";
    EXPECT_EQ(context.Pane().Drawer()->ResourceBuilds(), 1);
    ExpectWindowIs(*first, kBlue, "second picture of the same size");

    ASSERT_EQ(context.Show(MakeJpeg(80, 60, Solid(kGreen)), first->Id()), 1);
    EXPECT_EQ(context.Pane().DrawerBuilds(), 2) << "another size: a new drawing object";
    ExpectWindowIs(*first, kGreen, "picture of another size");

    // While the size stays, pictures go to the window the drawing object was made for.
    ASSERT_EQ(context.Show(MakeJpeg(80, 60, Solid(kYellow)), second->Id()), 1);
    EXPECT_EQ(context.Pane().DrawerBuilds(), 2);
    ExpectWindowIs(*first, kYellow, "same size named with another window");
    // Nothing fills this window beforehand, so the check counts on a test window opening in
    // kBackground.
    ExpectWindowIs(*second, kBackground, "window not painted");

    // Only a new picture size leads to a new drawing object, and with it to the window named in
    // the call.
    ASSERT_EQ(context.Show(MakeJpeg(100, 100, Solid(kRed)), second->Id()), 1);
    EXPECT_EQ(context.Pane().DrawerBuilds(), 3);
    ExpectWindowIs(*second, kRed, "new size in the other window");
    ExpectWindowIs(*first, kYellow, "old window keeps its picture");
}

TEST(JpgPaneTest, ResizedWindowIsRepaintedAtItsNewSize)
{
    KQ_OPEN_TEST_WINDOW(window, 0, 0, 320, 200);
    const auto jpeg = MakeJpeg(64, 32, Halves(64));
    TContext context;
    ASSERT_EQ(context.Show(jpeg, window->Id()), 1);
    ExpectWindowShows(*window, Halves(64), 64, 32);

    // The step from 150 x 90 to 151 x 91 shows that even one pixel more counts as a new window
    // size.
    for (auto [width, height] : {std::pair{600, 300}, std::pair{150, 90}, std::pair{151, 91}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        window->Resize(width, height);
        window->Fill(kBackground);
        ASSERT_EQ(context.Show(jpeg, window->Id()), 1);
        auto snapshot = window->Grab();
        ASSERT_TRUE(snapshot);
        // The boundary between the halves follows the window's middle; corners are painted.
        EXPECT_TRUE(Near(snapshot->At(width / 4, height / 2), kRed, kTolerance));
        // The probes sit a quarter of the width in from each side, well away from the boundary,
        // where compression and stretching may mix the two colours.
        EXPECT_TRUE(Near(snapshot->At(3 * width / 4, height / 2), kBlue, kTolerance));
        EXPECT_TRUE(Near(snapshot->At(0, height - 1), kRed, kTolerance));
        EXPECT_TRUE(Near(snapshot->At(width - 1, height - 1), kBlue, kTolerance));
    }
    EXPECT_EQ(context.Pane().DrawerBuilds(), 1) << "the picture size never changed";
    // One build for the opening size of 320 x 200 and one for each of the three resizes.
    EXPECT_EQ(context.Pane().Drawer()->ResourceBuilds(), 4) << "one build per window size";
}

// A progressive picture whose last scan is repeated until it has `scans` scans (the decoder
// warns of the odd progression and reads every one).
std::vector<unsigned char> ProgressiveJpeg(int width, int height, TRgb colour, int scans)
{
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
    for (std::size_t i = 0; i < rgb.size(); i += 3) {
        rgb[i] = static_cast<unsigned char>(colour.r);
        rgb[i + 1] = static_cast<unsigned char>(colour.g);
        rgb[i + 2] = static_cast<unsigned char>(colour.b);
    }
    tjhandle compressor = tjInitCompress();
    unsigned char *jpeg = nullptr;
    unsigned long size = 0;
    const int result = tjCompress2(compressor, rgb.data(), width, 0, height, TJPF_RGB, &jpeg,
                                   &size, TJSAMP_444, 90, TJFLAG_PROGRESSIVE);
    EXPECT_EQ(result, 0) << tjGetErrorStr2(compressor);
    std::vector<unsigned char> out(jpeg, jpeg + (result == 0 ? size : 0));
    tjFree(jpeg);
    tjDestroy(compressor);
    int have = 0;
    std::size_t lastScan = 0;
    // FF DA is the marker that starts a scan. Inside coded picture data an FF byte is followed by
    // 00 or a restart marker, so the pair does not turn up there by chance. After the loop
    // lastScan points at the last scan's header.
    for (std::size_t i = 0; i + 1 < out.size(); ++i)
        if (out[i] == 0xFF && out[i + 1] == 0xDA) {
            ++have;
            lastScan = i;
        }
    EXPECT_GT(have, 1) << "not a progressive picture";
    if (have < 2 || out.size() < 2)
        return out;
    // The scan is copied into a vector of its own because inserting into `out` may move its
    // storage and invalidate iterators into it.
    const std::vector<unsigned char> scan(out.begin() + static_cast<long>(lastScan),
                                          out.end() - 2); // up to the end marker
    // The end marker comes off first so that the copies follow the last scan directly; the two
    // bytes pushed at the end put it back. A picture that already has 10 scans gets 30 copies when
    // 40 are asked for, and none if it has enough.
    out.resize(out.size() - 2);
    for (; have < scans; ++have)
        out.insert(out.end(), scan.begin(), scan.end());
    out.push_back(0xFF);
    out.push_back(0xD9);
    return out;
}

TEST(JpgPaneTest, GarbageAndCutDataPaintNothing)
{
    KQ_OPEN_TEST_WINDOW(window, 0, 0, 200, 150);
    TContext context;
    const auto good = MakeJpeg(64, 48, Solid(kRed));
    ASSERT_EQ(context.Show(good, window->Id()), 1);

    std::vector<unsigned char> random(4096);
    // The fixed seed gives the same bytes in every run, so a failure can be repeated.
    std::mt19937 generator(7);
    for (auto &byte : random)
        byte = static_cast<unsigned char>(generator());
    std::vector<unsigned char> startThenJunk = random;
    startThenJunk[0] = 0xFF;
    startThenJunk[1] = 0xD8;
    // This cut keeps the size of the picture on show; the next one comes from a picture of another
    // size and must not make the context drop its drawing object.
    const std::vector<unsigned char> headerCut(good.begin(), good.begin() + 40);
    const auto otherSize = MakeJpeg(90, 70, Solid(kBlue));
    const std::vector<unsigned char> otherSizeCutInHeader(otherSize.begin(),
                                                          otherSize.begin() + 100);
    const auto detailed = MakeJpeg(256, 256, Gradient(256, 256));
    // Here the header is whole and names 256 x 256, so the context learns a new size before the
    // data runs out. It must still keep the old object and picture width.
    const std::vector<unsigned char> cutInData(
        detailed.begin(), detailed.begin() + static_cast<long>(detailed.size() * 3 / 4));
    const std::vector<unsigned char> endMarkerOnly{0xFF, 0xD8, 0xFF, 0xD9};
    // Each further scan means another pass over the picture, so a file that repeats thousands of
    // them costs far more work than its 64 x 48 pixels suggest. It has to be refused, while the
    // one with 40 scans at the end of the test is painted.
    const auto endlessScans = ProgressiveJpeg(64, 48, kBlue, 5000);

    // A raw pointer and a size, rather than a vector, can also express a null pointer, size 0 and
    // a negative size. The buffers above must outlive the table.
    struct Case
    {
        const char *what;
        const unsigned char *data;
        int32_t size;
    };
    const Case cases[] = {
        {"random bytes", random.data(), static_cast<int32_t>(random.size())},
        {"start marker then junk", startThenJunk.data(),
         static_cast<int32_t>(startThenJunk.size())},
        {"cut inside the header", headerCut.data(), static_cast<int32_t>(headerCut.size())},
        {"another size cut inside the header", otherSizeCutInHeader.data(),
         static_cast<int32_t>(otherSizeCutInHeader.size())},
        {"cut inside the picture data", cutInData.data(), static_cast<int32_t>(cutInData.size())},
        {"start and end markers only", endMarkerOnly.data(),
         static_cast<int32_t>(endMarkerOnly.size())},
        {"progressive picture of 5000 scans", endlessScans.data(),
         static_cast<int32_t>(endlessScans.size())},
        {"size 0", good.data(), 0},
        {"negative size", good.data(), -5},
        {"no data", nullptr, 100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Show takes a vector and works out the size itself, so the exported function is called
        // directly here.
        EXPECT_EQ(JpgPane_showPic(context.Pane().AsContext(), c.data, c.size, window->Id()), 1);
        ExpectWindowIs(*window, kRed, "window keeps its picture");
        // A refused picture must leave the context's state alone as well as the window: no second
        // drawing object, and still the width of the red picture.
        EXPECT_EQ(context.Pane().DrawerBuilds(), 1);
        EXPECT_EQ(context.Pane().PictureWidth(), 64);
    }
    // The context still works; a progressive picture of a usual number of scans paints.
    ASSERT_EQ(context.Show(ProgressiveJpeg(64, 48, kBlue, 40), window->Id()), 1);
    ExpectWindowIs(*window, kBlue, "next good picture");
}

TEST(JpgPaneTest, StrayBytesBetweenSegmentsAreDecodedThrough)
{
    KQ_OPEN_TEST_WINDOW(window, 0, 0, 256, 256);
    TContext context;
    auto jpeg = MakeJpeg(256, 256, Gradient(256, 256));
    // The insertion point is two bytes before the end, which needs at least two bytes to be there.
    ASSERT_GE(jpeg.size(), 2u);
    // Some cameras leave a few bytes before the end marker.
    jpeg.insert(jpeg.end() - 2, {0x00, 0x13, 0x37});
    ASSERT_EQ(context.Show(jpeg, window->Id()), 1);
    ExpectWindowShows(*window, Gradient(256, 256), 256, 256);
}

TEST(JpgPaneTest, PicturesWhoseRowsDoNotFitThePixelBufferAreRefused)
{
    // A quarter of 1024 x 3888 is 256 x 972, so the largest accepted picture fits this window
    // after reduction. 1024 x 3889 must still be refused: the limit is set by the full picture,
    // not by the size it would be decoded to.
    KQ_OPEN_TEST_WINDOW(window, 0, 0, 256, 972);
    TContext context;
    const auto red = MakeJpeg(32, 32, Solid(kRed));
    struct Case
    {
        int width, height;
        bool shown;
    };
    // The sums behind the other cases: 2400 * 3 * 1700 is 12240000, too much; 12000 * 995 is
    // 11940000 and fits. For 1021 x 3899 the bare rows make 11942637 bytes, below the limit, but
    // the padded ones make 11946536, above it.
    const Case cases[] = {
        {1024, 3888, true}, // 3072-byte rows fill the 11943936 bytes exactly
        {1024, 3889, false}, {2400, 1700, false},
        {4000, 995, true},   // wider than the pixmap, rows still fit
        {1021, 3899, false}, // fits in 3063-byte rows, not in rows padded to 3064 bytes
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        // Every case starts from the red 32 x 32 picture, so a refused one has a known picture to
        // leave standing. The build count is read after this call, because going back to red from
        // an accepted picture makes a new object.
        ASSERT_EQ(context.Show(red, window->Id()), 1);
        const int builds = context.Pane().DrawerBuilds();
        EXPECT_EQ(context.Show(MakeJpeg(c.width, c.height, Solid(kGreen), 75), window->Id()), 1);
        ExpectWindowIs(*window, c.shown ? kGreen : kRed, c.shown ? "shown" : "refused");
        if (!c.shown) {
            EXPECT_EQ(context.Pane().DrawerBuilds(), builds);
            EXPECT_EQ(context.Pane().PictureWidth(), 32);
        }
    }
}

TEST(JpgPaneTest, WindowLargerThanThePixmapIsPaintedWhereThePixmapCoversIt)
{
    // Larger than the 2304 x 1296 pixmap in both directions, so that a strip on the right and one
    // at the bottom stay out of reach.
    KQ_OPEN_TEST_WINDOW(window, 0, 0, 2500, 1500);
    TContext context;
    ASSERT_EQ(context.Show(MakeJpeg(64, 32, Halves(64)), window->Id()), 1);
    auto snapshot = window->Grab();
    ASSERT_TRUE(snapshot);
    // The picture is stretched to the whole window (halves meet at x = 1250) ...
    EXPECT_TRUE(Near(snapshot->At(0, 0), kRed, kTolerance));
    // This point tells the two possible stretches apart: stretched to the pixmap's 2304 columns,
    // the halves would meet at 1152 and x = 1200 would be blue.
    EXPECT_TRUE(Near(snapshot->At(1200, 700), kRed, kTolerance));
    EXPECT_TRUE(Near(snapshot->At(1300, 700), kBlue, kTolerance));
    // The last pixel the pixmap covers; the probe at x = 2304 below is the first column past it.
    EXPECT_TRUE(Near(snapshot->At(2303, 1295), kBlue, kTolerance));
    // ... and painted only where the 2304 x 1296 pixmap reaches.
    EXPECT_TRUE(Near(snapshot->At(2304, 700), kBackground, kTolerance));
    EXPECT_TRUE(Near(snapshot->At(2499, 0), kBackground, kTolerance));
    EXPECT_TRUE(Near(snapshot->At(600, 1296), kBackground, kTolerance));
    EXPECT_TRUE(Near(snapshot->At(2499, 1499), kBackground, kTolerance));
}

// Xlib passes no user data to an error handler, so the count has to live outside the test.
int g_programErrors = 0;
int CountingHandler(Display *, XErrorEvent *)
{
    // Stands in for the program's own handler. It only counts and returns, where Xlib's default
    // handler would end the program; Xlib ignores the returned value.
    ++g_programErrors;
    return 0;
}

TEST(JpgPaneTest, WindowsThatAreGonePaintNothingAndTheirErrorsStayInside)
{
    KQ_OPEN_TEST_WINDOW(window, 0, 0, 200, 150);
    KQ_OPEN_TEST_WINDOW(doomed, 300, 0, 120, 90);
    g_programErrors = 0;
    auto *const previous = XSetErrorHandler(&CountingHandler);
    {
        // The block ends the context before the count is checked, so errors raised while it is
        // released are counted too.
        TContext context;
        const auto small = MakeJpeg(40, 30, Solid(kRed));
        // The widths 40, 41, 42 and 43 differ on purpose: a new picture size makes the context
        // turn to the window named in the call. Only the two pictures of width 42 share a size,
        // and the second of them therefore goes to the window that was destroyed.
        EXPECT_EQ(context.Show(small, None), 1);
        EXPECT_EQ(context.Show(MakeJpeg(41, 30, Solid(kRed)), 0x7FFFFFF0), 1);

        // The drawing object's window goes away; a picture of the same size paints nothing.
        ASSERT_EQ(context.Show(MakeJpeg(42, 30, Solid(kBlue)), doomed->Id()), 1);
        doomed->Destroy();
        EXPECT_EQ(context.Show(MakeJpeg(42, 30, Solid(kGreen)), window->Id()), 1);
        // The call still returns 1, but the drawing object gave up its resources when it found its
        // window gone.
        EXPECT_FALSE(context.Pane().Drawer()->HasResources());
        ExpectWindowIs(*window, kBackground, "not the drawing object's window");

        // A picture of another size starts afresh in the window it names.
        EXPECT_EQ(context.Show(MakeJpeg(43, 30, Solid(kGreen)), window->Id()), 1);
        ExpectWindowIs(*window, kGreen, "new drawing object");
    }
    EXPECT_EQ(g_programErrors, 0) << "the context's X errors reached the program's handler";
    // XSetErrorHandler returns the handler it replaces, so this one call puts the earlier handler
    // back and shows that the context had not left its own in place.
    EXPECT_EQ(XSetErrorHandler(previous), &CountingHandler)
        << "the program's X error handler must be left in place";
}

TEST(JpgPaneTest, ContextsInDifferentThreadsPaintAtTheSameTime)
{
    KQ_OPEN_TEST_WINDOW(left, 0, 0, 300, 200);
    KQ_OPEN_TEST_WINDOW(right, 400, 0, 300, 200);
    // Each thread changes the picture size on every call, so drawing objects are made all the
    // time, and the left one keeps naming a window that does not exist (X errors).
    auto paint = [](Window window, TRgb colour, bool withErrors) {
        // Each thread makes and releases its own context; none is shared between the two.
        TContext context;
        for (int i = 0; i < 30; ++i) {
            // These pictures are 20 to 49 wide and the others 60 to 89, so no two calls in a row
            // have the same size. Xlib keeps one error handler for the whole process, so the
            // errors of this thread come up while the other one is painting.
            if (withErrors)
                context.Show(MakeJpeg(20 + i, 20, Solid(colour)), 0x7FFFFFF0);
            context.Show(MakeJpeg(60 + i, 40, Solid(colour)), window);
        }
    };
    // The threads get the window id and the colour by value. The window objects themselves are
    // used by the main thread only, after both joins, when nothing paints any more.
    std::thread first(paint, left->Id(), kGreen, true);
    std::thread second(paint, right->Id(), kBlue, false);
    first.join();
    second.join();
    ExpectWindowIs(*left, kGreen, "left window");
    ExpectWindowIs(*right, kBlue, "right window");
}

} // namespace
