#include "sim/TSimAdBoard.h"

// How an advertising board's file-connection faults act: a connection no longer read after
// some bytes (stopfile), one reset after some bytes (resetfile, once), bytes the board sends
// on every new file connection (floodfile).

#include <sys/socket.h>
#include <vector>

bool TSimAdBoard::FileReadable(const TConnection &c) const
{
    return c.kind != TKind::File || m_faults.stopFile <= 0 ||
           c.fileBytes < static_cast<uint64_t>(m_faults.stopFile);
}

size_t TSimAdBoard::FileReadLimit(const TConnection &c, size_t want) const
{
    if (c.kind != TKind::File)
        return want;
    for (const int64_t at : {m_faults.stopFile, m_faults.resetFile}) {
        if (at > 0 && c.fileBytes < static_cast<uint64_t>(at))
            want = std::min<size_t>(want, static_cast<uint64_t>(at) - c.fileBytes);
    }
    return want;
}

bool TSimAdBoard::AfterFileRead(TConnection &c, std::vector<std::string> *lines)
{
    if (m_faults.resetFile <= 0 || c.fileBytes < static_cast<uint64_t>(m_faults.resetFile))
        return false;
    m_faults.resetFile = 0;
    // A close with unread data and no linger time sends a reset.
    const linger hard{1, 0};
    ::setsockopt(c.fd, SOL_SOCKET, SO_LINGER, &hard, sizeof(hard));
    Close(c, "reset after " + std::to_string(c.fileBytes) + " bytes", lines);
    return true;
}

void TSimAdBoard::Flood(TConnection &c)
{
    static const std::vector<char> zeros(256 * 1024, '\x5A');
    const size_t want = std::min<size_t>(zeros.size(), static_cast<size_t>(c.floodLeft));
    const ssize_t sent = ::send(c.fd, zeros.data(), want, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent > 0)
        c.floodLeft -= sent;
}
