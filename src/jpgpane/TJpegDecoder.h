#pragma once

#include <cstddef>
#include <cstdint>

struct jpeg_decompress_struct;

// Decodes JPEG pictures held in memory (libjpeg) straight into a caller's buffer, rows from the
// top down: either blue-green-red pixels, each row padded with zero bytes to a multiple of 4
// bytes, or 4-byte pixels in one of the byte orders of 32-bit X images, rows of the caller's
// stride. The decoder can reduce the picture to 1/2, 1/4 or 1/8 of its size while decoding,
// which costs less than decoding it whole (libjpeg's other scales, 3/8, 5/8 and so on, cost
// more than the whole picture and are not offered).
//
// A picture is read in two steps: ReadHeader, then Decode or DecodeInto (or nothing: the next
// ReadHeader starts afresh); ScaledSize may come in between.
//
// Threads: one object per painting context. Errors: data that is not a JPEG picture, a
// stream that ends before the picture is complete, a picture the decoder cannot convert (for
// example CMYK), or a progressive picture of more than 500 scans (real ones have about ten;
// each scan costs a pass over the whole picture) makes the step return false; the decoder is
// then ready for the next picture. Recoverable damage (stray bytes between segments and the
// like) is decoded through.
class TJpegDecoder final
{
public:
    // Byte order of a decoded pixel in memory; X is a byte the decoder sets to 255.
    enum class TLayout { Bgr, Bgrx, Rgbx, Xbgr, Xrgb };
    static constexpr int BytesPerPixel(TLayout layout) { return layout == TLayout::Bgr ? 3 : 4; }

    TJpegDecoder();
    ~TJpegDecoder();
    TJpegDecoder(const TJpegDecoder &) = delete;
    TJpegDecoder &operator=(const TJpegDecoder &) = delete;

    // False when the decoder could not be set up (out of memory).
    bool IsValid() const { return m_info != nullptr; }

    // Reads the picture's header; width and height are the picture's own size.
    bool ReadHeader(const std::uint8_t *data, std::size_t size, int *width, int *height);

    // Decodes the picture whose header was just read, reduced to 1/reduction of its size
    // (1, 2, 4 or 8), into `buffer`. Refuses (false, nothing written) when the padded rows
    // would not fit `capacity` bytes. On success gives the decoded size and the row stride.
    bool Decode(int reduction, std::uint8_t *buffer, std::size_t capacity, int *width, int *height,
                std::size_t *stride);

    // The size the picture whose header was just read has at 1/reduction (1, 2, 4 or 8) of
    // its size, without decoding it. False when no header was read.
    bool ScaledSize(int reduction, int *width, int *height);

    // Decodes the picture whose header was just read, reduced to 1/reduction of its size, into
    // `buffer` in `layout`, row y at buffer + y * stride. Refuses (false, nothing written) when
    // a row does not fit the stride or the rows do not fit `capacity` bytes. Bytes of a row
    // past the picture's pixels are left as they were. On success gives the decoded size; a
    // picture that fails part way (false) leaves the rows decoded until then.
    bool DecodeInto(int reduction, TLayout layout, std::uint8_t *buffer, std::size_t stride,
                    std::size_t capacity, int *width, int *height);

    // Bytes per row of `width` pixels, padded to a multiple of 4.
    static std::size_t PaddedRow(std::size_t width) { return (width * 3 + 3) & ~std::size_t{3}; }

private:
    jpeg_decompress_struct *m_info = nullptr;
    void *m_errors = nullptr; // the error manager, with its jump buffer
    bool m_headerRead = false;
};
