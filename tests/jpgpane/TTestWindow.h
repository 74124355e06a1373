#pragma once

// clang-format off
// GoogleTest first: Xlib defines None, a name GoogleTest uses.
#include <gtest/gtest.h>
#include <X11/Xlib.h>
// clang-format on

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Helpers of the JpgPane tests: pictures made with the JPEG encoder, and real X11 windows on
// the test display whose contents are read back.

struct TRgb
{
    int r = 0, g = 0, b = 0;
    bool operator==(const TRgb &) const = default;
};

std::ostream &operator<<(std::ostream &out, const TRgb &colour);

// True when every channel is within `tolerance` (JPEG is lossy).
::testing::AssertionResult Near(const TRgb &actual, const TRgb &expected, int tolerance);

using TPicture = std::function<TRgb(int x, int y)>;

// Encodes width x height pixels given by `picture` as a JPEG (4:4:4 unless told; grey when
// grey is true).
std::vector<unsigned char> MakeJpeg(int width, int height, const TPicture &picture,
                                    int quality = 95, bool grey = false);

TPicture Solid(TRgb colour);
// Red rising from left to right, green from top to bottom, blue falling along the diagonal.
TPicture Gradient(int width, int height);
// Left half red, right half blue.
TPicture Halves(int width);

// Opens a connection to $DISPLAY; nullptr when none is named or it keeps refusing. An X server
// that resets when its last client leaves (Xvfb without -noreset) refuses connections for a
// moment after the previous test program ended, so refusals are retried for a few seconds.
Display *OpenTestDisplay();

// The contents of a window, read back with XGetImage.
class TSnapshot final
{
public:
    TSnapshot(XImage *image, Visual *visual);
    ~TSnapshot();
    TSnapshot(const TSnapshot &) = delete;
    TSnapshot &operator=(const TSnapshot &) = delete;
    TRgb At(int x, int y) const;
    int Width() const;
    int Height() const;

private:
    XImage *m_image;
    unsigned long m_masks[3];
};

// A mapped top-level window on its own connection to $DISPLAY.
class TTestWindow final
{
public:
    // nullptr (and the reason in *why) when no display can be opened or the screen is smaller
    // than the window.
    static std::unique_ptr<TTestWindow> Open(int x, int y, int width, int height, std::string *why);
    ~TTestWindow();
    TTestWindow(const TTestWindow &) = delete;
    TTestWindow &operator=(const TTestWindow &) = delete;

    Window Id() const { return m_window; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    Display *Connection() const { return m_display; }

    // Paints the whole window in one colour (its background) and waits until that is done.
    void Fill(TRgb colour);
    // Resizes the window and waits until the server has done it.
    void Resize(int width, int height);
    // Destroys the window; its id then names nothing.
    void Destroy();
    std::unique_ptr<TSnapshot> Grab();

private:
    TTestWindow() = default;
    unsigned long PixelOf(TRgb colour) const;

    Display *m_display = nullptr;
    Window m_window = 0;
    int m_width = 0, m_height = 0;
};

// Opens a test window at (x, y) of width x height pixels, or skips the current test.
#define KQ_OPEN_TEST_WINDOW(var, x, y, width, height)                                              \
    std::string var##Why;                                                                          \
    auto var = TTestWindow::Open(x, y, width, height, &var##Why);                                  \
    if (!var)                                                                                      \
    GTEST_SKIP() << var##Why
