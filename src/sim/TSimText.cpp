/*
 * Converts text in both directions with iconv, through a 256-byte buffer that is emptied after
 * each step, so the length of the text doesn't matter. TConverter owns the iconv descriptor and
 * closes it on each way out. On bad input GbkToUtf8 marks the place and goes on, while Utf8ToGbk
 * gives up.
 */
#include "sim/TSimText.h"

#include <cerrno>
#include <iconv.h>

namespace {

class TConverter final
{
public:
    TConverter(const char *to, const char *from) : m_cd(iconv_open(to, from)) {}
    ~TConverter()
    {
        // iconv_open reports failure as -1, which must not be passed to iconv_close.
        if (Ok())
            iconv_close(m_cd);
    }
    TConverter(const TConverter &) = delete;
    TConverter &operator=(const TConverter &) = delete;

    bool Ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    iconv_t Handle() const { return m_cd; }

private:
    iconv_t m_cd;
};

} // namespace

namespace TSimText {

std::string GbkToUtf8(const std::vector<uint8_t> &gbk)
{
    TConverter conv("UTF-8", "GBK");
    std::string out;
    if (!conv.Ok())
        return out;
    std::vector<char> in(gbk.begin(), gbk.end());
    char *src = in.data();
    size_t left = in.size();
    char buffer[256];
    while (left > 0) {
        char *dst = buffer;
        size_t room = sizeof(buffer);
        const size_t rc = iconv(conv.Handle(), &src, &left, &dst, &room);
        out.append(buffer, static_cast<size_t>(dst - buffer));
        if (rc == static_cast<size_t>(-1)) {
            // Only the buffer was full; src and left have already moved on.
            if (errno == E2BIG)
                continue;
            // EILSEQ or EINVAL (a lead byte at the end): show one replacement character and
            // go on after the offending byte.
            out.append("\xEF\xBF\xBD");
            // With bytes 41 FF 42, where FF is refused, the result is A, U+FFFD, B.
            ++src;
            --left;
            iconv(conv.Handle(), nullptr, nullptr, nullptr, nullptr);
        }
    }
    return out;
}

bool Utf8ToGbk(const std::string &utf8, std::vector<uint8_t> *gbk)
{
    // After a false return this can hold the part converted so far.
    gbk->clear();
    TConverter conv("GBK", "UTF-8");
    if (!conv.Ok())
        return false;
    std::vector<char> in(utf8.begin(), utf8.end());
    char *src = in.data();
    size_t left = in.size();
    char buffer[256];
    while (left > 0) {
        char *dst = buffer;
        size_t room = sizeof(buffer);
        const size_t rc = iconv(conv.Handle(), &src, &left, &dst, &room);
        gbk->insert(gbk->end(), buffer, dst);
        if (rc == static_cast<size_t>(-1) && errno != E2BIG)
            return false;
    }
    return true;
}

} // namespace TSimText
