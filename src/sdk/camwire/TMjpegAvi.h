#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Writes JPEG frames into a Motion-JPEG AVI file (RIFF AVI with one video stream, "MJPG",
// an idx1 index). Sizes, frame count, frame rate and the index are written by Finish(); a file
// that was never finished has its header sizes at zero.
//
// The header declares what the stream is: the frame size is the first frame's own (from its
// JPEG frame header), the frame rate the one the frames came at (their count over the time
// from the first to the last, with microsecond precision), so a recording plays as long as
// it took. Until a file has two frames (or when a frame carries no size) the values given to
// Open stand.
//
// AVI 1.0 counts sizes and index offsets in 32 bits: before a file would grow past 4 GiB
// (MaxFileBytes, index included) it is finished and the recording goes on in a new file beside
// it, "NAME_2.avi", "NAME_3.avi", ... (each a complete AVI of its own). Parts() names them.
// Not thread-safe (the caller holds its lock).
class TMjpegAvi final
{
public:
    static constexpr uint64_t MaxFileBytes = 0xFFFFFFFFull;

    TMjpegAvi() = default;
    ~TMjpegAvi(); // finishes an open file
    TMjpegAvi(const TMjpegAvi &) = delete;
    TMjpegAvi &operator=(const TMjpegAvi &) = delete;

    // Creates (replaces) the file. width, height, fps: what the header says until the frames
    // tell (see above).
    bool Open(const std::string &path, int width, int height, int fps);
    // A frame that arrived now, or at atMicros on the caller's monotonic clock.
    bool AddFrame(const std::string &jpeg);
    bool AddFrame(const std::string &jpeg, int64_t atMicros);
    // Writes the index and the sizes and closes the file. True when all went to the file.
    bool Finish();
    bool IsOpen() const { return m_file != nullptr; }
    int Frames() const { return static_cast<int>(m_index.size()); }
    // The files of this recording so far (the path given to Open first).
    const std::vector<std::string> &Parts() const { return m_parts; }

    // A smaller bound, for tests.
    void SetMaxFileBytes(uint64_t bytes) { m_maxFileBytes = bytes; }

    // The width and height a JPEG's frame header gives; false when it has none.
    static bool JpegSize(const std::string &jpeg, int *width, int *height);

private:
    bool OpenPart(const std::string &path);
    bool FinishPart();

    std::FILE *m_file = nullptr;
    bool m_ok = true;
    int m_width = 0, m_height = 0, m_fps = 25;
    bool m_sizeKnown = false;
    int64_t m_firstMicros = 0, m_lastMicros = 0;
    uint32_t m_largest = 0;
    uint64_t m_size = 0;   // bytes written to the part so far
    long m_moviStart = 0;  // offset of "movi"
    uint64_t m_maxFileBytes = MaxFileBytes;
    std::string m_path;    // as given to Open
    std::vector<std::string> m_parts;
    std::vector<std::pair<uint32_t, uint32_t>> m_index; // offset from "movi", size
};
