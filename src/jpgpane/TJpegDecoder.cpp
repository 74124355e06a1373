#include "jpgpane/TJpegDecoder.h"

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

bool TJpegDecoder::Decode(int reduction, std::uint8_t *buffer, std::size_t capacity, int *width,
                          int *height, std::size_t *stride)
{
    if (!m_headerRead)
        return false;
    m_headerRead = false;
    jpeg_decompress_struct *info = m_info;
    auto *errors = static_cast<TErrorManager *>(m_errors);
    if (setjmp(errors->jump) != 0) {
        jpeg_abort_decompress(info);
        return false;
    }
    info->out_color_space = JCS_EXT_BGR;
    info->scale_num = 1;
    info->scale_denom = static_cast<unsigned>(reduction);
    jpeg_calc_output_dimensions(info);
    const std::size_t rowBytes = PaddedRow(info->output_width);
    if (info->output_components != 3 || rowBytes * info->output_height > capacity) {
        jpeg_abort_decompress(info);
        return false;
    }
    jpeg_start_decompress(info);
    const std::size_t used = static_cast<std::size_t>(info->output_width) * 3;
    while (info->output_scanline < info->output_height && !errors->cutShort) {
        JSAMPROW row = buffer + rowBytes * info->output_scanline;
        std::memset(row + used, 0, rowBytes - used);
        jpeg_read_scanlines(info, &row, 1);
    }
    if (errors->cutShort) {
        jpeg_abort_decompress(info);
        return false;
    }
    jpeg_finish_decompress(info);
    *width = static_cast<int>(info->output_width);
    *height = static_cast<int>(info->output_height);
    *stride = rowBytes;
    return true;
}
