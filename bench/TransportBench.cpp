// UDP transport on loopback, side by side with the floor:
//   QueueToWire          Send on a service -> the datagram arrives at a device socket
//   SendToAckProcessed   a frame asking for an acknowledgement, answered by a device thread,
//                        until the sender has processed the acknowledgement (queue empty)
//   SendToAckParksim     the same against a running parksim board (KQ_PARKSIM_BOARD names its
//                        address; bench/transport_bench.sh starts one)
//   PingPongFloor        the same round trip by two plain UDP sockets (no transport)
// The device thread answers each frame with its acknowledgement at once.
#include "transport/TUDPServerSendWrapper.h"
#include "transport/TUDPService.h"
#include "transport/TUDPUtils.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <arpa/inet.h>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

int BindUdp(const char *address, std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_port = htons(port);
    ::inet_pton(AF_INET, address, &sin.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&sin), sizeof(sin)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A device at 127.77.x.1:5000 (the port every device listens on).
struct TDevice
{
    int fd = -1;
    QString address;
    TDevice()
    {
        for (int x = 1; x < 250 && fd < 0; ++x) {
            const std::string a = "127.77." + std::to_string(x) + ".1";
            fd = BindUdp(a.c_str(), 5000);
            if (fd >= 0)
                address = QString::fromStdString(a);
        }
    }
    ~TDevice()
    {
        Stop();
        if (fd >= 0)
            ::close(fd);
    }
    // Answers every datagram of at least `least` bytes on a thread of its own until Stop:
    // answer(bytes, got) gives the reply, empty for none.
    template <typename TAnswer> void Serve(std::size_t least, TAnswer answer)
    {
        server = std::thread([this, least, answer] {
            std::uint8_t buffer[2048];
            while (!stop.load()) {
                sockaddr_in from{};
                socklen_t len = sizeof(from);
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, 100) <= 0)
                    continue;
                const ssize_t got = ::recvfrom(fd, buffer, sizeof(buffer), 0,
                                               reinterpret_cast<sockaddr *>(&from), &len);
                if (got < 0 || static_cast<std::size_t>(got) < least)
                    continue;
                const std::vector<std::uint8_t> reply =
                    answer(buffer, static_cast<std::size_t>(got));
                if (!reply.empty())
                    ::sendto(fd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr *>(&from),
                             len);
            }
        });
    }
    void Stop()
    {
        stop = true;
        if (server.joinable())
            server.join();
    }

private:
    std::atomic<bool> stop{false};
    std::thread server;
};

std::unique_ptr<TUDPService> OpenService(TFrameReceiver *owner, const QString &address)
{
    auto service = std::make_unique<TUDPService>(owner);
    for (int attempt = 0; attempt < 20; ++attempt)
        if (service->OpenSender(address, -1, TSocketType::Unicast))
            return service;
    return nullptr;
}

void BM_QueueToWire(benchmark::State &state)
{
    TDevice device;
    TFrameReceiver owner;
    auto service = OpenService(&owner, device.address);
    if (device.fd < 0 || !service) {
        state.SkipWithError("no loopback device or sender");
        return;
    }
    const QString body = QStringLiteral("00D50003412531"); // no acknowledgement asked
    std::uint8_t buffer[2048];
    for (auto _ : state) {
        service->Send(body, device.address, TSendMode::Body, nullptr);
        if (::recv(device.fd, buffer, sizeof(buffer), 0) <= 0)
            state.SkipWithError("recv failed");
    }
}
BENCHMARK(BM_QueueToWire)->UseRealTime();

// Waits in the event loop, blocking as an idle GUI thread does, until the service reports the
// device's queue drained (every frame acknowledged or given up); false after 5 s.
class TDrainWaiter
{
public:
    explicit TDrainWaiter(TUDPService &service)
    {
        QObject::connect(&service, &TUDPService::QueueDrained, &m_context,
                         [this](const QString &) { m_drained = true; });
        // Wakes the loop now and then so that the deadline is seen when nothing comes.
        m_tick.setInterval(500);
        m_tick.start();
    }
    bool Wait()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!m_drained) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            if (std::chrono::steady_clock::now() > deadline)
                return false;
        }
        m_drained = false;
        return true;
    }

