// ledctl search, send and watch against parksim: what a script sees on stdout and in the
// exit status; ledctl's own search beside the windows' (the transport's) on the same boards.
// Multicast runs in a private network namespace (root); the rest on loopback.
#include "TransportTestKit.h"
#include "support/TParkSim.h"
#include "support/TProgramRun.h"
#include "support/TestEnv.h"
#include "transport/TDeviceService.h"
#include "transport/TFrameReceiver.h"
#include "transport/TUDPService.h"

#include <QFile>
#include <QSet>

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <signal.h>

namespace {

using kqtest::TParkSim;

QString S(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

using TRun = kqtest::TProgramRun;

TRun RunLedctl(const QStringList &args)
{
    // Each test case starts with no sequence file of ledctl send (a cache folder of its own).
    static QTemporaryDir cache;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(S("XDG_CACHE_HOME"), cache.path());
    return kqtest::RunLedctl(args, env);
}

TEST(LedctlParkSim, SendWaitsForTheAcknowledgement)
{
    const QString board = TParkSim::LoopbackAddress(2);
    TParkSim sim;
    ASSERT_TRUE(sim.Start({S("--no-group"), S("--board"), board})) << sim.Error().toStdString();

    TRun r = RunLedctl(
        {S("send"), S("--ip"), board, S("display"), S("text"), S("1"), S("fixed"), S("欢迎光临")});
    EXPECT_EQ(r.rc, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, S("AA550180D5000A4125BBB6D3ADB9E2C1D9A5F1AF\nacknowledged\n"))
        << r.out.toStdString();
    EXPECT_EQ(sim.Board(board)[S("lines")].toArray()[0].toObject()[S("text")].toString(),
              S("欢迎光临"));

    // Three frames, each acknowledged in turn; their numbers continue those of the last run,
    // so the board does not take them for repeats.
    r = RunLedctl({S("send"), S("--ip"), board, S("display"), S("volume"), S("5")});
    EXPECT_EQ(r.rc, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.count(S("acknowledged")), 3) << r.out.toStdString();
    EXPECT_TRUE(r.out.startsWith(S("AA550280D2"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(S("\nAA550480DA"))) << r.out.toStdString();
    EXPECT_EQ(sim.Board(board)[S("volume")].toObject()[S("level")].toInt(), 5);
    EXPECT_EQ(sim.Board(board)[S("tts")].toObject()[S("text")].toString(), S("设置音量成功音量,5"));

    // A hand-made frame keeps its sequence number.
    r = RunLedctl({S("send"), S("--ip"), board, S("--frame"), S("aa 55 2a 80 d6 00 00 0e 04 af")});
    EXPECT_EQ(r.rc, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(S("AA552A80D6"))) << r.out.toStdString();
    EXPECT_TRUE(sim.Board(board)[S("idle")].toBool());
}

TEST(LedctlParkSim, SendReportsGivingUp)
{
    const QString board = TParkSim::LoopbackAddress(3);
    TParkSim sim;
    ASSERT_TRUE(sim.Start({S("--no-group"), S("--board"), board + S(",dropnext=2")}))
        << sim.Error().toStdString();
    const TRun r = RunLedctl({S("send"), S("--ip"), board, S("display"), S("idle")});
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.out,
              S("注意,重发 2 次都没有应答,IP: ") + board + S(" --data:AA550180D600000E04AF\n"));
    EXPECT_EQ(sim.Lines().filter(S("AA550180D600000E04AF dropped")).size(), 2);
}

TEST(LedctlParkSim, BadInputIsRefused)
{
    struct Case
    {
        QStringList args;
    };
    const Case cases[] = {
        {{S("send"), S("--frame"), S("AA550180D600000E04AF")}},                 // no --ip
        {{S("send"), S("--ip"), S("224.211.6.29"), S("--frame"), S("AA5501")}}, // a group
        {{S("send"), S("--ip"), S("127.0.0.300"), S("display"), S("idle")}},
        {{S("send"), S("--ip"), S("127.0.0.2"), S("--frame"), S("AA550")}},      // odd
        {{S("send"), S("--ip"), S("127.0.0.2"), S("--frame"), S("0102030405")}}, // not a frame
        {{S("send"), S("--ip"), S("127.0.0.2"), S("display"), S("text"), S("9"), S("fixed"),
          S("x")}},
        {{S("send"), S("--ip"), S("127.0.0.2"), S("adv"), S("volume"), S("10")}},
        {{S("search"), S("--timeout"), S("-5")}},
        {{S("watch")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const TRun r = RunLedctl(c.args);
        EXPECT_EQ(r.rc, 2);
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_TRUE(r.err.startsWith(S("ledctl: "))) << r.err.toStdString();
    }
}

TEST(LedctlParkSim, WatchShowsOnlineChangesAndQrCodes)
{
    const QString board = TParkSim::LoopbackAddress(4);
    TParkSim sim;
    ASSERT_TRUE(sim.Start({S("--no-group"), S("--board"), board})) << sim.Error().toStdString();
    QProcess watch;
    watch.start(kqtest::LedctlPath(), {S("watch"), S("--ip"), board});
    QString out;
    auto seen = [&](const QString &text) {
        return TParkSim::SpinUntil(
            [&] {
                watch.waitForReadyRead(10);
                out += QString::fromUtf8(watch.readAllStandardOutput());
                return out.contains(text);
            },
            20000);
    };
    ASSERT_TRUE(seen(board + S(" online"))) << out.toStdString();
    ASSERT_TRUE(sim.Command(S("qr 1 京A12345 停车费 5元")).startsWith(S("ok")));
    EXPECT_TRUE(seen(S(" : 接收二维码--> 京A12345 停车费 5元\n"))) << out.toStdString();
    EXPECT_TRUE(out.contains(board + S(" frame 80520013")));
    // Control bytes in a device's text are shown escaped: they forge no line and no terminal
    // sequence.
    ASSERT_TRUE(sim.Command(S("qrhex 1 410D0A1B5B324A00095C42")).startsWith(S("ok")));
    EXPECT_TRUE(seen(S(" : 接收二维码--> A\\r\\n\\x1B[2J\\x00\\t\\\\B\n"))) << out.toStdString();
    ASSERT_TRUE(sim.Command(S("fault 1 silent on")).startsWith(S("ok")));
    EXPECT_TRUE(seen(board + S(" offline"))) << out.toStdString();
    ::kill(static_cast<pid_t>(watch.processId()), SIGINT);
    ASSERT_TRUE(TParkSim::SpinUntil(
        [&] { return watch.state() == QProcess::NotRunning || watch.waitForFinished(10); }, 20000));
    EXPECT_EQ(watch.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(watch.exitCode(), 0);
}

TEST(LedctlParkSim, SearchListsEveryBoard)
{
    KQ_REQUIRE_PRIVATE_NETWORK();
    ASSERT_EQ(kqtest::Shell("ip link set lo multicast on && ip route replace 224.0.0.0/4 dev lo"),
              0);
    TParkSim sim;
    ASSERT_TRUE(sim.Start({S("--board"), S("127.0.0.2"), S("--board"),
                           S("127.0.0.3,type=00,edition=FF,lane=00010002")}))
        << sim.Error().toStdString();

    TRun r = RunLedctl({S("search"), S("--timeout"), S("1500")});
    EXPECT_EQ(r.rc, 0) << r.err.toStdString();
    QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    lines.sort();
    EXPECT_EQ(lines,
              QStringList(
                  {S("127.0.0.2\t显示屏主板\t024B51000002\t127.0.0.1\t5000\t已授权版-两行屏"),
                   S("127.0.0.3\t停车场主板\t024B51000003\t127.0.0.1\t5000\t未授权版-入口-出口")}));

    r = RunLedctl({S("search"), S("--timeout"), S("1500"), S("--json")});
    EXPECT_EQ(r.rc, 0);
    const QJsonArray devices = QJsonDocument::fromJson(r.out.toUtf8()).array();
    ASSERT_EQ(devices.size(), 2);
    for (const QJsonValue &d : devices) {
        if (d[S("ip")].toString() == S("127.0.0.3")) {
            EXPECT_EQ(d[S("typeCode")].toString(), S("00"));
            EXPECT_EQ(d[S("laneStateCode")].toString(), S("00010002"));
            EXPECT_EQ(d[S("laneState")].toString(), S("-入口-出口"));
            EXPECT_EQ(d[S("laneStateEn")].toString(), S("-entrance-exit"));
            EXPECT_EQ(d[S("typeName")].toString(), S("停车场主板"));
            EXPECT_EQ(d[S("typeNameEn")].toString(), S("parking board"));
            EXPECT_EQ(d[S("editionEn")].toString(), S("unlicensed edition"));
        } else {
            EXPECT_EQ(d[S("typeName")].toString(), S("显示屏主板"));
            EXPECT_EQ(d[S("typeNameEn")].toString(), S("display board"));
            EXPECT_EQ(d[S("edition")].toString(), S("已授权版-两行屏"));
            EXPECT_EQ(d[S("editionEn")].toString(), S("licensed edition, two-line screen"));
        }
    }

    // Nobody answers: exit status 1.
    ASSERT_TRUE(sim.Command(S("fault all silent on")).startsWith(S("ok")));
    r = RunLedctl({S("search"), S("--timeout"), S("800")});
    EXPECT_EQ(r.rc, 1);
    EXPECT_TRUE(r.out.isEmpty());
}

// The lines of a search leave as the answers come, not when its window closes: with a long
// window both boards' lines can be read while ledctl still waits for more, and SIGTERM then ends
// the search with what it found.
TEST(LedctlParkSim, SearchLinesLeaveBeforeTheWindowCloses)
{
    KQ_REQUIRE_PRIVATE_NETWORK();
    ASSERT_EQ(kqtest::Shell("ip link set lo multicast on && ip route replace 224.0.0.0/4 dev lo"),
              0);
    TParkSim sim;
    ASSERT_TRUE(sim.Start({S("--board"), S("127.0.0.2"), S("--board"), S("127.0.0.3")}))
        << sim.Error().toStdString();

    QProcess search;
    search.start(kqtest::LedctlPath(), {S("search"), S("--timeout"), S("600000")});
    ASSERT_TRUE(search.waitForStarted());
    QByteArray out;
    while (out.count('\n') < 2 && search.state() == QProcess::Running &&
           search.waitForReadyRead(30000))
        out += search.readAllStandardOutput();
    EXPECT_EQ(out.count('\n'), 2) << out.toStdString();
    EXPECT_EQ(search.state(), QProcess::Running) << "the lines came only when ledctl ended";
    ::kill(static_cast<pid_t>(search.processId()), SIGTERM);
    ASSERT_TRUE(search.waitForFinished(30000));
    EXPECT_EQ(search.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(search.exitCode(), 0) << search.readAllStandardError().toStdString();
}

// What a running process has mapped (its /proc/PID/maps), empty when it has ended.
QString Maps(const QProcess &process)
{
    QFile maps(S("/proc/") + QString::number(process.processId()) + S("/maps"));
    return maps.open(QIODevice::ReadOnly) ? QString::fromUtf8(maps.readAll()) : QString();
}

// The multicast search runs in the program itself: neither Qt nor the search module is loaded
// while it waits for answers, for its lines or its JSON list. The search by address still
// comes from the module (seen here by the same look at the maps).
TEST(LedctlParkSim, SearchRunsWithoutQt)
{
    KQ_REQUIRE_PRIVATE_NETWORK();
    ASSERT_EQ(kqtest::Shell("ip link set lo multicast on && ip route replace 224.0.0.0/4 dev lo"),
              0);
    TParkSim sim;
    ASSERT_TRUE(sim.Start({S("--board"), S("127.0.0.2")})) << sim.Error().toStdString();

    QProcess search;
    search.start(kqtest::LedctlPath(), {S("search"), S("--timeout"), S("600000")});
    ASSERT_TRUE(search.waitForStarted());
    QByteArray out;
    while (!out.contains('\n') && search.state() == QProcess::Running &&
           search.waitForReadyRead(30000))
        out += search.readAllStandardOutput();
    ASSERT_TRUE(out.startsWith("127.0.0.2\t")) << out.toStdString();
    const QString maps = Maps(search);
    EXPECT_TRUE(maps.contains(S("/ledctl"))) << maps.toStdString();
    EXPECT_FALSE(maps.contains(S("libQt6"))) << maps.toStdString();
    EXPECT_FALSE(maps.contains(S("ledctl_search.so"))) << maps.toStdString();
    ::kill(static_cast<pid_t>(search.processId()), SIGTERM);
    ASSERT_TRUE(search.waitForFinished(30000));
    EXPECT_EQ(search.exitCode(), 0);

    // The JSON list: the maps looked at again and again over its window.
    QProcess json;
    json.start(kqtest::LedctlPath(), {S("search"), S("--timeout"), S("1500"), S("--json")});
    ASSERT_TRUE(json.waitForStarted());
    int looks = 0;
    QString loaded;
    while (!json.waitForFinished(20)) {
        const QString now = Maps(json);
        looks += now.contains(S("/ledctl")) ? 1 : 0;
        if (now.contains(S("libQt6")) || now.contains(S("ledctl_search.so")))
            loaded = now;
    }
    EXPECT_GT(looks, 0);
    EXPECT_TRUE(loaded.isEmpty()) << loaded.toStdString();
    EXPECT_EQ(json.exitCode(), 0);
    const QJsonArray devices = QJsonDocument::fromJson(json.readAllStandardOutput()).array();
    ASSERT_EQ(devices.size(), 1);
    EXPECT_EQ(devices[0][S("ip")].toString(), S("127.0.0.2"));

    // By address (to one that does not answer, so that its window runs out): the module.
    QProcess byAddress;
    byAddress.start(kqtest::LedctlPath(),
                    {S("search"), S("--ip"), S("127.0.0.9"), S("--timeout"), S("1500")});
    ASSERT_TRUE(byAddress.waitForStarted());
    EXPECT_TRUE(TParkSim::SpinUntil(
        [&] {
            const QString now = Maps(byAddress);
            return now.contains(S("ledctl_search.so")) && now.contains(S("libQt6Core"));
        },
        30000));
    ASSERT_TRUE(byAddress.waitForFinished(30000));
    EXPECT_EQ(byAddress.exitCode(), 1);
}

// ledctl's own search and the windows' search (the transport, its device service) list the
// same devices, line for line, from one set of boards of every kind: answering by unicast, to
// the reply group, asking for an acknowledgement.
TEST(LedctlParkSim, OwnSearchListsWhatTheWindowsSearchLists)
{
    KQ_REQUIRE_PRIVATE_NETWORK();
    ASSERT_EQ(kqtest::Shell("ip link set lo multicast on && ip route replace 224.0.0.0/4 dev lo"),
              0);
    TParkSim sim;
    sim.WithoutStateFile();
    ASSERT_TRUE(sim.Start({S("--boards"), S("30"), S("--first"), S("127.0.4.1"),
                           S("--board"), S("127.0.5.1,type=00,edition=04,lane=00010002"),
                           S("--board"), S("127.0.5.2,type=00,edition=FF,lane=00000000"),
                           S("--board"), S("127.0.5.3,type=01,edition=01"),
                           S("--board"), S("127.0.5.4,type=05,edition=FF,searchreply=group"),
                           S("--board"), S("127.0.5.5,type=02,edition=08,replyctl=80"),
                           S("--board"), S("127.0.5.6,type=0A,port=6001,searchreply=both")}))
        << sim.Error().toStdString();
    const int boards = 36;

    const TRun own = RunLedctl({S("search"), S("--timeout"), S("2000")});
    EXPECT_EQ(own.rc, 0) << own.err.toStdString();
    const QStringList ownLines = own.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QSet<QString> ownSet(ownLines.begin(), ownLines.end());

    TFrameReceiver receiver;
    TUDPService service(&receiver);
    TDeviceService devices;
    QSet<QString> windowsSet;
    auto dash = [](const QString &text) { return text.isEmpty() ? S("-") : text; };
    QObject::connect(&receiver, &TFrameReceiver::FrameReceived, &receiver,
                     [&](const TDeviceFrame &frame) {
                         if (const auto d = devices.DecodeForward(frame))
                             windowsSet << d->ipAddress + S("\t") + dash(d->typeName) + S("\t") +
                                               dash(d->macAddress) + S("\t") + dash(d->gateway) +
                                               S("\t") + QString::number(d->port) + S("\t") +
                                               dash(d->edition + d->laneState);
                     });
    ASSERT_TRUE(service.SendAuto(TDeviceService::QueryBody(), S("224.211.6.29"), 0,
                                 S("查找通道控制板"), &receiver));
    EXPECT_TRUE(kqtest::WaitUntil([&] { return windowsSet.size() >= boards; }));

    EXPECT_EQ(ownSet.size(), boards) << own.out.toStdString();
    EXPECT_EQ(ownSet, windowsSet);
    EXPECT_TRUE(ownSet.contains(S("127.0.5.1\t停车场主板\t024B51000501\t127.0.5.1\t5000\t简易IC与ID版-入口-出口")));
    EXPECT_TRUE(ownSet.contains(S("127.0.5.6\t-\t024B51000506\t127.0.5.1\t6001\t-")));
    // Its JSON names the same devices.
    const TRun json = RunLedctl({S("search"), S("--timeout"), S("2000"), S("--json")});
    EXPECT_EQ(json.rc, 0) << json.err.toStdString();
    QSet<QString> jsonSet;
    for (const QJsonValue &d : QJsonDocument::fromJson(json.out.toUtf8()).array())
        jsonSet << d[S("ip")].toString() + S("\t") + dash(d[S("typeName")].toString()) + S("\t") +
                       dash(d[S("mac")].toString()) + S("\t") + dash(d[S("gateway")].toString()) +
                       S("\t") + QString::number(d[S("port")].toInt()) + S("\t") +
                       dash(d[S("edition")].toString() + d[S("laneState")].toString());
    EXPECT_EQ(jsonSet, windowsSet);
    // The board answering twice (unicast and group) is listed twice, as the transport
    // forwards both answers.
    EXPECT_EQ(ownLines.count(S("127.0.5.6\t-\t024B51000506\t127.0.5.1\t6001\t-")), 2);
}

} // namespace
