#include "sdk/camwire/TMjpegAvi.h"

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

// The headers up to and including "LIST....movi"; sizes from the arguments.
std::string Headers(int width, int height, int fps, uint32_t frames, uint32_t largest,
                    uint32_t riffSize, uint32_t moviSize)
{
    std::string h;
    h += "RIFF";
    U32(&h, riffSize);
    h += "AVI LIST";
    U32(&h, 4 + 8 + 56 + 8 + 4 + 8 + 56 + 8 + 40);
    h += "hdrlavih";
    U32(&h, 56);
    U32(&h, 1000000u / static_cast<uint32_t>(fps)); // microseconds per frame
    U32(&h, largest * static_cast<uint32_t>(fps));  // max bytes per second
    U32(&h, 0);                                      // padding granularity
    U32(&h, 0x10);                                   // AVIF_HASINDEX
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
    U32(&h, 0); // flags
    U16(&h, 0); // priority
    U16(&h, 0); // language
    U32(&h, 0); // initial frames
    U32(&h, 1); // scale
    U32(&h, static_cast<uint32_t>(fps)); // rate
    U32(&h, 0);                           // start
    U32(&h, frames);                      // length
    U32(&h, largest);                     // suggested buffer
    U32(&h, 0xFFFFFFFFu);                 // quality
    U32(&h, 0);                           // sample size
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
    U32(&h, static_cast<uint32_t>(width * height * 3));
    for (int i = 0; i < 4; ++i)
        U32(&h, 0);
    h += "LIST";
    U32(&h, moviSize);
    h += "movi";
    return h;
}

} // namespace

TMjpegAvi::~TMjpegAvi()
{
    Finish();
}

bool TMjpegAvi::Open(const std::string &path, int width, int height, int fps)
{
    Finish();
    m_file = std::fopen(path.c_str(), "wb");
    if (!m_file)
        return false;
    m_ok = true;
    m_width = width;
    m_height = height;
    m_fps = fps > 0 ? fps : 25;
    m_largest = 0;
    m_index.clear();
    const std::string headers = Headers(width, height, m_fps, 0, 0, 0, 0);
    m_ok = std::fwrite(headers.data(), 1, headers.size(), m_file) == headers.size();
    m_moviStart = static_cast<long>(headers.size()) - 4;
    return m_ok;
}

bool TMjpegAvi::AddFrame(const std::string &jpeg)
{
    if (!m_file || !m_ok)
        return false;
    std::string chunk = "00dc";
    U32(&chunk, static_cast<uint32_t>(jpeg.size()));
    chunk += jpeg;
    if (jpeg.size() % 2)
        chunk.push_back('\0');
    const long at = std::ftell(m_file);
    m_index.emplace_back(static_cast<uint32_t>(at - m_moviStart), static_cast<uint32_t>(jpeg.size()));
    m_largest = std::max(m_largest, static_cast<uint32_t>(jpeg.size()));
    m_ok = std::fwrite(chunk.data(), 1, chunk.size(), m_file) == chunk.size();
    return m_ok;
}

bool TMjpegAvi::Finish()
{
    if (!m_file)
        return false;
    const long moviEnd = std::ftell(m_file);
    std::string index = "idx1";
    U32(&index, static_cast<uint32_t>(16 * m_index.size()));
    for (const auto &[offset, size] : m_index) {
        index += "00dc";
        U32(&index, 0x10); // key frame
        U32(&index, offset);
        U32(&index, size);
    }
    bool ok = m_ok && std::fwrite(index.data(), 1, index.size(), m_file) == index.size();
    const long end = std::ftell(m_file);
    const std::string headers =
        Headers(m_width, m_height, m_fps, static_cast<uint32_t>(m_index.size()), m_largest,
                static_cast<uint32_t>(end - 8), static_cast<uint32_t>(moviEnd - m_moviStart));
    ok = ok && std::fseek(m_file, 0, SEEK_SET) == 0 &&
         std::fwrite(headers.data(), 1, headers.size(), m_file) == headers.size();
    ok = std::fclose(m_file) == 0 && ok;
    m_file = nullptr;
    return ok;
}