private:
    QObject m_context;
    QTimer m_tick;
    bool m_drained = false;
};

// Waits, serving the event loop without blocking, until the sender's queue is empty.
bool WaitAckProcessed(TUDPServerSendWrapper *sender)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (sender->QueueLength() != 0) {
        QCoreApplication::processEvents();
        if (std::chrono::steady_clock::now() > deadline)
            return false;
    }
    return true;
}

void BM_SendToAckProcessed(benchmark::State &state)
{
    TDevice device;
    TFrameReceiver owner;
    auto service = OpenService(&owner, device.address);
    if (device.fd < 0 || !service) {
        state.SkipWithError("no loopback device or sender");
        return;
    }
    // Acknowledgement: same sequence and command, control 40, no payload.
    device.Serve(10, [](const std::uint8_t *frame, std::size_t) {
        TDataPackage ack;
        ack.body =
            QStringLiteral("40") + TUDPUtils::BytesToHex(frame + 4, 1) + QStringLiteral("0000");
        TUDPUtils::BuildFrame(ack, frame[2]);
        std::vector<std::uint8_t> bytes;
        TUDPUtils::HexToBytes(ack.frame, bytes);
        return bytes;
    });
    TUDPServerSendWrapper *sender = service->FindSender(device.address);
    const QString body = QStringLiteral("80D50003412531");
    const bool blocking = state.range(0) == 1;
    TDrainWaiter waiter(*service);
    for (auto _ : state) {
        service->Send(body, device.address, TSendMode::Body, nullptr);
        if (!(blocking ? waiter.Wait() : WaitAckProcessed(sender))) {
            state.SkipWithError("no acknowledgement");
            break;
        }
    }
    device.Stop();
}
BENCHMARK(BM_SendToAckProcessed)->UseRealTime()->Arg(0)->Arg(1);

void BM_SendToAckParksim(benchmark::State &state)
{
    const QString board = QString::fromLocal8Bit(qgetenv("KQ_PARKSIM_BOARD"));
    if (board.isEmpty()) {
        state.SkipWithError(
            "set KQ_PARKSIM_BOARD to a running parksim board (transport_bench.sh does)");
        return;
    }
    TFrameReceiver owner;
    auto service = OpenService(&owner, board);
    if (!service) {
        state.SkipWithError("no sender");
        return;
    }
    TUDPServerSendWrapper *sender = service->FindSender(board);
    const QString body = QStringLiteral("80D50003412531");
    const bool blocking = state.range(0) == 1;
    TDrainWaiter waiter(*service);
    for (auto _ : state) {
        service->Send(body, board, TSendMode::Body, nullptr);
        if (!(blocking ? waiter.Wait() : WaitAckProcessed(sender))) {
            state.SkipWithError("no acknowledgement from parksim");
            break;
        }
    }
}
BENCHMARK(BM_SendToAckParksim)->UseRealTime()->Arg(0)->Arg(1);

void BM_PingPongFloor(benchmark::State &state)
{
    TDevice device;
    const int client = BindUdp("127.0.0.1", 0);
    if (device.fd < 0 || client < 0) {
        state.SkipWithError("no loopback sockets");
        return;
    }
    device.Serve(1, [](const std::uint8_t *frame, std::size_t) {
        return std::vector<std::uint8_t>(frame, frame + 10);
    });
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(5000);
    ::inet_pton(AF_INET, device.address.toLatin1().constData(), &to.sin_addr);
    std::uint8_t frame[13] = {0xAA, 0x55, 0x01, 0x80, 0xD5, 0x00, 0x03,
                              0x41, 0x25, 0x31, 0x00, 0x00, 0xAF};
    std::uint8_t reply[64];
    for (auto _ : state) {
        ::sendto(client, frame, sizeof(frame), 0, reinterpret_cast<sockaddr *>(&to), sizeof(to));
        if (::recv(client, reply, sizeof(reply), 0) <= 0)
            state.SkipWithError("recv failed");
    }
    device.Stop();
    ::close(client);
}
BENCHMARK(BM_PingPongFloor)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
