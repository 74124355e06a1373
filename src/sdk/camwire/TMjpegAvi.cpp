/*
 * Writes a recording as one or more AVI files, putting the headers of each in place twice.
 * OpenPart writes them with zero counts to reserve the space, AddFrame appends one chunk per frame
 * and notes its offset and size, and FinishPart appends the index, then rewinds and overwrites the
 * headers with the final figures. AddFrame moves to a new part by itself when the next frame would
 * not fit. m_size follows the write position, and a failed write clears m_ok, after which the part
 * takes no more frames.
 */
#include "sdk/camwire/TMjpegAvi.h"

#include <algorithm>
#include <chrono>

namespace {

void U32(std::string *out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void U16(std::string *out, uint16_t value)
{
    out->push_back(static_cast<char>(value & 0xFF));
    out->push_back(static_cast<char>(value >> 8));
}

// The headers up to and including "LIST....movi"; sizes from the arguments. The rate is
// rate / scale frames per second; microsPerFrame is scale (rate 1,000,000).
std::string Headers(int width, int height, uint32_t microsPerFrame, uint32_t frames,
                    uint32_t largest, uint32_t riffSize, uint32_t moviSize)
{
    // A peak estimate from the largest frame: 50,000 bytes every 40,000 microseconds gives
    // 1,250,000. The product needs 64 bits, and max keeps the divisor from being zero.
    const uint64_t bytesPerSecond =
        static_cast<uint64_t>(largest) * 1000000u / std::max<uint32_t>(microsPerFrame, 1);
    // Every field has a fixed width, so the length is the same for all arguments. FinishPart
    // depends on that: longer headers would overwrite the first frame.
    std::string h;
    h += "RIFF";
    U32(&h, riffSize);
    h += "AVI LIST";
    // Counts what follows up to the movi list: "hdrl", avih (8 + 56), the inner list header and
    // "strl", strh (8 + 56) and strf (8 + 40), 192 bytes in all. It has to change along with the
    // fields below.
    U32(&h, 4 + 8 + 56 + 8 + 4 + 8 + 56 + 8 + 40);
    h += "hdrlavih";
    U32(&h, 56);
    U32(&h, microsPerFrame);
    U32(&h, static_cast<uint32_t>(std::min<uint64_t>(bytesPerSecond, 0xFFFFFFFFu)));
    U32(&h, 0);    // padding granularity
    U32(&h, 0x10); // AVIF_HASINDEX
    U32(&h, frames);
    U32(&h, 0); // initial frames
    U32(&h, 1); // streams
    U32(&h, largest);
    U32(&h, static_cast<uint32_t>(width));
    U32(&h, static_cast<uint32_t>(height));
    for (int i = 0; i < 4; ++i)
        U32(&h, 0);
    h += "LIST";
    U32(&h, 4 + 8 + 56 + 8 + 40);
    h += "strlstrh";
    U32(&h, 56);
    h += "vidsMJPG";
    U32(&h, 0);              // flags
    U16(&h, 0);              // priority
    U16(&h, 0);              // language
    U32(&h, 0);              // initial frames
    U32(&h, microsPerFrame); // scale
    U32(&h, 1000000);        // rate
    U32(&h, 0);              // start
    U32(&h, frames);         // length
    U32(&h, largest);        // suggested buffer
    U32(&h, 0xFFFFFFFFu);    // quality
    U32(&h, 0);              // sample size
    U16(&h, 0);
    U16(&h, 0);
    U16(&h, static_cast<uint16_t>(width));
    U16(&h, static_cast<uint16_t>(height));
    h += "strf";
    U32(&h, 40);
    U32(&h, 40);
    U32(&h, static_cast<uint32_t>(width));
    U32(&h, static_cast<uint32_t>(height));
    U16(&h, 1);
    U16(&h, 24);
    h += "MJPG";
    U32(&h, static_cast<uint32_t>(static_cast<uint64_t>(width) * height * 3));
    for (int i = 0; i < 4; ++i)
        U32(&h, 0);
    h += "LIST";
    U32(&h, moviSize);
    h += "movi";
    return h;
}

int64_t NowMicros()
{
    // The steady clock, so that setting the system time during a recording does not distort the
    // frame rate.
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// "dir/rec.avi", 2 -> "dir/rec_2.avi"
std::string PartPath(const std::string &path, size_t part)
{
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    // A dot counts only in the last path component: "a.b/rec" with part 2 becomes "a.b/rec_2".
    const size_t cut = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                           ? dot
                           : path.size();
    return path.substr(0, cut) + "_" + std::to_string(part) + path.substr(cut);
}

} // namespace

bool TMjpegAvi::JpegSize(const std::string &jpeg, int *width, int *height)
{
    // char may be signed, and then a comparison with 0xFF would fail without the cast.
    const auto byte = [&](size_t at) { return static_cast<uint8_t>(jpeg[at]); };
    if (jpeg.size() < 4 || byte(0) != 0xFF || byte(1) != 0xD8)
        return false;
    size_t at = 2;
    while (at + 4 <= jpeg.size()) {
        if (byte(at) != 0xFF)
            return false;
        const uint8_t marker = byte(at + 1);
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) // end of image, start of scan: no frame header
            return false;
        // Big-endian, and it counts its own two bytes. A segment at 2 with length 16 therefore
        // puts the next marker at 2 + 2 + 16 = 20.
        const size_t length = static_cast<size_t>(byte(at + 2)) << 8 | byte(at + 3);
        if (length < 2)
            return false;
        // SOF0 to SOF15, but C4 (DHT), C8 (JPG) and CC (DAC) are other segments.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
            marker != 0xCC) {
            // Marker, length and a precision byte come first, so the height is at offset 5, the
            // width at 7, and nine bytes must be there.
            if (at + 9 > jpeg.size() || length < 7)
                return false;
            *height = static_cast<int>(byte(at + 5)) << 8 | byte(at + 6);
            *width = static_cast<int>(byte(at + 7)) << 8 | byte(at + 8);
            return *width > 0 && *height > 0;
        }
        at += 2 + length;
    }
    return false;
}

