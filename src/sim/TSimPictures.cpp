/*
 * Draws the simulated camera pictures as raw RGB in memory and compresses them to JPEG with
 * TurboJPEG. The first call of either accessor builds the whole set behind a once flag, so
 * concurrent first callers wait for it. Later calls return references into that one static object,
 * which is not changed again.
 */
#include "sim/TSimPictures.h"

#include <mutex>
#include <turbojpeg.h>
#include <vector>

namespace {

// Gives an empty string when the compressor can't be created or fails. The JPEG buffer is
// allocated by the library, hence tjFree.
std::string Encode(const std::vector<unsigned char> &rgb, int width, int height)
{
    tjhandle handle = tjInitCompress();
    unsigned char *jpeg = nullptr;
    unsigned long size = 0;
    std::string bytes;
    if (handle && tjCompress2(handle, rgb.data(), width, 0, height, TJPF_RGB, &jpeg, &size,
                              TJSAMP_420, 80, 0) == 0)
        bytes.assign(reinterpret_cast<const char *>(jpeg), size);
    tjFree(jpeg);
    if (handle)
        tjDestroy(handle);
    return bytes;
}

struct TPictures
{
    std::vector<std::string> frames;
    std::string plate;
};

const TPictures &Pictures()
{
    static std::once_flag once;
    static TPictures pictures;
    std::call_once(once, [] {
        using namespace TSimPictures;
        std::vector<unsigned char> rgb(static_cast<size_t>(Width * Height * 3));
        for (int n = 0; n < Frames; ++n) {
            // The bar starts at 0 for n = 0, at 27 for n = 1 (664 / 24 rounded down) and at 664
            // for n = 24, where it touches the right edge.
            const int barAt = n * (Width - 40) / (Frames - 1);
            for (int y = 0; y < Height; ++y) {
                for (int x = 0; x < Width; ++x) {
                    unsigned char *p = &rgb[static_cast<size_t>((y * Width + x) * 3)];
                    if (y < Height / 2) {
                        p[0] = 200, p[1] = 40, p[2] = 40;
                    } else {
                        const unsigned char v = x >= barAt && x < barAt + 40 ? 255 : 90;
                        p[0] = p[1] = p[2] = v;
                    }
                }
            }
            pictures.frames.push_back(Encode(rgb, Width, Height));
        }
        std::vector<unsigned char> plate(160 * 48 * 3);
        for (size_t i = 0; i < plate.size(); i += 3)
            plate[i] = 20, plate[i + 1] = 60, plate[i + 2] = 200;
        pictures.plate = Encode(plate, 160, 48);
    });
    return pictures;
}

} // namespace

const std::string &TSimPictures::VideoFrame(int n)
{
    const auto &frames = Pictures().frames;
    // The second modulo handles negative n: -1 gives -1 + 25 = 24.
    return frames[static_cast<size_t>(((n % Frames) + Frames) % Frames)];
}

const std::string &TSimPictures::PlatePicture()
{
    return Pictures().plate;
}
