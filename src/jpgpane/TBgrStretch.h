#pragma once

#include <cstdint>
#include <vector>

struct _XImage;

// Stretches a picture of blue-green-red pixels (3 bytes each, rows of any stride) to a target
// size by nearest-pixel sampling, writing the top-left part of the result into an X image in
// the pixel format of its visual. The source column and row of every target pixel come from
// tables that are kept while the sizes stay the same.
//
// Threads: one object per painting context; not shared.
class TBgrStretch final
{
public:
    // Fills `image` (image->width x image->height, at most the target size) with the
    // top-left part of the picture stretched to targetWidth x targetHeight.
    void Run(const std::uint8_t *bgr, int width, int height, int stride, int targetWidth,
             int targetHeight, _XImage *image);

private:
    void Prepare(int width, int height, int targetWidth, int targetHeight, int clipWidth,
                 int clipHeight);
    void RunDirect32(const std::uint8_t *bgr, int stride, _XImage *image) const;
    void RunAnyFormat(const std::uint8_t *bgr, int stride, _XImage *image) const;

    int m_width = 0, m_height = 0, m_targetWidth = 0, m_targetHeight = 0;
    int m_clipWidth = 0, m_clipHeight = 0;
    std::vector<std::uint32_t> m_columnOffsets; // byte offset of the source pixel per column
    std::vector<std::uint32_t> m_rows;          // source row per target row
};
