// A parksim camera ("004相机" family) reading what a client sends: the input goes to the
// camera's port as one client's stream, after the greeting and (when the first byte is even)
// a good login, so that the requests behind the login are reached too. The camera runs on its
// thread as in parksim; each run ends when the camera has closed the connection after the
// client's end of stream, so what the camera did with this input is done before the next.
//
// Only loopback: the camera listens on 127.0.0.1 at a free port.
#include "sdk/camwire/TCamCrypto.h"
#include "sdk/camwire/TCamMessage.h"
#include "sim/TSimCamera.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

uint16_t FreePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof at;
    uint16_t port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&at), sizeof at) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&at), &length) == 0)
        port = ntohs(at.sin_port);
    ::close(fd);
    return port;
}

TSimCamera *Camera(uint16_t *port)
{
    static uint16_t cameraPort = 0;
    static std::unique_ptr<TSimCamera> camera = [] {
        cameraPort = FreePort();
        TSimCameraConfig config;
        std::string error;
        if (!TSimCameraConfig::Parse("kq", "127.0.0.1:" + std::to_string(cameraPort), &config, &error)) {
            std::fprintf(stderr, "fuzz_cam_sim: %s\n", error.c_str());
            std::abort();
        }
        auto made = std::make_unique<TSimCamera>(config, nullptr);
        if (!made->Open(&error)) {
            std::fprintf(stderr, "fuzz_cam_sim: %s\n", error.c_str());
            std::abort();
        }
        return made;
    }();
    *port = cameraPort;
    return camera.get();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    uint16_t port = 0;
    TSimCamera *camera = Camera(&port);
    const int fd = TCamIo::Connect("127.0.0.1", port, 2000);
    if (fd < 0)
        std::abort(); // the camera stopped listening
    TCamMessage hello;
    if (!TCamIo::ReadWithin(fd, &hello, 2000))
        std::abort(); // the camera stopped greeting
    std::string stream;
    if (size > 0 && data[0] % 2 == 0) {
        TCamMessage login("login");
        login.SetInt("seq", 1).Set("user", "admin");
        login.Set("proof", TCamCrypto::LoginProof(hello.Get("challenge"), "admin", "vetra"));
        stream = login.Encode();
    }
    if (size > 0)
        stream.append(reinterpret_cast<const char *>(data) + 1, size - 1);

    // Send the stream while taking whatever the camera answers, then wait for its close.
    std::size_t at = 0;
    bool shut = false;
    char sink[65536];
    for (;;) {
        if (at == stream.size() && !shut) {
            ::shutdown(fd, SHUT_WR);
            shut = true;
        }
        pollfd p{fd, static_cast<short>(POLLIN | (shut ? 0 : POLLOUT)), 0};
        if (::poll(&p, 1, 5000) <= 0)
            break; // a camera that neither reads nor closes: the run times out in libFuzzer
        if (p.revents & POLLIN) {
            const ssize_t got = ::recv(fd, sink, sizeof sink, 0);
            if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN))
                break;
        }
        if (!shut && (p.revents & POLLOUT)) {
            const ssize_t sent = ::send(fd, stream.data() + at, stream.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent > 0)
                at += static_cast<std::size_t>(sent);
            else if (sent < 0 && errno != EAGAIN && errno != EINTR)
                at = stream.size();
        }
    }
    ::close(fd);
    (void)camera->TakeLines(); // nobody else takes them here
    return 0;
}