TMjpegAvi::~TMjpegAvi()
{
    Finish();
}

bool TMjpegAvi::Open(const std::string &path, int width, int height, int fps)
{
    // Closes an earlier recording but drops its result; a caller who needs it calls Finish first.
    Finish();
    m_width = width;
    m_height = height;
    // The rate is a divisor later on, so zero and negative values are replaced.
    m_fps = fps > 0 ? fps : 25;
    m_sizeKnown = false;
    m_path = path;
    m_parts.clear();
    return OpenPart(path);
}

bool TMjpegAvi::OpenPart(const std::string &path)
{
    m_file = std::fopen(path.c_str(), "wb");
    if (!m_file)
        return false;
    m_parts.push_back(path);
    m_ok = true;
    m_largest = 0;
    m_index.clear();
    const std::string headers = Headers(m_width, m_height, 1000000u / static_cast<uint32_t>(m_fps),
                                        0, 0, 0, 0);
    m_ok = std::fwrite(headers.data(), 1, headers.size(), m_file) == headers.size();
    m_size = headers.size();
    // idx1 offsets count from the "movi" tag, the last four header bytes, so the first frame gets
    // offset 4.
    m_moviStart = static_cast<long>(headers.size()) - 4;
    return m_ok;
}

bool TMjpegAvi::AddFrame(const std::string &jpeg)
{
    return AddFrame(jpeg, NowMicros());
}

