#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// Conversion between UTF-8 (what our programs and terminals hold) and GBK (code page 936, the
// bytes of every text inside a frame: display lines, speech, QR contents).
//
// Thread-safe (each thread keeps its own converters). The strict forms return nothing when the
// input cannot be converted (a character GBK lacks, or bytes that are not valid in the source
// encoding); the lossy forms put a replacement in place of each such character ("?" towards
// GBK, U+FFFD towards UTF-8) and are meant for showing what a device sent.
class TGbk final
{
public:
    static std::optional<std::string> Utf8ToGbk(std::string_view utf8);
    static std::optional<std::string> GbkToUtf8(std::string_view gbk);

    // Text files written on Chinese systems: GB18030 (a superset of GBK) to UTF-8. Nothing when
    // the bytes are not GB18030; `failedAt` then gets the offset of the first byte that is not.
    static std::optional<std::string> Gb18030ToUtf8(std::string_view text,
                                                    std::size_t *failedAt = nullptr);

    static std::string Utf8ToGbkLossy(std::string_view utf8);
    static std::string GbkToUtf8Lossy(std::string_view gbk);
    static std::string GbkToUtf8Lossy(std::span<const std::uint8_t> gbk)
    {
        return GbkToUtf8Lossy(
            std::string_view(reinterpret_cast<const char *>(gbk.data()), gbk.size()));
    }
};
