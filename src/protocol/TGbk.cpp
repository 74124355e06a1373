#include "protocol/TGbk.h"

#include <cerrno>
#include <iconv.h>

namespace {

// One converter per direction and thread; iconv descriptors are not safe to share.
class TConverter final
{
public:
    TConverter(const char *to, const char *from, bool fromUtf8)
        : m_fromUtf8(fromUtf8), m_cd(iconv_open(to, from))
    {}
    ~TConverter()
    {
        if (m_cd != reinterpret_cast<iconv_t>(-1))
            iconv_close(m_cd);
    }
    TConverter(const TConverter &) = delete;
    TConverter &operator=(const TConverter &) = delete;

    // Converts `in`; on a bad sequence either fails (replacement empty) or skips one input byte
    // (or the whole bad character) and appends the replacement.
    std::optional<std::string> Convert(std::string_view in, std::string_view replacement,
                                       std::size_t *failedAt = nullptr)
    {
        if (m_cd == reinterpret_cast<iconv_t>(-1))
            return std::nullopt;
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        std::string out;
        out.reserve(in.size() * 2 + 8);
        char *src = const_cast<char *>(in.data());
        std::size_t srcLeft = in.size();
        char buffer[512];
        while (srcLeft > 0) {
            char *dst = buffer;
            std::size_t dstLeft = sizeof buffer;
            const std::size_t rc = iconv(m_cd, &src, &srcLeft, &dst, &dstLeft);
            out.append(buffer, static_cast<std::size_t>(dst - buffer));
            if (rc != static_cast<std::size_t>(-1))
                continue;
            if (errno == E2BIG)
                continue;
            // EILSEQ (bad or unconvertible character) or EINVAL (text ends inside a character)
            if (replacement.empty()) {
                if (failedAt)
                    *failedAt = static_cast<std::size_t>(src - in.data());
                return std::nullopt;
            }
            out.append(replacement);
            std::size_t skip = 1;
            // Skip a whole UTF-8 character when the source is UTF-8 and the character is
            // well formed but has no GBK form.
            if (m_fromUtf8) {
                const auto lead = static_cast<unsigned char>(*src);
                const std::size_t want = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
                std::size_t n = 1;
                while (n < want && n < srcLeft &&
                       (static_cast<unsigned char>(src[n]) & 0xC0) == 0x80)
                    ++n;
                skip = n;
            }
            src += skip;
            srcLeft -= skip;
            iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        }
        char *dst = buffer;
        std::size_t dstLeft = sizeof buffer;
        iconv(m_cd, nullptr, nullptr, &dst, &dstLeft);
        out.append(buffer, static_cast<std::size_t>(dst - buffer));
        return out;
    }

private:
    bool m_fromUtf8;
    iconv_t m_cd;
};

TConverter &ToGbk()
{
    thread_local TConverter c("GBK", "UTF-8", true);
    return c;
}

TConverter &ToUtf8()
{
    thread_local TConverter c("UTF-8", "GBK", false);
    return c;
}

TConverter &FromGb18030()
{
    thread_local TConverter c("UTF-8", "GB18030", false);
    return c;
}

} // namespace

std::optional<std::string> TGbk::Utf8ToGbk(std::string_view utf8)
{
    return ToGbk().Convert(utf8, {});
}

std::optional<std::string> TGbk::GbkToUtf8(std::string_view gbk)
{
    return ToUtf8().Convert(gbk, {});
}

std::optional<std::string> TGbk::Gb18030ToUtf8(std::string_view text, std::size_t *failedAt)
{
    return FromGb18030().Convert(text, {}, failedAt);
}

std::string TGbk::Utf8ToGbkLossy(std::string_view utf8)
{
    return ToGbk().Convert(utf8, "?").value_or(std::string());
}

std::string TGbk::GbkToUtf8Lossy(std::string_view gbk)
{
    return ToUtf8().Convert(gbk, "\xEF\xBF\xBD").value_or(std::string());
}
