/*
 * Implements the shared helpers for the transport tests. TLogCapture sends the log to a temporary
 * folder and searches what was written, TTestPeer is a UDP endpoint on a loopback address that
 * plays a device, and FrameOf and DeviceFrameOf build frames from a body. The waiting helpers rest
 * on WaitUntil, which keeps Qt events running on the calling thread, so a socket under test on
 * that same thread goes on working while the test waits. TTestPeer remembers the last sender, and
 * Reply depends on an earlier Receive.
 */
#include "TransportTestKit.h"

#include "protocol/TFrameCodec.h"

#include "infra/TLogUtil.h"
#include "transport/TDataPackage.h"
#include "transport/TUDPUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>
#include <vector>

namespace kqtest {

TLogCapture::TLogCapture()
{
    TLogOptions options;
    options.folder = m_dir.path().toStdString();
    // The fallback is the same temporary folder, so log text cannot end up where Text does not
    // look.
    options.fallbackFolder = m_dir.path().toStdString();
    m_log = std::make_unique<TLogUtil>(options);
    TLogUtil::Install(m_log.get());
}

TLogCapture::~TLogCapture()
{
    // The installed pointer is cleared before the log is destroyed; in the other order it would
    // point to a dead object for a moment.
    TLogUtil::Install(nullptr);
    m_log.reset();
}

QString TLogCapture::Text()
{
    // Entries may still be waiting to be written, so the log is flushed before its files are read
    // in name order.
    m_log->Flush();
    QString all;
    const QDir dir(m_dir.path());
    for (const QString &name : dir.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            all += QString::fromUtf8(file.readAll());
    }
    return all;
}

int TLogCapture::Count(const QString &needle) { return static_cast<int>(Text().count(needle)); }

bool TLogCapture::WaitFor(const QString &needle, int times, std::chrono::milliseconds timeout)
{
    return WaitUntil([&] { return Count(needle) >= times; }, timeout);
}

// Tests the condition before the deadline, so it runs at least once even with a zero timeout, and
// once more after the last events were handled.
bool WaitUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

TTestPeer::TTestPeer()
{
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> byte(1, 254);
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in sin{};
        sin.sin_family = AF_INET;
        sin.sin_port = htons(5000);
        const std::uint32_t a = (127u << 24) | (static_cast<unsigned>(byte(random)) << 16) |
                                (static_cast<unsigned>(byte(random)) << 8) |
                                static_cast<unsigned>(byte(random));
        sin.sin_addr.s_addr = htonl(a);
        if (::bind(fd, reinterpret_cast<sockaddr *>(&sin), sizeof(sin)) == 0) {
            m_fd = fd;
            char text[INET_ADDRSTRLEN] = {};
            ::inet_ntop(AF_INET, &sin.sin_addr, text, sizeof(text));
            m_address = QString::fromLatin1(text);
        } else {
            ::close(fd);
        }
    }
}

TTestPeer::~TTestPeer()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QString TTestPeer::Receive(std::chrono::milliseconds timeout)
{
    QString result;
    WaitUntil(
        [&] {
            std::vector<std::uint8_t> buffer(65536);
            sockaddr_in from{};
            socklen_t len = sizeof(from);
            const ssize_t got = ::recvfrom(m_fd, buffer.data(), buffer.size(), 0,
                                           reinterpret_cast<sockaddr *>(&from), &len);
            // The socket does not block, so a negative result usually means nothing has arrived
            // yet. A zero-length datagram gives 0 and counts as received.
            if (got < 0)
                return false;
            m_lastPort = ntohs(from.sin_port);
            char text[INET_ADDRSTRLEN] = {};
            ::inet_ntop(AF_INET, &from.sin_addr, text, sizeof(text));
            m_lastAddress = QString::fromLatin1(text);
            result = TUDPUtils::BytesToHex(buffer.data(), static_cast<int>(got));
            return true;
        },
        timeout);
    return result;
}

QString TTestPeer::ReceiveRaw(std::chrono::milliseconds timeout)
{
    // Blocks in poll without running Qt events, unlike Receive, and does not update the sender
    // that Reply uses.
    pollfd p{m_fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0)
        return {};
    std::vector<std::uint8_t> buffer(65536);
    const ssize_t got = ::recv(m_fd, buffer.data(), buffer.size(), 0);
    return got > 0 ? TUDPUtils::BytesToHex(buffer.data(), static_cast<int>(got)) : QString();
}

QString TTestPeer::ReceiveSkipping(const QString &skip, std::chrono::milliseconds timeout)
{
    // One deadline covers all skipped datagrams, so a steady stream of them cannot extend the
    // wait. With an empty skip text the first datagram is returned.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return {};
        const QString got = Receive(left);
        if (got.isEmpty() || skip.isEmpty() || !got.contains(skip))
            return got;
    }
}

bool TTestPeer::Silent(std::chrono::milliseconds time, const QString &skip)
{
    // Success takes the full time; a datagram without the skip text ends the wait early with
    // false.
    return ReceiveSkipping(skip, time).isEmpty();
}

void TTestPeer::SendTo(const QString &hex, std::uint16_t port, const QString &address)
{
    std::vector<std::uint8_t> bytes;
    TUDPUtils::HexToBytes(hex, bytes);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    ::inet_pton(AF_INET, address.toLatin1().constData(), &to.sin_addr);
    ::sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof(to));
}

void TTestPeer::Reply(const QString &hex) { SendTo(hex, m_lastPort, m_lastAddress); }

QString FrameOf(const QString &body, unsigned sequence)
{
    TDataPackage record;
    record.body = body;
    // BuildFrame adds the head, sequence, checksum and tail: body 8FFF000100 with sequence 1
    // becomes AA55018FFF0001003480AF.
    TUDPUtils::BuildFrame(record, sequence);
    return record.frame;
}


TDeviceFrame DeviceFrameOf(const QString &peer, const QString &body, unsigned sequence)
{
    TDeviceFrame frame;
    frame.peer = peer;
    frame.peerPort = 5000;
    // The text is kept in a named variable because the view passed to ParseFrame points into it.
    // The raw bytes are decoded from the same text, so both forms describe one frame.
    const QByteArray text = FrameOf(body, sequence).toLatin1();
    frame.frame = TFrameCodec::ParseFrame(std::string_view(text.constData(), text.size()));
    frame.raw = QByteArray::fromHex(text);
    return frame;
}

} // namespace kqtest
