// Timing driver of bench/jpgpane_bench.sh: paints a 1920 x 1080 JPEG into a 960 x 540 window
// with JpgPane_showPic and, in the same run and alternating with it, lets djpeg decode the same
// file, then prints the medians. Also shown for reference: the full-size decode alone inside
// this process, the half-scale decode that showPic does for this window, and a djpeg run on a 16 x
// 16 picture (the cost of starting djpeg at all).
//
//   jpgpane_bench [RUNS]        (default 40; exit 77 when no X display can be opened)

#include "jpgpane/JpgPane.h"

#include <X11/Xlib.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <turbojpeg.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

using TClock = std::chrono::steady_clock;

double Millis(TClock::time_point from, TClock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Takes a copy, so sorting leaves the caller's samples in run order. An even count averages the
// middle two: 40 samples use indexes 19 and 20. The list must not be empty, which main ensures by
// making at least one run.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// A picture with the detail of a camera frame: gradients, edges and sensor-like noise.
std::vector<unsigned char> MakeJpeg(int width, int height)
{
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
    // A fixed seed makes every run of the program compress the same pixels, so timings can be
    // compared between runs.
    unsigned seed = 12345;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            seed = seed * 1103515245u + 12345u;
            // The remainder is 0 to 24, so the noise lies between -12 and 12.
            const int noise = static_cast<int>((seed >> 16) % 25) - 12;
            const double wave = 40 * std::sin(x / 37.0) * std::cos(y / 23.0);
            // Cells of 96 x 64 pixels form diagonal bands: x = 96, y = 256 gives 1 + 4 = 5, which
            // is in a bright band.
            const bool stripe = ((x / 96) + (y / 64)) % 5 == 0;
            unsigned char *p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            const int base[3] = {x * 255 / width, y * 255 / height, stripe ? 230 : 90};
            // The sum can leave the byte range, as 230 + 40 + 12 = 282 does, so it is clamped
            // before the cast, which would otherwise wrap it to 26.
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<unsigned char>(
                    std::clamp(base[c] + static_cast<int>(wave) + noise, 0, 255));
        }
    }
    tjhandle compressor = tjInitCompress();
    unsigned char *jpeg = nullptr;
    unsigned long size = 0;
    // The null buffer lets TurboJPEG allocate the output, and pitch 0 means the rows are packed
    // without padding, as rgb is.
    if (tjCompress2(compressor, rgb.data(), width, 0, height, TJPF_RGB, &jpeg, &size, TJSAMP_420,
                    85, 0) != 0) {
        std::fprintf(stderr, "cannot make the test picture: %s\n", tjGetErrorStr2(compressor));
        std::exit(2);
    }
    std::vector<unsigned char> result(jpeg, jpeg + size);
    // The buffer belongs to TurboJPEG's allocator, so it is copied into the vector first and then
    // released with tjFree.
    tjFree(jpeg);
    tjDestroy(compressor);
    return result;
}

std::string WriteTemp(const std::vector<unsigned char> &data)
{
    // mkstemp replaces the X characters in place, so this must be a writable array, and the
    // returned string is the real file name. The caller has to unlink it.
    char path[] = "/tmp/jpgpane_bench_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0 || write(fd, data.data(), data.size()) != static_cast<ssize_t>(data.size())) {
        std::perror("temporary file");
        std::exit(2);
    }
    close(fd);
    return path;
}

// Wall time of one `djpeg -outfile /dev/null FILE`, start to exit.
double RunDjpeg(const std::string &file)
{
    const char *argv[] = {"djpeg", "-outfile", "/dev/null", file.c_str(), nullptr};
    const auto start = TClock::now();
    pid_t pid = 0;
    // The spawn call searches PATH and returns its error number directly instead of setting errno.
    if (posix_spawnp(&pid, "djpeg", nullptr, nullptr, const_cast<char **>(argv), environ) != 0) {
        std::fprintf(stderr, "cannot start djpeg (package libjpeg-turbo-progs)\n");
        std::exit(2);
    }
    int status = 0;
    // The clock stops only after the child has been reaped, so process start and exit count
    // towards the result.
    waitpid(pid, &status, 0);
    const auto end = TClock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "djpeg failed\n");
        std::exit(2);
    }
    return Millis(start, end);
}

} // namespace

