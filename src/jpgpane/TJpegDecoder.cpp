#include "jpgpane/TJpegDecoder.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE
#include <cstdlib>
#include <cstring>
#include <jerror.h>
#include <jpeglib.h>

// Only plain C structures live in the functions below: libjpeg reports fatal errors by a
// long jump back to the setjmp of the step that called it.

namespace {

// A progressive picture is read scan by scan, each over the whole picture: a file of a few
// megabytes can hold tens of thousands of scans and keep the decoder busy for many seconds.
// Real pictures have about ten; more than this is taken for bad data.
constexpr int kMaxScans = 500;

struct TErrorManager
{
    jpeg_error_mgr base;
    jpeg_progress_mgr progress;
    std::jmp_buf jump;
    bool cutShort; // the data ended before the picture did
};

[[noreturn]] void OnFatal(j_common_ptr info)
{
    auto *errors = reinterpret_cast<TErrorManager *>(info->err);
    std::longjmp(errors->jump, 1);
}

void OnMessage(j_common_ptr info, int level)
{
    // Nothing is printed; a stream that stops early is remembered, other damage is decoded
    // through as libjpeg does.
    auto *errors = reinterpret_cast<TErrorManager *>(info->err);
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF)
        errors->cutShort = true;
}

J_COLOR_SPACE ColourSpaceOf(TJpegDecoder::TLayout layout)
{
    switch (layout) {
    case TJpegDecoder::TLayout::Bgrx:
        return JCS_EXT_BGRX;
    case TJpegDecoder::TLayout::Rgbx:
        return JCS_EXT_RGBX;
    case TJpegDecoder::TLayout::Xbgr:
        return JCS_EXT_XBGR;
    case TJpegDecoder::TLayout::Xrgb:
        return JCS_EXT_XRGB;
    case TJpegDecoder::TLayout::Bgr:
        break;
    }
    return JCS_EXT_BGR;
}

void OnProgress(j_common_ptr info)
{
    if (info->is_decompressor &&
        reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxScans)
        std::longjmp(reinterpret_cast<TErrorManager *>(info->err)->jump, 1);
}

} // namespace

TJpegDecoder::TJpegDecoder()
{
    auto *errors = static_cast<TErrorManager *>(std::calloc(1, sizeof(TErrorManager)));
    auto *info =
        static_cast<jpeg_decompress_struct *>(std::calloc(1, sizeof(jpeg_decompress_struct)));
    if (errors == nullptr || info == nullptr) {
        std::free(errors);
        std::free(info);
        return;
    }
    info->err = jpeg_std_error(&errors->base);
    errors->base.error_exit = OnFatal;
    errors->base.emit_message = OnMessage;
    errors->progress.progress_monitor = OnProgress;
    if (setjmp(errors->jump) != 0) {
        jpeg_destroy_decompress(info);
        std::free(errors);
        std::free(info);
        return;
    }
    jpeg_create_decompress(info);
    info->progress = &errors->progress;
    m_info = info;
    m_errors = errors;
}

TJpegDecoder::~TJpegDecoder()
{
    if (m_info != nullptr)
        jpeg_destroy_decompress(m_info);
    std::free(m_info);
    std::free(m_errors);
}

bool TJpegDecoder::ReadHeader(const std::uint8_t *data, std::size_t size, int *width, int *height)
{
    if (m_info == nullptr || data == nullptr || size == 0)
        return false;
    jpeg_decompress_struct *info = m_info;
    auto *errors = static_cast<TErrorManager *>(m_errors);
    jpeg_abort_decompress(info);
    m_headerRead = false;
    errors->cutShort = false;
    if (setjmp(errors->jump) != 0) {
        jpeg_abort_decompress(info);
        return false;
    }
    jpeg_mem_src(info, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(info, TRUE) != JPEG_HEADER_OK || errors->cutShort ||
        info->image_width == 0 || info->image_height == 0) {
        jpeg_abort_decompress(info);
        return false;
    }
    *width = static_cast<int>(info->image_width);
    *height = static_cast<int>(info->image_height);
    m_headerRead = true;
    return true;
}

