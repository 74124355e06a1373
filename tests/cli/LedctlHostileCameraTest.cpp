// ledctl camera plates and send485 against cameras that misbehave (a scripted peer on lo in a
// private network namespace): half a greeting, a login not answered, a board that never stops
// talking, a flood of plates with 2 MiB pictures while ledctl's output is not read.
#include "protocol/TFrameBuilder.h"
#include "protocol/TFrameCodec.h"
#include "sdk/TScriptedCamera.h"
#include "support/TParkSim.h"
#include "support/TProgramRun.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <vector>
#include <string>

// Runs the real ledctl against a scripted camera that breaks the protocol at a chosen point, then
// judges it by exit status, messages and output. Each test makes the camera listen first and
// starts ledctl afterwards, so the script decides what ledctl meets on connecting. The short cases
// use the shared run helper; the stop signal and flood tests start the process themselves because
// they must act while it runs.
extern char **environ;

namespace {

using camtest::PlateEvent;
using camtest::TScriptedCamera;
using camtest::Welcome;
using kqtest::TParkSim;
using TPeer = TScriptedCamera::TPeer;

constexpr const char *KqIp = "127.0.0.41";
constexpr uint16_t KqPort = 8041;
constexpr const char *QorIp = "127.0.0.42";
// The qor case of the flood passes no port, so this must stay the one ledctl uses by default for
// that family.
constexpr uint16_t QorPort = 8117;

QString S(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Drops the two secrets from the inherited environment, so a value set in the developer's shell
// cannot change how a login goes.
QProcessEnvironment Environment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(S("LEDCTL_CAMERA_PASSWORD"));
    env.remove(S("LEDCTL_PLATE_KEY"));
    return env;
}

// Each cause its own status and line: only a refusal is status 3.
TEST(LedctlHostileCamera, AHalfGreetingOrAnUnansweredLoginIsNoRefusal)
{
    KQ_REQUIRE_PRIVATE_NETWORK();
    const std::string greeting = camtest::KqGreetingBytes();
    const struct
    {
        const char *name;
        // Plays the camera's side of a connection. A script that sleeps for 60 seconds holds the
        // connection open in silence, while one that returns at once lets it close.
        TScriptedCamera::TScript script;
        int rc;
        const char *error;
    } cases[] = {
        {"10 bytes of the greeting", [&](TPeer &p) { p.SendRaw(greeting.substr(0, 10)); p.Sleep(60000); }, 1,
         "camera 127.0.0.41:8041 did not greet as a \"004相机\" camera within 3 s"},
        {"a NUL byte in the challenge", [](TPeer &p) { p.Greet(std::string(16, 'a') + '\0' + std::string(15, 'b')); p.Sleep(60000); },
         1, "did not greet"},
        {"a reset after the login request", [](TPeer &p) { p.Greet(); p.Read(); p.Reset(); }, 1,
         "camera 127.0.0.41:8041 did not answer the login"},
        {"a close after the login request", [](TPeer &p) { p.Greet(); p.Read(); }, 1, "did not answer the login"},
        {"silence after the login request", [](TPeer &p) { p.Greet(); p.Read(); p.Sleep(60000); }, 1,
         "did not answer the login"},
        {"a refusal", [](TPeer &p) { p.Greet(); if (auto r = p.Read()) p.Answer(*r, -1); p.Sleep(60000); }, 3,
         "refused the login of user 'admin' (wrong user name or password)"},
    };
    for (const auto &c : cases) {
        // Made anew for each case and destroyed at the end of the round, which frees the address
        // and port for the next one.
        TScriptedCamera camera;
        ASSERT_TRUE(camera.Listen(KqIp, KqPort, c.script)) << c.name;
        const QStringList args{S("camera"), S("plates"), S("127.0.0.41:8041"), S("--count"), S("1")};
        const kqtest::TProgramRun r = kqtest::RunLedctl(args, Environment());
        EXPECT_EQ(r.rc, c.rc) << c.name << "\n" << r.Describe(args);
        EXPECT_TRUE(r.err.contains(S(c.error))) << c.name << "\n" << r.Describe(args);
    }
}

// SIGTERM while the camera holds back its greeting ends ledctl then, not when the library gives
// up on the camera.
TEST(LedctlHostileCamera, AStopSignalEndsAWaitForTheGreeting)
{
    KQ_REQUIRE_PRIVATE_NETWORK();
    for (const char *verb : {"plates", "send485"}) {
        TScriptedCamera camera;
        // Four bytes of a greeting and then silence, so ledctl is still waiting when the signal
        // arrives.
        ASSERT_TRUE(camera.Listen(KqIp, KqPort, [](TPeer &p) { p.SendRaw("KQCW"); p.Sleep(60000); }));
        QStringList args{S("camera"), S(verb), S("127.0.0.41:8041")};
        if (std::string(verb) == "send485")
            args << QString::fromStdString(TFrameBuilder::FrameText(1, "80", "D6", ""));
        QProcess p;
        p.setProcessEnvironment(Environment());
        p.start(kqtest::LedctlPath(), args);
        ASSERT_TRUE(p.waitForStarted());
        // The signal must not come before ledctl has connected, or it would hit the program's
        // start and not its wait for the greeting.
        ASSERT_TRUE(TParkSim::SpinUntil([&] { return camera.Connections() > 0; }, 20000)) << verb;
        p.terminate();
        ASSERT_TRUE(p.waitForFinished(20000)) << verb;
        EXPECT_EQ(p.exitCode(), 1) << verb;
        // This exact text tells a stop by the signal from the library giving up, which would print
        // that the camera did not greet.
        EXPECT_EQ(p.readAllStandardError(), QByteArray("ledctl: interrupted\n")) << verb;
    }
}

// A board that answers every 100 ms for ever: send485 still ends, with what came.
TEST(LedctlHostileCamera, Send485EndsWhileTheBoardNeverFallsSilent)
{
    KQ_REQUIRE_PRIVATE_NETWORK();
    // One board frame with control 40 and sequence 9, turned from hex text into raw bytes once. It
    // is declared before the camera, whose script refers to it until the camera is destroyed.
    const std::string chatter = [] {
        const std::vector<uint8_t> bytes =
            TFrameCodec::HexToBytes(TFrameBuilder::FrameText(9, "40", "D6", "")).bytes;
        return std::string(bytes.begin(), bytes.end());
    }();
    TScriptedCamera camera;
    ASSERT_TRUE(camera.Listen(KqIp, KqPort, [&](TPeer &p) {
        Welcome(p);
        // The request to send is answered first, so ledctl gets as far as waiting for the board
        // before the chatter begins.
        if (const auto serial = p.AnswerUntil("serial"))
            p.Answer(*serial, 0);
        while (!p.Stopping()) {
            TCamMessage event;
            event.Set("ev", "serial").SetInt("port", 0).Set("data", chatter);
            // Fails once ledctl has hung up, which ends the script; otherwise the loop runs until
            // the camera is told to stop.
            if (!p.Send(event))
                break;
            p.Sleep(100);
        }
    }));
    // A frame every 100 ms is more frequent than both the 500 ms timeout and the 300 ms wait, so a
    // silence of either length never occurs and ledctl has to end by some other bound.
    const QStringList args{S("camera"),  S("send485"), S("127.0.0.41:8041"),
                           QString::fromStdString(TFrameBuilder::FrameText(1, "80", "D6", "")),
                           S("--timeout"), S("500"), S("--wait"), S("300")};
    const kqtest::TProgramRun r = kqtest::RunLedctl(args, Environment(), 30000);
    EXPECT_NE(r.rc, -1) << r.Describe(args);
    ASSERT_EQ(r.Objects().size(), 1) << r.Describe(args);
    EXPECT_FALSE(r.Objects()[0][S("answers")].toArray().isEmpty()) << r.Describe(args);
}

// ledctl stuck on its output while a camera floods it with plates of 2 MiB pictures: the
// process stays small (the pictures of waiting plates are dropped, and it says so).
TEST(LedctlHostileCamera, APlateFloodKeepsTheProcessSmall)
{
    KQ_REQUIRE_PRIVATE_NETWORK();
    // 150 plates with two pictures of 2 MiB each come to 600 MiB, six times the memory limit
    // checked below.
    constexpr int Plates = 150;
    const struct
    {
        const char *family, *address;
        uint16_t port;
        QStringList args;
    } cases[] = {
        {"kq", KqIp, KqPort, {S("127.0.0.41:8041")}},
        {"qor", QorIp, QorPort, {S("--family"), S("qor"), S("127.0.0.42")}},
    };
    for (const auto &c : cases) {
        // Written by the camera's script and read by the test while it waits, hence atomic. It is
        // declared before the camera so that it outlives the script.
        std::atomic<int> sent{0};
        TScriptedCamera camera;
        ASSERT_TRUE(camera.Listen(c.address, c.port, [&](TPeer &p) {
            Welcome(p, c.family);
            // kq subscribes to plates; qor to plates, video and serial bytes.
            for (int i = 0; i < (std::string(c.family) == "kq" ? 1 : 3); ++i) {
                if (const auto subscribe = p.AnswerUntil("subscribe"))
                    p.Answer(*subscribe, 0);
            }
            // 2u << 20 is 2,097,152 bytes, or 2 MiB.
            const std::string picture(2u << 20, '\x5a');
            for (int id = 1; id <= Plates && p.Send(PlateEvent(id, picture, picture)); ++id)
                ++sent;
            // Waits for a request that never comes, which keeps the connection open after the last
            // plate.
            p.AnswerUntil("never");
        }));
        // stdout is a pipe nobody reads until the end: ledctl's plate printing stalls.
        int out[2];
        // Close-on-exec keeps both original ends out of ledctl; only the copy made on its standard
        // output stays open there.
        ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
        ::fcntl(out[1], F_SETPIPE_SZ, 4096); // a dozen lines fill it
        const std::string errPath = std::string(::getenv("TMPDIR") ? ::getenv("TMPDIR") : "/tmp") + "/ledctl-flood-" +
                                    std::to_string(::getpid()) + ".err";
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_adddup2(&files, out[1], STDOUT_FILENO);
        // Messages go to a file because an unread pipe could fill up and stall ledctl on its error
        // output as well.
        posix_spawn_file_actions_addopen(&files, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const std::string program = kqtest::LedctlPath().toStdString();
        std::vector<std::string> words{program, "camera", "plates"};
        for (const QString &a : c.args)
            words.push_back(a.toStdString());
        // The pointers lead into the strings of words, so that vector must not change from here
        // until the process is started.
        std::vector<char *> argv;
        for (std::string &w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, program.c_str(), &files, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&files);
        ::close(out[1]);
        // The camera has to get rid of all plates although ledctl's output is stuck, so ledctl
        // must keep reading from the network meanwhile.
        const bool allSent = TParkSim::SpinUntil([&] { return sent == Plates; }, 120000);
        ::kill(pid, SIGTERM);
        // Emptying the pipe frees an ledctl blocked in a write, so it has to come before the wait
        // for its end. The loop stops at end of file, which needs the parent's own write end
        // closed above.
        char sink[65536];
        while (::read(out[0], sink, sizeof sink) > 0) {
        }
        ::close(out[0]);
        int status = 0;
        rusage usage{};
        // wait4 gives the resource usage of just this child, not a total over the ledctl runs of
        // other tests.
        ASSERT_EQ(::wait4(pid, &status, 0, &usage), pid);
        EXPECT_TRUE(allSent) << c.family << ": " << sent << " of " << Plates << " plates went out";
        // Linux reports ru_maxrss in KiB, so dividing by 1024 gives MiB.
        const long peakMiB = usage.ru_maxrss / 1024;
        RecordProperty(std::string("peakRssMiB_") + c.family, static_cast<int>(peakMiB));
        std::printf("%s: peak RSS %ld MiB after %d plates of 2 x 2 MiB\n", c.family, peakMiB, Plates);
        EXPECT_LT(peakMiB, 100) << c.family;
        QFile err(QString::fromStdString(errPath));
        ASSERT_TRUE(err.open(QIODevice::ReadOnly));
        const QByteArray errors = err.readAll();
        EXPECT_TRUE(errors.contains("dropped the pictures of")) << c.family << ": " << errors.left(2000).toStdString();
        err.remove();
    }
}

} // namespace
