/*
 * Turns a message, a map of byte strings, into a length-prefixed frame and back, and moves such
 * frames over TCP sockets. Encode builds header and payload in one go. Both readers take the eight
 * header bytes first, let ParseHeader bound the length, and only then allocate and read the
 * payload for Decode. ReadFrame blocks without a time limit, while ReadWithin runs the same steps
 * against one deadline. Connect returns a descriptor in blocking mode, which ReadFrame and
 * WriteAll rely on, and closing it is left to the caller.
 */
#include "sdk/camwire/TCamMessage.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const char Magic[4] = {'K', 'Q', 'C', 'W'};

void PutU32(std::string *out, uint32_t value)
{
    // Least significant byte first, whatever the host's own order: 0x0102 goes out as 02 01 00 00.
    for (int i = 0; i < 4; ++i)
        out->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

uint32_t GetU32(const uint8_t *p)
{
    // The bytes are widened to uint32_t before the shift, because a byte of 0x80 or more, promoted
    // to int and shifted by 24, would run into the sign bit.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool ReadAll(int fd, uint8_t *data, size_t size)
{
    while (size > 0) {
        const ssize_t got = ::recv(fd, data, size, 0);
        if (got < 0 && errno == EINTR)
            continue;
        // recv gives 0 when the peer has ended the stream, so a frame cut off halfway fails just
        // as a socket error does.
        if (got <= 0)
            return false;
        data += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

// Reads size bytes by the deadline (poll, then what is there).
bool ReadAllBy(int fd, uint8_t *data, size_t size, std::chrono::steady_clock::time_point deadline)
{
    while (size > 0) {
        // The time left is worked out anew on every pass, so a peer that trickles single bytes
        // cannot stretch the total wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(std::min<int64_t>(left.count(), 1000)));
        if (ready < 0 && errno != EINTR)
            return false;
        // An expired slice of at most 1000 ms is no failure; the deadline test at the top of the
        // loop decides.
        if (ready <= 0)
            continue;
        // MSG_DONTWAIT keeps recv from blocking past the deadline should poll report data that is
        // then not there.
        const ssize_t got = ::recv(fd, data, size, MSG_DONTWAIT);
        if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (got <= 0)
            return false;
        data += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

} // namespace

size_t TCamMessage::Bytes() const
{
    size_t bytes = 0;
    for (const auto &[key, value] : m_fields)
        bytes += value.size();
    return bytes;
}

TCamMessage &TCamMessage::Set(const std::string &key, const std::string &value)
{
    m_fields[key] = value;
    return *this;
}

TCamMessage &TCamMessage::Set(const std::string &key, const void *data, size_t size)
{
    m_fields[key] = std::string(static_cast<const char *>(data), size);
    return *this;
}

TCamMessage &TCamMessage::SetInt(const std::string &key, int64_t value)
{
    m_fields[key] = std::to_string(value);
    return *this;
}

const std::string &TCamMessage::Get(const std::string &key) const
{
    // One shared empty string stands in for missing keys, so the returned reference stays valid.
    // Missing and empty fields look alike here; Has tells them apart.
    static const std::string empty;
    const auto it = m_fields.find(key);
    return it == m_fields.end() ? empty : it->second;
}

int64_t TCamMessage::Int(const std::string &key, int64_t fallback) const
{
    const auto it = m_fields.find(key);
    if (it == m_fields.end() || it->second.empty())
        return fallback;
    int64_t value = 0;
    const char *first = it->second.data();
    const char *last = first + it->second.size();
    const auto result = std::from_chars(first, last, value);
    // The whole value must be consumed: "12" gives 12, while "12x", "+5" or a number beyond 64
    // bits gives the fallback.
    return result.ec == std::errc() && result.ptr == last ? value : fallback;
}

std::string TCamMessage::Encode() const
{
    std::string payload;
    // The map iterates in key order, so equal messages encode to equal bytes. A lone "op" = "find"
    // takes 1 + 2 + 4 + 4 = 11 payload bytes, 19 with the header.
    for (const auto &[key, value] : m_fields) {
        payload.push_back(static_cast<char>(key.size() & 0xFF));
        payload.append(key, 0, std::min<size_t>(key.size(), 255));
        PutU32(&payload, static_cast<uint32_t>(value.size()));
        payload.append(value);
    }
    std::string frame(Magic, 4);
    PutU32(&frame, static_cast<uint32_t>(payload.size()));
    return frame + payload;
}

bool TCamMessage::Decode(const uint8_t *data, size_t size, TCamMessage *out)
{
    // After a false return *out holds the fields parsed before the bad spot. A repeated key keeps
    // its last value, and an empty payload is a valid message without fields.
    out->m_fields.clear();
    size_t at = 0;
    while (at < size) {
        const size_t keySize = data[at++];
        if (size - at < keySize + 4)
            return false;
        std::string key(reinterpret_cast<const char *>(data + at), keySize);
        at += keySize;
        const uint32_t valueSize = GetU32(data + at);
        at += 4;
        // Comparing with the remainder, instead of adding valueSize to at, cannot overflow, and it
        // comes before the string is allocated.
        if (size - at < valueSize)
            return false;
        out->m_fields[key] = std::string(reinterpret_cast<const char *>(data + at), valueSize);
        at += valueSize;
    }
    return true;
}

bool TCamMessage::ParseHeader(const uint8_t *header, uint32_t *size)
{
    if (std::memcmp(header, Magic, 4) != 0)
        return false;
    *size = GetU32(header + 4);
    // *size is already set when the limit rejects it, so the result has to be looked at first. The
    // limit also bounds the buffer both readers allocate.
    return *size <= MaxPayload;
}

TCamIo::TRead TCamIo::ReadFrame(int fd, TCamMessage *message)
{
    uint8_t header[TCamMessage::HeaderSize];
    uint32_t size = 0;
    if (!ReadAll(fd, header, sizeof header) || !TCamMessage::ParseHeader(header, &size))
        return TRead::End;
    std::vector<uint8_t> payload(size);
    if (!ReadAll(fd, payload.data(), size))
        return TRead::End;
    return TCamMessage::Decode(payload.data(), payload.size(), message) ? TRead::Message
                                                                        : TRead::Malformed;
}

bool TCamIo::ReadWithin(int fd, TCamMessage *message, int timeoutMs)
{
    // One deadline covers header and payload together. After a failure part of a frame may have
    // been consumed, so the stream no longer reliably stands at a header.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    uint8_t header[TCamMessage::HeaderSize];
    uint32_t size = 0;
    if (!ReadAllBy(fd, header, sizeof header, deadline) || !TCamMessage::ParseHeader(header, &size))
        return false;
    std::vector<uint8_t> payload(size);
    return ReadAllBy(fd, payload.data(), size, deadline) &&
           TCamMessage::Decode(payload.data(), payload.size(), message);
}

bool TCamIo::WriteAll(int fd, const std::string &bytes)
{
    size_t at = 0;
    while (at < bytes.size()) {
        // send may take just a part, hence the loop. MSG_NOSIGNAL turns a closed peer into an
        // error return instead of a SIGPIPE that could end the process.
        const ssize_t sent = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        at += static_cast<size_t>(sent);
    }
    return true;
}

int TCamIo::Connect(const std::string &address, uint16_t port, int timeoutMs)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.c_str(), &to.sin_addr) != 1)
        return -1;
    // Non-blocking, so that connect returns at once and poll can bound the wait.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    int result = ::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to);
    if (result != 0 && errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        int error = ETIMEDOUT;
        socklen_t length = sizeof error;
        // A socket also becomes writable when the attempt has failed; SO_ERROR tells the two
        // apart.
        if (::poll(&p, 1, timeoutMs) == 1 &&
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0)
            result = 0;
    }
    if (result != 0) {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Without TCP_NODELAY a small request could be held back to be merged with later data.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

bool TCamIo::WaitReadable(int fd, int timeoutMs)
{
    pollfd p{fd, POLLIN, 0};
    int ready;
    do
        ready = ::poll(&p, 1, timeoutMs);
    while (ready < 0 && errno == EINTR);
    return ready == 1;
}
