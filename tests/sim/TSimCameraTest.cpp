// A parksim camera driven in-process (kq_sim) in a private network namespace: taken down and
// brought up again while a client is logged in, subscribed to plates and talking to it, over
// and over. The camera's thread must never touch a client that the control command dropped
// (built with -DLEDCONF_ASAN=ON or -DLEDCONF_TSAN=ON a use of a freed client is reported at
// once; in a plain build it corrupted the heap or closed descriptors of others).
#include "sdk/camwire/TCamCrypto.h"
#include "sdk/camwire/TCamMessage.h"
#include "sim/TSimCamera.h"
#include "support/TestEnv.h"

#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr char Address[] = "127.0.0.21";

// A logged-in client of the camera on a plain socket: hello, login, plates on.
class TCameraClient final
{
public:
    ~TCameraClient()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    bool LogIn(std::string *why)
    {
        m_fd = TCamIo::Connect(Address, 80, 2000);
        if (m_fd < 0)
            return *why = "no connection", false;
        TCamMessage hello;
        if (!TCamIo::ReadWithin(m_fd, &hello, 2000) ||
            hello.Get("ev") != "hello")
            return *why = "no greeting", false;
        TCamMessage login("login");
        login.SetInt("seq", 1).Set("user", "admin");
        login.Set("proof", TCamCrypto::LoginProof(hello.Get("challenge"), "admin", "vetra"));
        TCamMessage plates("subscribe");
        plates.SetInt("seq", 2).Set("what", "plate").SetInt("on", 1);
        if (!TCamIo::WriteAll(m_fd, login.Encode()) || !TCamIo::WriteAll(m_fd, plates.Encode()))
            return *why = "login not sent", false;
        for (int answers = 0; answers < 2;) {
            TCamMessage answer;
            if (!TCamIo::ReadWithin(m_fd, &answer, 2000))
                return *why = "no answer", false;
            if (answer.Has("ev"))
                continue; // a plate may come before the answers
            if (answer.Int("rc", -1) != 0)
                return *why = "refused: " + answer.Get("op"), false;
            ++answers;
        }
        return true;
    }

    // Pings without waiting for the answers until the camera drops the connection (or
    // `stop`), so that the camera's thread always has something to read from this client.
    void PingUntilDropped(const std::atomic<bool> &stop)
    {
        TCamMessage ping("ping");
        ping.SetInt("seq", 3);
        const std::string bytes = ping.Encode();
        char sink[65536];
        while (!stop && TCamIo::WriteAll(m_fd, bytes)) {
            const ssize_t got = ::recv(m_fd, sink, sizeof sink, MSG_DONTWAIT);
            if (got == 0)
                break;
        }
    }

private:
    int m_fd = -1;
};

TEST(TSimCameraTest, GoingDownUnderALoggedInClientFiftyTimesLeavesTheCameraWorking)
{
    KQ_REQUIRE_PRIVATE_NETWORK();
    TSimCameraConfig config;
    std::string error;
    ASSERT_TRUE(TSimCameraConfig::Parse("kq", std::string(Address) + ",every=2", &config, &error))
        << error;
    TSimCamera camera(config, nullptr);
    ASSERT_TRUE(camera.Open(&error)) << error;

    for (int round = 0; round < 50; ++round) {
        ASSERT_EQ(camera.Control({"fault", "up"}), "ok") << round;
        TCameraClient client;
        ASSERT_TRUE(client.LogIn(&error)) << "round " << round << ": " << error;
        std::atomic<bool> stop{false};
        std::thread pinger([&] { client.PingUntilDropped(stop); });
        ::usleep(static_cast<useconds_t>(1000 + (round % 5) * 1000));
        EXPECT_EQ(camera.Control({"fault", "down"}), "ok") << round;
        stop = true; // the camera closed its side; the pinger ends at its next failed send
        pinger.join();
        EXPECT_EQ(camera.ToJson().value(QStringLiteral("loggedIn")).toInt(), 0) << round;
    }

    // Still serving: a new client logs in and gets plates.
    ASSERT_EQ(camera.Control({"fault", "up"}), "ok");
    TCameraClient last;
    EXPECT_TRUE(last.LogIn(&error)) << error;
    EXPECT_EQ(camera.ToJson().value(QStringLiteral("loggedIn")).toInt(), 1);
    camera.Stop();
}

} // namespace
