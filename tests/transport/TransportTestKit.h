#pragma once

#include "transport/TDeviceFrame.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>

class TLogUtil;

// Readable QString values in test failures.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

namespace kqtest {

// Installs a program log writer that writes into a temporary folder, for tests that check the
// transport's log lines. Uninstalls it again when destroyed.
class TLogCapture final
{
public:
    TLogCapture();
    ~TLogCapture();

    // Everything written so far (after a flush).
    QString Text();
    int Count(const QString &needle);
    // Runs the Qt event loop until the log holds `needle` at least `times` times.
    bool WaitFor(const QString &needle, int times = 1,
                 std::chrono::milliseconds timeout = std::chrono::seconds(20));

private:
    QTemporaryDir m_dir;
    std::unique_ptr<TLogUtil> m_log;
};

// Runs the Qt event loop until the condition holds; false on timeout.
bool WaitUntil(const std::function<bool()> &condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(20));

// A tiny device for tests: a UDP socket on a loopback address of its own (127.x.y.z, never
// 127.0.0.1) at port 5000, the port every device listens on.
class TTestPeer final
{
public:
    TTestPeer();
    ~TTestPeer();
    TTestPeer(const TTestPeer &) = delete;
    TTestPeer &operator=(const TTestPeer &) = delete;

    bool Ok() const { return m_fd >= 0; }
    QString Address() const { return m_address; }

    // Waits (running the Qt event loop) for one datagram; returns its hex text, empty on
    // timeout. The sender's port is kept for Reply.
    QString Receive(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Waits for one datagram without running the Qt event loop (for other threads).
    QString ReceiveRaw(std::chrono::milliseconds timeout);
    // Receive until a datagram whose hex text does not contain `skip` (e.g. heartbeats).
    QString ReceiveSkipping(const QString &skip,
                            std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Nothing arrives (other than texts containing `skip`) for the given time.
    bool Silent(std::chrono::milliseconds time, const QString &skip = {});
    // Sends hex text to the last sender (or to the given port on 127.0.0.1).
    void Reply(const QString &hex);
    void SendTo(const QString &hex, std::uint16_t port, const QString &address);
    std::uint16_t LastPort() const { return m_lastPort; }
    QString LastAddress() const { return m_lastAddress; }

private:
    int m_fd = -1;
    QString m_address;
    std::uint16_t m_lastPort = 0;
    QString m_lastAddress;
};

// A frame text for body and sequence (checksum computed).
QString FrameOf(const QString &body, unsigned sequence);
// The frame of that body as the receive path delivers it from `peer`.
TDeviceFrame DeviceFrameOf(const QString &peer, const QString &body, unsigned sequence = 1);

} // namespace kqtest
