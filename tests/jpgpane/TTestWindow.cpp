/*
 * Encodes test pictures as JPEG in memory and drives a real X11 window whose pixels can be read
 * back. A picture is a function from position to colour, sampled into packed RGB before
 * compression. The window side creates and maps the window, then waits for the server after its
 * requests so that a grab sees their result. Colours pass through the visual's channel masks in
 * both directions: into a pixel value for filling, back to 0..255 when a snapshot is read. A
 * snapshot owns its image and does not need the window afterwards.
 */
#include "TTestWindow.h"

#include <X11/Xutil.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ostream>
#include <thread>
#include <turbojpeg.h>

std::ostream &operator<<(std::ostream &out, const TRgb &colour)
{
    return out << "rgb(" << colour.r << "," << colour.g << "," << colour.b << ")";
}

::testing::AssertionResult Near(const TRgb &actual, const TRgb &expected, int tolerance)
{
    if (std::abs(actual.r - expected.r) <= tolerance &&
        std::abs(actual.g - expected.g) <= tolerance &&
        std::abs(actual.b - expected.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << actual << " is not within " << tolerance << " of " << expected;
}

std::vector<unsigned char> MakeJpeg(int width, int height, const TPicture &picture, int quality,
                                    bool grey)
{
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const TRgb c = picture(x, y);
            // Rows follow each other without padding: at width 4, pixel (1, 2) starts at byte (2 *
            // 4 + 1) * 3 = 27. The cast keeps the product out of int range limits.
            unsigned char *p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            p[0] = static_cast<unsigned char>(c.r);
            p[1] = static_cast<unsigned char>(c.g);
            p[2] = static_cast<unsigned char>(c.b);
        }
    }
    tjhandle compressor = tjInitCompress();
    unsigned char *jpeg = nullptr;
    unsigned long size = 0;
    // Pitch 0 means rows of exactly width * 3 bytes, as laid out above. With jpeg null the library
    // allocates the output itself, hence tjFree below.
    const int result = tjCompress2(compressor, rgb.data(), width, 0, height, TJPF_RGB, &jpeg, &size,
                                   grey ? TJSAMP_GRAY : TJSAMP_444, quality, 0);
    EXPECT_EQ(result, 0) << tjGetErrorStr2(compressor);
    std::vector<unsigned char> out;
    if (result == 0)
        out.assign(jpeg, jpeg + size);
    tjFree(jpeg);
    tjDestroy(compressor);
    return out;
}

TPicture Solid(TRgb colour)
{
    return [colour](int, int) { return colour; };
}

TPicture Gradient(int width, int height)
{
    return [width, height](int x, int y) {
        // Dividing by width - 1 brings the last column to exactly 255 (width 5 gives 0, 63, 127,
        // 191, 255); max avoids dividing by zero at width 1.
        const int r = x * 255 / std::max(1, width - 1);
        const int g = y * 255 / std::max(1, height - 1);
        const int b = 255 - (x + y) * 255 / std::max(1, width + height - 2);
        return TRgb{r, g, b};
    };
}

TPicture Halves(int width)
{
    return [width](int x, int) { return x < width / 2 ? TRgb{230, 20, 20} : TRgb{20, 20, 230}; };
}

namespace {

int Channel(unsigned long pixel, unsigned long mask)
{
    // A zero mask has no lowest set bit, so the loop below would never end.
    if (mask == 0)
        return 0;
    int shift = 0;
    while (!((mask >> shift) & 1))
        ++shift;
    const unsigned long top = mask >> shift;
    // With mask 0xF800 the shift is 11 and top, the largest value the channel holds, is 31; a
    // stored 15 becomes 15 * 255 / 31 = 123.
    return static_cast<int>(((pixel & mask) >> shift) * 255 / top);
}

} // namespace

TSnapshot::TSnapshot(XImage *image, Visual *visual)
    : m_image(image), m_masks{visual->red_mask, visual->green_mask, visual->blue_mask}
{}

TSnapshot::~TSnapshot()
{
    if (m_image)
        XDestroyImage(m_image);
}

TRgb TSnapshot::At(int x, int y) const
{
    const unsigned long pixel = XGetPixel(m_image, x, y);
    return {Channel(pixel, m_masks[0]), Channel(pixel, m_masks[1]), Channel(pixel, m_masks[2])};
}

int TSnapshot::Width() const
{
    return m_image->width;
}

int TSnapshot::Height() const
{
    return m_image->height;
}

Display *OpenTestDisplay()
{
    const char *name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0')
        return nullptr;
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (Display *display = XOpenDisplay(nullptr))
            return display;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return nullptr;
}

