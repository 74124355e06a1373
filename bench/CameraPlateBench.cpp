// Plate latency: from a recognition asked of a simulated "004相机" camera (ForceTrigger) to the
// Kq adapter's plate callback, against a raw TCP ping-pong on loopback in the same run. The
// camera (kq_sim's TSimCamera) runs on threads of this process, on loopback.
#include "camera/TVideoKq.h"
#include "sdk/kqlpr/KqLPRSDK.h"
#include "sim/TSimCamera.h"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <condition_variable>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

const char *const Address = "127.0.0.1";

// Derives the port from the process id without probing it, so that processes running side by side
// tend to differ. The range is 20000 to 39999; process 45678 gets 25678.
uint16_t FreePort()
{
    return static_cast<uint16_t>(20000 + ::getpid() % 20000);
}

void BM_TcpPingPong(benchmark::State &state)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // sin_port stays 0, so bind lets the kernel choose a port. getsockname then writes the choice
    // back into this structure, which connect uses later.
    sockaddr_in at{};
    at.sin_family = AF_INET;
    inet_pton(AF_INET, Address, &at.sin_addr);
    socklen_t length = sizeof at;
    ::bind(listener, reinterpret_cast<sockaddr *>(&at), sizeof at);
    ::listen(listener, 1);
    ::getsockname(listener, reinterpret_cast<sockaddr *>(&at), &length);
    // Echoes one byte at a time until recv reports that the peer has closed. The main thread must
    // therefore close its socket before it joins this one.
    std::thread echo([listener] {
        const int fd = ::accept(listener, nullptr, nullptr);
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        char byte;
        while (::recv(fd, &byte, 1, 0) == 1 && ::send(fd, &byte, 1, MSG_NOSIGNAL) == 1) {
        }
        ::close(fd);
    });
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    ::connect(fd, reinterpret_cast<sockaddr *>(&at), sizeof at);
    char byte = 'x';
    for (auto _ : state) {
        ::send(fd, &byte, 1, MSG_NOSIGNAL);
        ::recv(fd, &byte, 1, 0);
    }
    ::close(fd);
    echo.join();
    ::close(listener);
}
// Real time is needed because the thread mostly sleeps in recv, which CPU time would leave out.
BENCHMARK(BM_TcpPingPong)->UseRealTime();

// Carries state between the library's callback and the waiting benchmark; plates is read and
// written under lock.
struct TWaiter
{
    TResult *record = nullptr;
    std::mutex lock;
    std::condition_variable arrived;
    int plates = 0;
};

void BM_PlateToAdapterCallback(benchmark::State &state)
{
    TSimCameraConfig config;
    std::string error;
    TSimCameraConfig::Parse("kq", std::string(Address) + ":" + std::to_string(FreePort()), &config, &error);
    TSimCamera camera(config, {});
    if (!camera.Open(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    KqLPRClient_Setup();
    const int32_t device = KqLPRClient_Open(Address, config.port, "admin", "vetra");
    TVideoKq adapter(0, kPreviewOnlyMode); // its plate record; the callback is the adapter's
    TWaiter waiter;
    // The adapter hands out its record as const, but OnPlateInfo needs a writable pointer. The
    // adapter and the waiter have to outlive the callback's use of them.
    waiter.record = const_cast<TResult *>(&adapter.Result());
    // The lambda captures nothing, so it can serve as a plain function pointer; its state arrives
    // through user.
    KqLPRClient_SetPlateInfoCallBack(
        device,
        [](int32_t d, void *user, const KqLPRPlateResult *r, int32_t n, uint8_t kind, const KqLPRImage *full,
           const KqLPRImage *small) {
            auto *w = static_cast<TWaiter *>(user);
            // The adapter's handling runs before the count goes up, so its cost is part of the
            // measured latency.
            TVideoKq::OnPlateInfo(d, w->record, r, n, kind, full, small);
            std::lock_guard lock(w->lock);
            ++w->plates;
            w->arrived.notify_one();
        },
        &waiter, 1);
    for (auto _ : state) {
        int before;
        {
            // The count is read before the trigger so that a fast plate isn't missed. If before is
            // 3 and the callback has already made it 4, the wait's condition holds at once and the
            // thread doesn't sleep.
            std::lock_guard lock(waiter.lock);
            before = waiter.plates;
        }
        KqLPRClient_ForceTrigger(device);
        std::unique_lock lock(waiter.lock);
        waiter.arrived.wait(lock, [&] { return waiter.plates > before; });
    }
    KqLPRClient_Cleanup();
    camera.Stop();
}
BENCHMARK(BM_PlateToAdapterCallback)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
