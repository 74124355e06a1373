#include "protocol/TGbk.h"

#include <algorithm>
#include <array>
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

// The UTF-8 form of every two-byte GB18030 character, made once by the converter itself, a
// lead byte's row at a time (its characters each followed by a line end).
class TTwoByteTable final
{
public:
    static constexpr int kTrails = 0x100 - 0x40;

    TTwoByteTable()
    {
        TConverter converter("UTF-8", "GB18030", false);
        for (int lead = 0x81; lead <= 0xFE; ++lead) {
            std::string row;
            for (int trail = 0x40; trail <= 0xFF; ++trail)
                row += {static_cast<char>(lead), static_cast<char>(trail), '\n'};
            // A pair that is no character ends a conversion: the pairs before it go alone, the
            // rest of the row after it.
            const std::string_view all(row);
            std::size_t from = 0;
            while (from < all.size()) {
                std::size_t failedAt = 0;
                std::optional<std::string> text =
                    converter.Convert(all.substr(from), {}, &failedAt);
                const std::size_t good = text ? all.size() - from : failedAt / 3 * 3;
                if (!text)
                    text = converter.Convert(all.substr(from, good), {});
                std::size_t at = 0;
                for (std::size_t pair = from; text && pair < from + good; pair += 3) {
                    const std::size_t lineEnd = text->find('\n', at);
                    if (lineEnd == std::string::npos)
                        break;
                    Put(lead, static_cast<unsigned char>(all[pair + 1]),
                        std::string_view(*text).substr(at, lineEnd - at));
                    at = lineEnd + 1;
                }
                from += good + (good < all.size() - from ? 3 : 0);
            }
        }
    }
    // The UTF-8 form of the pair lead, trail; empty when it is no two-byte character.
    std::string_view Utf8(unsigned char lead, unsigned char trail) const
    {
        if (lead < 0x81 || lead > 0xFE || trail < 0x40)
            return {};
        const std::size_t i = static_cast<std::size_t>(lead - 0x81) * kTrails + (trail - 0x40);
        return std::string_view(m_utf8[i].data(), m_size[i]);
    }

private:
    void Put(int lead, unsigned char trail, std::string_view utf8)
    {
        if (utf8.empty() || utf8.size() > 4)
            return; // left to the converter
        const std::size_t i = static_cast<std::size_t>(lead - 0x81) * kTrails + (trail - 0x40);
        std::copy(utf8.begin(), utf8.end(), m_utf8[i].begin());
        m_size[i] = static_cast<std::uint8_t>(utf8.size());
    }

    std::array<std::array<char, 4>, 126 * kTrails> m_utf8{};
    std::array<std::uint8_t, 126 * kTrails> m_size{};
};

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
    // ASCII and two-byte characters (nearly all of a Chinese text) through the table, anything
    // else (a four-byte character, bytes that are no character) by the converter, from there to
    // the next line end (no character spans one). GB18030 keeps no state from one character to
    // the next, so the text converts as the converter alone converts it.
    static const TTwoByteTable table;
    std::string out;
    out.reserve(text.size() + text.size() / 2 + 8);
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            std::size_t j = i + 1;
            while (j < n && static_cast<unsigned char>(text[j]) < 0x80)
                ++j;
            out.append(text.data() + i, j - i);
            i = j;
            continue;
        }
        if (i + 1 < n) {
            const std::string_view utf8 = table.Utf8(c, static_cast<unsigned char>(text[i + 1]));
            if (!utf8.empty()) {
                out.append(utf8);
                i += 2;
                continue;
            }
        }
        std::size_t end = text.find('\n', i);
        if (end == std::string_view::npos)
            end = n;
        std::size_t at = 0;
        const std::optional<std::string> part =
            FromGb18030().Convert(text.substr(i, end - i), {}, &at);
        if (!part) {
            if (failedAt)
                *failedAt = i + at;
            return std::nullopt;
        }
        out += *part;
        i = end;
    }
    return out;
}

std::string TGbk::Utf8ToGbkLossy(std::string_view utf8)
{
    return ToGbk().Convert(utf8, "?").value_or(std::string());
}

std::string TGbk::GbkToUtf8Lossy(std::string_view gbk)
{
    return ToUtf8().Convert(gbk, "\xEF\xBF\xBD").value_or(std::string());
}