std::unique_ptr<TTestWindow> TTestWindow::Open(int x, int y, int width, int height,
                                               std::string *why)
{
    Display *display = OpenTestDisplay();
    if (display == nullptr) {
        const char *name = std::getenv("DISPLAY");
        *why = std::string("no X display can be opened (DISPLAY=") + (name ? name : "unset") +
               "); run the tests under xvfb-run, as scripts/test.sh does";
        return nullptr;
    }
    const int screen = DefaultScreen(display);
    // The window has to fit on the screen because XGetImage raises an error for a rectangle that
    // is partly off it. At x = 100 and width 800 the screen must be at least 900 wide.
    if (DisplayWidth(display, screen) < x + width || DisplayHeight(display, screen) < y + height) {
        *why = "the X screen is " + std::to_string(DisplayWidth(display, screen)) + "x" +
               std::to_string(DisplayHeight(display, screen)) + ", too small for a " +
               std::to_string(width) + "x" + std::to_string(height) +
               " window (scripts/test.sh starts Xvfb at 2560x1600)";
        XCloseDisplay(display);
        return nullptr;
    }
    if (DefaultVisual(display, screen)->c_class != TrueColor) {
        *why = "the X screen's default visual is not TrueColor";
        XCloseDisplay(display);
        return nullptr;
    }
    // From here the window object owns the connection and its destructor closes it. m_display must
    // be set before PixelOf, which looks up the visual through it.
    std::unique_ptr<TTestWindow> window(new TTestWindow);
    window->m_display = display;
    window->m_width = width;
    window->m_height = height;
    XSetWindowAttributes attributes{};
    attributes.background_pixel = window->PixelOf({255, 0, 255});
    attributes.override_redirect = True; // placed exactly where asked, window manager or not
    attributes.backing_store = Always;
    attributes.event_mask = ExposureMask | StructureNotifyMask;
    window->m_window =
        XCreateWindow(display, RootWindow(display, screen), x, y, static_cast<unsigned>(width),
                      static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                      CWBackPixel | CWOverrideRedirect | CWBackingStore | CWEventMask, &attributes);
    XMapRaised(display, window->m_window);
    XEvent event;
    // Mapping is asynchronous, and XGetImage fails on a window that is not yet viewable.
    // XWindowEvent sends the queued requests and blocks until an Expose arrives.
    do
        XWindowEvent(display, window->m_window, ExposureMask, &event);
    while (event.type != Expose);
    XSync(display, False);
    return window;
}

TTestWindow::~TTestWindow()
{
    if (m_window)
        XDestroyWindow(m_display, m_window);
    XCloseDisplay(m_display);
}

unsigned long TTestWindow::PixelOf(TRgb colour) const
{
    Visual *visual = DefaultVisual(m_display, DefaultScreen(m_display));
    auto place = [](int value, unsigned long mask) {
        int shift = 0;
        while (mask && !((mask >> shift) & 1))
            ++shift;
        // Scales 0..255 down to the channel's width, rounding down. For a 5-bit channel 128
        // becomes 128 * 31 / 255 = 15, which a snapshot reads back as 123, so compare such colours
        // with a tolerance.
        return ((static_cast<unsigned long>(value) * (mask >> shift) / 255) << shift) & mask;
    };
    return place(colour.r, visual->red_mask) | place(colour.g, visual->green_mask) |
           place(colour.b, visual->blue_mask);
}

void TTestWindow::Fill(TRgb colour)
{
    XSetWindowBackground(m_display, m_window, PixelOf(colour));
    XClearWindow(m_display, m_window);
    XSync(m_display, False);
}

void TTestWindow::Resize(int width, int height)
{
    XResizeWindow(m_display, m_window, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XEvent event;
    // Other structure events, such as the one from mapping, are taken and dropped until the
    // requested size is reported. The size must differ from the current one: the server sends no
    // ConfigureNotify when nothing changes.
    do
        XWindowEvent(m_display, m_window, StructureNotifyMask, &event);
    while (event.type != ConfigureNotify || event.xconfigure.width != width ||
           event.xconfigure.height != height);
    m_width = width;
    m_height = height;
    XSync(m_display, False);
}

void TTestWindow::Destroy()
{
    XDestroyWindow(m_display, m_window);
    XSync(m_display, False);
    m_window = 0;
}

std::unique_ptr<TSnapshot> TTestWindow::Grab()
{
    // This waits for requests made on this connection only. Whoever draws through another
    // connection must sync that one before the grab.
    XSync(m_display, False);
    XImage *image = XGetImage(m_display, m_window, 0, 0, static_cast<unsigned>(m_width),
                              static_cast<unsigned>(m_height), AllPlanes, ZPixmap);
    if (image == nullptr)
        return nullptr;
    return std::make_unique<TSnapshot>(image, DefaultVisual(m_display, DefaultScreen(m_display)));
}