bool TMjpegAvi::AddFrame(const std::string &jpeg, int64_t atMicros)
{
    if (!m_file || !m_ok || jpeg.size() > 0x7FFFFFFFu)
        return false;
    // Chunks start on even offsets: 5 bytes of JPEG take 8 + 5 + 1 = 14. The chunk's size field
    // still says 5.
    const uint64_t chunkSize = 8 + jpeg.size() + (jpeg.size() % 2);
    // With this frame: the data so far, the chunk, and the index of every frame (8 + 16 each).
    const auto fits = [&] {
        // Captured by reference, so the second test below sees the size and empty index of a newly
        // opened part.
        return m_size + chunkSize + 8 + 16 * (m_index.size() + 1) <= m_maxFileBytes;
    };
    // A part without frames is not replaced, since a fresh one would have no more room. FinishPart
    // has to come first because OpenPart overwrites m_file and clears the index.
    if (!fits() && !m_index.empty()) {
        if (!FinishPart() || !OpenPart(PartPath(m_path, m_parts.size() + 1)))
            return false;
    }
    if (!fits())
        return false; // one frame larger than a file may be
    // Tried on each frame until one carries a size; later parts keep the size once found.
    if (!m_sizeKnown) {
        int width = 0, height = 0;
        if (JpegSize(jpeg, &width, &height)) {
            m_width = width;
            m_height = height;
            m_sizeKnown = true;
        }
    }
    // Timing starts afresh in each part, so every part declares its own rate.
    if (m_index.empty())
        m_firstMicros = atMicros;
    m_lastMicros = atMicros;
    std::string chunk = "00dc";
    U32(&chunk, static_cast<uint32_t>(jpeg.size()));
    chunk += jpeg;
    if (jpeg.size() % 2)
        chunk.push_back('\0');
    m_index.emplace_back(static_cast<uint32_t>(m_size - static_cast<uint64_t>(m_moviStart)),
                         static_cast<uint32_t>(jpeg.size()));
    m_largest = std::max(m_largest, static_cast<uint32_t>(jpeg.size()));
    m_ok = std::fwrite(chunk.data(), 1, chunk.size(), m_file) == chunk.size();
    m_size += chunk.size();
    return m_ok;
}

bool TMjpegAvi::Finish()
{
    if (!m_file)
        return false;
    return FinishPart();
}

bool TMjpegAvi::FinishPart()
{
    // Taken before the index is written, because idx1 lies outside the movi list.
    const uint64_t moviEnd = m_size;
    std::string index = "idx1";
    U32(&index, static_cast<uint32_t>(16 * m_index.size()));
    for (const auto &[offset, size] : m_index) {
        index += "00dc";
        U32(&index, 0x10); // key frame
        U32(&index, offset);
        U32(&index, size);
    }
    bool ok = m_ok && std::fwrite(index.data(), 1, index.size(), m_file) == index.size();
    const uint64_t end = moviEnd + index.size();
    // The rate the frames came at; the one given to Open until two frames tell.
    uint64_t microsPerFrame = 1000000u / static_cast<uint32_t>(m_fps);
    // N frames span N - 1 intervals: 26 frames over 1,000,000 microseconds give 40,000 each, or 25
    // per second.
    if (m_index.size() >= 2 && m_lastMicros > m_firstMicros)
        microsPerFrame = std::clamp<uint64_t>(
            static_cast<uint64_t>(m_lastMicros - m_firstMicros) / (m_index.size() - 1), 1,
            0xFFFFFFFFu);
    // The RIFF size leaves out its own tag and size field, hence the 8.
    const std::string headers =
        Headers(m_width, m_height, static_cast<uint32_t>(microsPerFrame),
                static_cast<uint32_t>(m_index.size()), m_largest, static_cast<uint32_t>(end - 8),
                static_cast<uint32_t>(moviEnd - static_cast<uint64_t>(m_moviStart)));
    ok = ok && std::fseek(m_file, 0, SEEK_SET) == 0 &&
         std::fwrite(headers.data(), 1, headers.size(), m_file) == headers.size();
    // fclose stands first so that it runs even after an earlier failure. It also flushes, so a
    // full disk may show only here.
    ok = std::fclose(m_file) == 0 && ok;
    m_file = nullptr;
    return ok;
}