int main(int argc, char **argv)
{
    // Text that is not a number becomes 0 in atoi and is raised to 1, so the medians have at least
    // one sample.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
    Display *display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "no X display (set DISPLAY or run under xvfb-run)\n");
        return 77;
    }
    const int screen = DefaultScreen(display);
    const Window window =
        XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 960, 540, 0, 0, 0);
    // Exposure events must be selected before the window is mapped, or the first Expose could be
    // missed and the loop below would wait forever.
    XSelectInput(display, window, ExposureMask);
    XMapWindow(display, window);
    XEvent event;
    do
        XNextEvent(display, &event);
    while (event.type != Expose);

    const std::vector<unsigned char> jpeg = MakeJpeg(1920, 1080);
    const std::vector<unsigned char> tiny = MakeJpeg(16, 16);
    const std::string file = WriteTemp(jpeg);
    const std::string tinyFile = WriteTemp(tiny);

    JpgPaneContext *context = JpgPane_Init();
    tjhandle decoder = tjInitDecompress();
    // Sized for the full decode, 1920 * 1080 * 3 = 6220800 bytes; the half-scale decode reuses it
    // and fills only a quarter.
    std::vector<unsigned char> full(static_cast<std::size_t>(1920) * 1080 * 3);
    std::vector<double> show, djpeg, decode, halfDecode, djpegStart;
    // The three rounds below zero run all the measurements but are not recorded. Each round times
    // every variant once, so a change in machine load during the run falls on all of them alike.
    for (int i = -3; i < runs; ++i) {
        auto start = TClock::now();
        JpgPane_showPic(context, jpeg.data(), static_cast<int32_t>(jpeg.size()), window);
        const double showMs = Millis(start, TClock::now());
        const double djpegMs = RunDjpeg(file);
        start = TClock::now();
        tjDecompress2(decoder, jpeg.data(), jpeg.size(), full.data(), 1920, 0, 1080, TJPF_RGB, 0);
        const double decodeMs = Millis(start, TClock::now());
        start = TClock::now();
        // Asking for 960 x 540 makes TurboJPEG scale by 1/2 while decoding, which costs less than
        // a full decode followed by shrinking.
        tjDecompress2(decoder, jpeg.data(), jpeg.size(), full.data(), 960, 0, 540, TJPF_BGR, 0);
        const double halfMs = Millis(start, TClock::now());
        const double startMs = RunDjpeg(tinyFile);
        if (i < 0)
            continue; // warm-up
        show.push_back(showMs);
        djpeg.push_back(djpegMs);
        decode.push_back(decodeMs);
        halfDecode.push_back(halfMs);
        djpegStart.push_back(startMs);
    }
    JpgPane_Release(context);
    tjDestroy(decoder);
    unlink(file.c_str());
    unlink(tinyFile.c_str());
    XCloseDisplay(display);

    const double showMedian = Median(show);
    const double djpegMedian = Median(djpeg);
    std::printf("picture 1920x1080 (%zu bytes), window 960x540, %d runs, medians:\n", jpeg.size(),
                runs);
    std::printf("  JpgPane_showPic                  %7.2f ms\n", showMedian);
    std::printf("  djpeg (process, same file)       %7.2f ms\n", djpegMedian);
    std::printf("  ratio showPic / djpeg            %7.2f (aim: at most 1.50)\n",
                showMedian / djpegMedian);
    std::printf("  for reference:\n");
    std::printf("  full-size decode in process      %7.2f ms\n", Median(decode));
    std::printf("  half-scale decode in process     %7.2f ms (what showPic decodes)\n",
                Median(halfDecode));
    std::printf("  djpeg of a 16x16 picture         %7.2f ms (starting djpeg)\n",
                Median(djpegStart));
    return 0;
}
