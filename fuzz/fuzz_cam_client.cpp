// The camera protocol as the camera libraries read it: a payload parsed into a message, a
// stream of frames read message by message (the libraries' reader TCamIo::ReadFrame, on a
// socket: malformed payloads skipped, the end at a bad header), and a search answer checked
// for the camera it names.
#include "sdk/camwire/TCamMessage.h"
#include "sdk/camwire/TCamSearch.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

void Use(const TCamMessage &message)
{
    for (const auto &[key, value] : message.Fields())
        (void)message.Int(key, -1);
    std::string why;
    (void)TCamSearch::Check(message, 0x7F000001u, &why);
    (void)TCamSearch::Check(message, 0x0A000001u, &why);
    (void)message.Encode();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    TCamMessage message;
    if (TCamMessage::Decode(data, size, &message))
        Use(message);

    // The input as the stream a camera sends (at most what the socket holds at once).
    if (size > 150000)
        return 0;
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return 0;
    const int buffer = 1 << 20;
    ::setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    const bool written = TCamIo::WriteAll(fds[0], std::string(reinterpret_cast<const char *>(data), size));
    ::shutdown(fds[0], SHUT_WR);
    for (int n = 0; written && n < 10000; ++n) {
        TCamMessage next;
        const TCamIo::TRead read = TCamIo::ReadFrame(fds[1], &next);
        if (read == TCamIo::TRead::End)
            break;
        if (read == TCamIo::TRead::Message)
            Use(next);
    }
    ::close(fds[0]);
    ::close(fds[1]);
    return 0;
}
