#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Writes JPEG frames into a Motion-JPEG AVI file (RIFF AVI with one video stream, "MJPG",
// an idx1 index). Sizes, frame count and the index are written by Finish(); a file that was
// never finished has its header sizes at zero.
class TMjpegAvi final
{
public:
    TMjpegAvi() = default;
    ~TMjpegAvi(); // finishes an open file
    TMjpegAvi(const TMjpegAvi &) = delete;
    TMjpegAvi &operator=(const TMjpegAvi &) = delete;

    // Creates (replaces) the file. width, height: of the frames; fps: frames per second.
    bool Open(const std::string &path, int width, int height, int fps);
    bool AddFrame(const std::string &jpeg);
    // Writes the index and the sizes and closes the file. True when all went to the file.
    bool Finish();
    bool IsOpen() const { return m_file != nullptr; }
    int Frames() const { return static_cast<int>(m_index.size()); }

private:
    std::FILE *m_file = nullptr;
    bool m_ok = true;
    int m_width = 0, m_height = 0, m_fps = 25;
    uint32_t m_largest = 0;
    long m_moviStart = 0; // offset of "movi"
    std::vector<std::pair<uint32_t, uint32_t>> m_index; // offset from "movi", size
};