bool TJpegDecoder::ScaledSize(int reduction, int *width, int *height)
{
    if (!m_headerRead)
        return false;
    jpeg_decompress_struct *info = m_info;
    auto *errors = static_cast<TErrorManager *>(m_errors);
    if (setjmp(errors->jump) != 0) {
        jpeg_abort_decompress(info);
        m_headerRead = false;
        return false;
    }
    info->scale_num = 1;
    info->scale_denom = static_cast<unsigned>(reduction);
    jpeg_calc_output_dimensions(info);
    *width = static_cast<int>(info->output_width);
    *height = static_cast<int>(info->output_height);
    return true;
}

bool TJpegDecoder::Decode(int reduction, std::uint8_t *buffer, std::size_t capacity, int *width,
                          int *height, std::size_t *stride)
{
    int decodedWidth = 0, decodedHeight = 0;
    if (!ScaledSize(reduction, &decodedWidth, &decodedHeight))
        return false;
    const std::size_t rowBytes = PaddedRow(static_cast<std::size_t>(decodedWidth));
    if (rowBytes * static_cast<std::size_t>(decodedHeight) > capacity) {
        jpeg_abort_decompress(m_info);
        m_headerRead = false;
        return false;
    }
    if (!DecodeInto(reduction, TLayout::Bgr, buffer, rowBytes, capacity, width, height))
        return false;
    // The padding at the end of every row is zero.
    const std::size_t used = static_cast<std::size_t>(*width) * 3;
    if (rowBytes > used) {
        for (int y = 0; y < *height; ++y)
            std::memset(buffer + rowBytes * static_cast<std::size_t>(y) + used, 0, rowBytes - used);
    }
    *stride = rowBytes;
    return true;
}

bool TJpegDecoder::DecodeInto(int reduction, TLayout layout, std::uint8_t *buffer,
                              std::size_t stride, std::size_t capacity, int *width, int *height)
{
    if (!m_headerRead || buffer == nullptr)
        return false;
    m_headerRead = false;
    jpeg_decompress_struct *info = m_info;
    auto *errors = static_cast<TErrorManager *>(m_errors);
    if (setjmp(errors->jump) != 0) {
        jpeg_abort_decompress(info);
        return false;
    }
    // Four-colour pictures (CMYK) have no conversion to colour pixels here.
    if (info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK) {
        jpeg_abort_decompress(info);
        return false;
    }
    info->out_color_space = ColourSpaceOf(layout);
    info->scale_num = 1;
    info->scale_denom = static_cast<unsigned>(reduction);
    jpeg_calc_output_dimensions(info);
    const std::size_t pixelBytes = static_cast<std::size_t>(BytesPerPixel(layout));
    const std::size_t used = static_cast<std::size_t>(info->output_width) * pixelBytes;
    const std::size_t rows = info->output_height;
    if (info->output_components != BytesPerPixel(layout) || used > stride ||
        stride * (rows - 1) + used > capacity) {
        jpeg_abort_decompress(info);
        return false;
    }
    jpeg_start_decompress(info);
    // Several rows a call: libjpeg then writes subsampled colour rows straight into them.
    constexpr int kRowsPerCall = 16;
    JSAMPROW targets[kRowsPerCall];
    while (info->output_scanline < info->output_height && !errors->cutShort) {
        const unsigned first = info->output_scanline;
        const unsigned count = std::min<unsigned>(kRowsPerCall, info->output_height - first);
        for (unsigned i = 0; i < count; ++i)
            targets[i] = buffer + stride * (first + i);
        jpeg_read_scanlines(info, targets, count);
    }
    if (errors->cutShort) {
        jpeg_abort_decompress(info);
        return false;
    }
    jpeg_finish_decompress(info);
    *width = static_cast<int>(info->output_width);
    *height = static_cast<int>(info->output_height);
    return true;
}
