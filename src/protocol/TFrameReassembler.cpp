/*
 * Collects hex text in one buffer and cuts whole frames off its front. Process appends and folds a
 * chunk, then Scan works through the buffer until it needs more text; TakeFrame and TakeGivenUp
 * hand out what Scan has queued. When Scan returns, the buffer either starts with a head or holds
 * at most three characters that may begin one.
 */
#include "protocol/TFrameReassembler.h"

#include "protocol/TFrameCodec.h"
#include "protocol/THexText.h"

#include <algorithm>

namespace {

constexpr std::string_view Head = "AA55";
constexpr std::size_t HeaderChars = 14; // "AA55", sequence, control byte, command code, length
constexpr std::size_t TrailerChars = 6; // checksum and tail

} // namespace

void TFrameReassembler::Process(std::string_view chunk)
{
    // Text kept from earlier calls is already upper-case, so folding starts at the new part.
    const std::size_t from = m_pending.size();
    m_pending.append(chunk);
    for (std::size_t i = from; i < m_pending.size(); ++i) {
        char &c = m_pending[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    Scan();
}

void TFrameReassembler::Scan()
{
    for (;;) {
        const std::size_t p = m_pending.find(Head);
        if (p == std::string::npos) {
            // Keep what could still become a head with the next datagram ("A", "AA", "AA5").
            std::size_t keep = 0;
            // The longest match is tried first: a text ending in "AA" keeps both characters, not
            // one.
            for (std::size_t k = std::min<std::size_t>(3, m_pending.size()); k > 0; --k) {
                if (std::string_view(m_pending).substr(m_pending.size() - k) == Head.substr(0, k)) {
                    keep = k;
                    break;
                }
            }
            m_pending.erase(0, m_pending.size() - keep);
            return;
        }
        if (p > 0)
            m_pending.erase(0, p);
        if (m_pending.size() < HeaderChars)
            return;
        // Head, sequence, control byte and command code take 4 + 2 + 2 + 2 = 10 characters before
        // the length.
        const long long n = THexText::Value(std::string_view(m_pending).substr(10, 4));
        const long long total = static_cast<long long>(HeaderChars) + 2 * n + TrailerChars;
        // A length of "0003" gives 14 + 6 + 6 = 26 characters. An unreadable one gives -1, and so
        // a total of 18, which is why n is tested by itself.
        if (n < 0 || total > 2LL * static_cast<long long>(MaxFrameBytes)) {
            m_pending.erase(0, Head.size());
            continue;
        }
        const auto size = static_cast<std::size_t>(total);
        if (m_pending.size() < size) {
            // A frame that waits for more must not hide whole frames already behind it.
            std::size_t next = m_pending.find(Head, 1);
            // "AA55" may also be payload of the frame still arriving, so only a later head with a
            // right checksum displaces it.
            while (next != std::string::npos && !CheckedFrameAt(next))
                next = m_pending.find(Head, next + 1);
            if (next == std::string::npos)
                return;
            m_givenUp.push_back(m_pending.substr(0, next));
            m_pending.erase(0, next);
            continue;
        }
        if (std::string_view(m_pending).substr(size - 2, 2) != "AF") {
            m_pending.erase(0, Head.size());
            continue;
        }
        m_frames.push_back(m_pending.substr(0, size));
        m_pending.erase(0, size);
    }
}

bool TFrameReassembler::CheckedFrameAt(std::size_t at) const
{
    return TFrameCodec::ParseFrame(std::string_view(m_pending).substr(at), true).Ok();
}

std::string TFrameReassembler::TakeFrame()
{
    if (m_frames.empty())
        return {};
    std::string frame = std::move(m_frames.front());
    m_frames.pop_front();
    return frame;
}

std::vector<std::string> TFrameReassembler::TakeGivenUp()
{
    std::vector<std::string> givenUp;
    givenUp.swap(m_givenUp);
    return givenUp;
}
