// What a decode at each of libjpeg's scales costs, to choose the scales the video painter uses:
// a 704x576 camera frame (4:2:0, quality 80; parksim's frame of flat colours and a camera-like
// one with detail) decoded at M/8 of its size for M = 1 to 8 into 4-byte pixels, header
// included, nothing painted. The painter uses only 8/8, 4/8, 2/8 and 1/8.
//   bench_JpegScaleBench [--benchmark_repetitions=5 --benchmark_report_aggregates_only=true]
#include "sim/TSimPictures.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <jpeglib.h>
#include <string>
#include <turbojpeg.h>
#include <vector>

namespace {

// Draws the picture from a fixed seed, so every run decodes the same image. Returns an empty
// string when compression fails.
std::string DetailedFrame()
{
    const int width = TSimPictures::Width, height = TSimPictures::Height;
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
    unsigned seed = 12345;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Unsigned arithmetic wraps by definition, so the overflow is intended. The noise is
            // taken from the upper bits because the low bits of such a generator repeat after
            // short periods; it ranges from -12 to 12.
            seed = seed * 1103515245u + 12345u;
            const int noise = static_cast<int>((seed >> 16) % 25) - 12;
            const double wave = 40 * std::sin(x / 37.0) * std::cos(y / 23.0);
            // Red rises from left to right and green from top to bottom. Blue is 230 in the 96x64
            // blocks whose column plus row divides by 5, otherwise 90, which adds hard edges.
            const int base[3] = {x * 255 / width, y * 255 / height, ((x / 96) + (y / 64)) % 5 ? 90 : 230};
            for (int c = 0; c < 3; ++c)
                rgb[(static_cast<std::size_t>(y) * width + x) * 3 + static_cast<std::size_t>(c)] =
                    static_cast<unsigned char>(std::clamp(base[c] + static_cast<int>(wave) + noise, 0, 255));
        }
    }
    tjhandle compressor = tjInitCompress();
    unsigned char *jpeg = nullptr;
    unsigned long size = 0;
    std::string bytes;
    // With a null buffer and no flags the library allocates the output itself, so it must be
    // released with tjFree. Pitch 0 means rows without padding.
    if (tjCompress2(compressor, rgb.data(), width, 0, height, TJPF_RGB, &jpeg, &size, TJSAMP_420, 80, 0) == 0)
        bytes.assign(reinterpret_cast<const char *>(jpeg), size);
    tjFree(jpeg);
    tjDestroy(compressor);
    return bytes;
}

void BM_DecodeAtScale(benchmark::State &state)
{
    // Static, so the picture is compressed once for all scales and outside the timed loop.
    static const std::string detailed = DetailedFrame();
    const std::string &jpeg = state.range(1) ? detailed : TSimPictures::VideoFrame(0);
    const auto eighths = static_cast<unsigned>(state.range(0));
    // Sized for 8/8, the largest scale; smaller ones fill only the front of it.
    std::vector<unsigned char> pixels(static_cast<std::size_t>(TSimPictures::Width) * TSimPictures::Height * 4);
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    // Must be set before the decompressor is created, which already reports through it. The
    // standard handler ends the process on a fatal error, so the loop checks no results.
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    unsigned width = 0, height = 0;
    for (auto _ : state) {
        // The source is used up by each decode and has to be set again, while the decompressor
        // itself is reused.
        jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(jpeg.data()), jpeg.size());
        jpeg_read_header(&info, TRUE);
        // Reading the header resets the output settings to defaults, so colour space and scale
        // must be set after it and before the decompression starts.
        info.out_color_space = JCS_EXT_BGRX;
        info.scale_num = eighths;
        info.scale_denom = 8;
        jpeg_start_decompress(&info);
        width = info.output_width;
        height = info.output_height;
        JSAMPROW rows[16];
        // jpeg_read_scanlines may deliver fewer rows than asked for. The loop therefore follows
        // output_scanline, which the library advances, and works out the row pointers anew each
        // time.
        while (info.output_scanline < info.output_height) {
            const unsigned count = std::min(16u, info.output_height - info.output_scanline);
            for (unsigned i = 0; i < count; ++i)
                rows[i] = pixels.data() + std::size_t{width} * 4 * (info.output_scanline + i);
            jpeg_read_scanlines(&info, rows, count);
        }
        jpeg_finish_decompress(&info);
        benchmark::DoNotOptimize(pixels.data());
    }
    jpeg_destroy_decompress(&info);
    state.SetLabel(std::string(state.range(1) ? "detailed " : "parksim ") + std::to_string(eighths) + "/8 -> " +
                   std::to_string(width) + "x" + std::to_string(height));
}
// Every scale is run with both pictures, 16 runs in all; the second argument is 0 for parksim's
// frame and 1 for the detailed one.
BENCHMARK(BM_DecodeAtScale)->ArgsProduct({{8, 7, 6, 5, 4, 3, 2, 1}, {0, 1}})->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
