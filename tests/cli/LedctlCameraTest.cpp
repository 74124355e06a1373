// ledctl camera search, plates and send485 against parksim cameras, in a private network
// namespace (the search multicasts; the raw search needs a network card of its own).
#include "protocol/TFrameBuilder.h"
#include "support/TParkSim.h"
#include "support/TProgramRun.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using kqtest::TParkSim;

// Literals here hold Chinese text, so they are read as UTF-8; a Latin-1 conversion would garble
// names such as 004相机.
QString S(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

using TRun = kqtest::TProgramRun;

// Runs ledctl (or a program that starts it) with no camera secrets but the ones given.
TRun RunLedctl(const QStringList &args, const QMap<QString, QString> &environment = {},
               const QString &program = kqtest::LedctlPath())
{
    // Starts from the caller's environment, so PATH and the like still work, and takes out the two
    // secrets that a developer's shell might hold.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(S("LEDCTL_CAMERA_PASSWORD"));
    env.remove(S("LEDCTL_PLATE_KEY"));
    // Comes after the removal, so a test that passes one of the two variables gets its own value
    // through.
    for (auto it = environment.begin(); it != environment.end(); ++it)
        env.insert(it.key(), it.value());
    return kqtest::RunProgram(program, args, env);
}

// A camera's entry in a state file written now: a camera's own thread answers a request before
// the park has written the change, so the file is brought up to date first.
QJsonObject Camera(TParkSim &sim, const QString &address)
{
    sim.Command(S("state"));
    QFile file(sim.StatePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    for (const auto &camera : QJsonDocument::fromJson(file.readAll()).object()[S("cameras")].toArray()) {
        if (camera.toObject()[S("address")].toString() == address)
            return camera.toObject();
    }
    // Reading any key of this empty object gives 0 or an empty text. A check for 0 alone would
    // therefore also pass for a camera that was not found, so pair it with one for a real value.
    return {};
}

// Cameras on lo, where the "004相机" search finds them: a "004相机" with clear plates, one
// with enciphered plates, and a "005相机", each with a plate every 300 ms.
class LedctlCamera : public ::testing::Test
{
protected:
    // Has to come first in each test. It prepares lo and then starts all three cameras in one
    // simulator process; false means either step failed.
    bool Start()
    {
        if (kqtest::Shell("ip link set lo multicast on && ip route replace 224.0.0.0/4 dev lo") != 0)
            return false;
        return m_sim.Start({S("--kqcam"), S("127.0.0.21,every=300"), S("--kqcam"),
                            S("127.0.0.22,encipher=on,every=300"), S("--qorcam"), S("lo,127.0.0.31,every=300")});
    }

    TParkSim m_sim;
    QTemporaryDir m_dir;
};

// Two kinds of search are checked together: the multicast one finds the two 004相机 on lo, the raw
// Ethernet one finds the 005相机 behind card0. A second run without the raw socket right must still
// give the first half.
TEST_F(LedctlCamera, SearchListsTheLibrarySearchAndTheRawSearchOfANetworkCard)
{
    KQ_REQUIRE_PRIVATE_NETWORK();
    ASSERT_TRUE(Start()) << m_sim.Error().toStdString();
    // A "005相机" on a network of its own behind the card card0.
    const std::string netns = "kqledctl-" + std::to_string(::getpid());
    ASSERT_EQ(kqtest::Shell("ip netns add " + netns + " && ip link add card0 type veth peer name far0 && "
                            "ip link set far0 netns " + netns + " && ip link set card0 up && "
                            "ip addr add 10.1.0.1/24 dev card0 && ip -n " + netns + " link set far0 up && ip -n " +
                            netns + " addr add 10.1.0.5/24 dev far0"),
              0);
    TParkSim behind;
    // The result is kept and not asserted yet, because an ASSERT here would return before the
    // simulator is stopped and the namespace deleted below.
    const bool started = behind.Start({S("--qorcam"), S("far0,10.1.0.5,mac=0A1B2C3D4E5F")}, QString::fromStdString(netns));
    const QStringList args{S("camera"), S("search"), S("--timeout"), S("2500"), S("--iface"), S("card0")};
    const TRun r = started ? RunLedctl(args) : TRun{};
    // Without the right to capture, the raw search is left out with a note; the other one runs.
    const QStringList unprivileged{S("camera"), S("search"), S("--timeout"), S("1500"), S("--iface"), S("card0")};
    // Taking net_raw out of the bounding set keeps even root from gaining it when ledctl is
    // executed, so the raw search is refused while everything else runs as before.
    const TRun denied = started ? RunLedctl(QStringList{S("--bounding-set=-net_raw"),
                                                        QString::fromStdString(kqtest::BinDir()) + S("/ledctl")} +
                                                unprivileged,
                                            {}, S("setpriv"))
                                : TRun{};
    // The simulator runs inside the namespace, so it is stopped before the namespace is deleted.
    behind.Stop();
    kqtest::Shell("ip netns del " + netns);
    ASSERT_TRUE(started) << behind.Error().toStdString();

    ASSERT_EQ(r.rc, 0) << r.Describe(args);
    // Keyed by address, so the keys come out sorted as text and the order of the answers does not
    // matter.
    QMap<QString, QJsonObject> found;
    for (const QJsonObject &camera : r.Objects())
        found[camera[S("address")].toString()] = camera;
    EXPECT_EQ(found.keys(), (QStringList{S("10.1.0.5"), S("127.0.0.21"), S("127.0.0.22")})) << r.Describe(args);
    EXPECT_EQ(found[S("127.0.0.21")][S("family")].toString(), S("kq"));
    EXPECT_EQ(found[S("127.0.0.21")][S("type")].toString(), S("004相机"));
    EXPECT_EQ(found[S("127.0.0.21")][S("port")].toInt(), 80);
    EXPECT_EQ(found[S("127.0.0.21")][S("serial")].toString().size(), 16);
    EXPECT_EQ(found[S("10.1.0.5")][S("family")].toString(), S("qor"));
    EXPECT_EQ(found[S("10.1.0.5")][S("type")].toString(), S("005相机"));
    // The address was given to the simulator as 0A1B2C3D4E5F; ledctl prints it in two halves with
    // a dash.
    EXPECT_EQ(found[S("10.1.0.5")][S("mac")].toString(), S("0A1B2C-3D4E5F"));

    EXPECT_EQ(denied.rc, 0) << denied.Describe(unprivileged);
    QStringList deniedFound;
    for (const QJsonObject &camera : denied.Objects())
        deniedFound << camera[S("address")].toString();
    // Cameras may answer in any order, so the list is sorted before it is compared.
    deniedFound.sort();
    EXPECT_EQ(deniedFound, (QStringList{S("127.0.0.21"), S("127.0.0.22")})) << denied.Describe(unprivileged);
    EXPECT_TRUE(denied.err.startsWith(S("ledctl: no raw Ethernet search (needs root or CAP_NET_RAW)")) &&
                denied.err.count(QLatin1Char('\n')) == 1)
        << denied.Describe(unprivileged);

    // Naming a card that is not Ethernet is a usage error with status 2, unlike the missing right
    // above, which costs only a note.
    const TRun loopback = RunLedctl({S("camera"), S("search"), S("--iface"), S("lo")});
    EXPECT_EQ(loopback.rc, 2) << "no Ethernet card: " << loopback.err.toStdString();
}

TEST_F(LedctlCamera, PlatesArriveWithTheirPicturesAndEncipheredOnesDeciphered)
{
    KQ_REQUIRE_PRIVATE_NETWORK();
    ASSERT_TRUE(Start()) << m_sim.Error().toStdString();
    const QString passwordFile = m_dir.filePath(S("password"));
    {
        // The inner block closes the file, and so flushes it, before ledctl reads it as another
        // process. The newline at the end must not count as part of the password.
        QFile file(passwordFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("vetra\n");
    }
    const QString saveDir = m_dir.filePath(S("pictures"));
    // The first case reads its password from a file and saves pictures, the second has enciphered
    // plates and the third uses the other camera family. The last two pass no password, and
    // RunLedctl has removed any from the environment.
    const struct
    {
        QStringList args;
        int count;
        bool enciphered;
        const char *colourName;
    } cases[] = {
        {{S("127.0.0.21"), S("--password-file"), passwordFile, S("--save"), saveDir}, 2, false, "蓝色"},
        {{S("127.0.0.22")}, 1, true, "蓝色"},
        {{S("--family"), S("qor"), S("127.0.0.31")}, 1, false, "蓝色"},
    };
    for (const auto &c : cases) {
        // A plate comes every 300 ms, so two need well under a second; the 20 seconds only bound a
        // run that hangs.
        const QStringList args = QStringList{S("camera"), S("plates"), S("--count"), QString::number(c.count),
                                             S("--timeout"), S("20000")} +
                                 c.args;
        const TRun r = RunLedctl(args);
        ASSERT_EQ(r.rc, 0) << r.Describe(args);
        const QList<QJsonObject> plates = r.Objects();
        ASSERT_EQ(plates.size(), c.count) << r.Describe(args);
        for (const QJsonObject &plate : plates) {
            // The enciphered camera must give the same readable text as the others; only the
            // "enciphered" flag tells them apart.
            EXPECT_EQ(plate[S("plate")].toString(), S("京A12345")) << r.Describe(args);
            EXPECT_EQ(plate[S("colourName")].toString(), S(c.colourName)) << r.Describe(args);
            EXPECT_EQ(plate[S("enciphered")].toBool(), c.enciphered) << r.Describe(args);
            EXPECT_FALSE(plate[S("time")].toString().isEmpty());
            for (const char *key : {"full", "small"}) {
                const int bytes = plate[S(key)][S("bytes")].toInt();
                EXPECT_GT(bytes, 0) << key << r.Describe(args);
                // The key of the path is built from the picture's key, so "full" leads to
                // "fullFile" and "small" to "smallFile".
                const QString path = plate[S(key) + S("File")].toString();
                if (!args.contains(S("--save")))
                    continue;
                QFile picture(path);
                ASSERT_TRUE(picture.open(QIODevice::ReadOnly)) << key << " " << path.toStdString();
                const QByteArray jpeg = picture.readAll();
                // The size reported in the JSON line has to match the file on disk, which shows
                // that the picture was written whole.
                EXPECT_EQ(jpeg.size(), bytes) << key;
                EXPECT_TRUE(jpeg.startsWith("\xFF\xD8")) << key;
                EXPECT_TRUE(QFileInfo(path).absolutePath() == QFileInfo(saveDir).absoluteFilePath());
            }
        }
    }
    // Two plates with two pictures each make 4 files, so no name was used twice and nothing else
    // was left in the directory.
    EXPECT_EQ(QDir(saveDir).entryList(QDir::Files).size(), 4) << "two plates, two pictures each";
}

TEST_F(LedctlCamera, AStopSignalEndsThePlatesAndLogsOut)
{
    KQ_REQUIRE_PRIVATE_NETWORK();
    ASSERT_TRUE(Start()) << m_sim.Error().toStdString();
    // Started by hand because RunLedctl returns only after the program has ended, and this test
    // has to signal it while it runs.
    QProcess p;
    p.start(QString::fromStdString(kqtest::BinDir()) + S("/ledctl"), {S("camera"), S("plates"), S("127.0.0.21")});
    QByteArray out;
    // Waiting for a whole line puts the signal after the login and the first plate. Output is
    // gathered over many short waits, as a line may arrive in pieces.
    ASSERT_TRUE(TParkSim::SpinUntil([&] {
        p.waitForReadyRead(10);
        out += p.readAllStandardOutput();
        return out.contains('\n');
    }, 20000)) << "a first plate";
    p.terminate(); // SIGTERM: taken by ledctl, which logs out and ends normally
    // The state is looked at first because waitForFinished returns false for a process that has
    // already ended.
    ASSERT_TRUE(TParkSim::SpinUntil([&] { return p.state() == QProcess::NotRunning || p.waitForFinished(10); }, 20000));
    // A process killed by the signal itself would show CrashExit here, so this proves that ledctl
    // handled it.
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_EQ(p.readAllStandardError(), QByteArray("ledctl: interrupted\n"));
}

TEST_F(LedctlCamera, Send485ReachesTheBoardBehindTheCameraAndPrintsItsAcknowledgement)
{
    KQ_REQUIRE_PRIVATE_NETWORK();
    ASSERT_TRUE(Start()) << m_sim.Error().toStdString();
    // Line 1 "ABC", sequence 5, with a checksum that ledctl makes anew.
    std::string frame = TFrameBuilder::FrameText(5, "80", "D5", "4125414243");
    // Kept before the checksum is spoiled, to compare with what ledctl reports as sent.
    const std::string sound = frame;
    // Overwrites the four checksum digits, which start six characters before the end, and leaves
    // the last two characters as they are.
    frame.replace(frame.size() - 6, 4, "0000");
    const struct
    {
        QStringList args;
        QString camera;
    } cases[] = {
        {{S("127.0.0.21"), QString::fromStdString(frame)}, S("127.0.0.21")},
        {{S("--family"), S("qor"), S("127.0.0.31"), QString::fromStdString(frame)}, S("127.0.0.31")},
    };
    for (const auto &c : cases) {
        const QStringList args = QStringList{S("camera"), S("send485")} + c.args;
        const TRun r = RunLedctl(args);
        ASSERT_EQ(r.rc, 0) << r.Describe(args);
        const QList<QJsonObject> objects = r.Objects();
        ASSERT_EQ(objects.size(), 1) << r.Describe(args);
        const QJsonObject &result = objects[0];
        EXPECT_EQ(result[S("sent")].toString().toStdString(), sound);
        EXPECT_TRUE(result[S("acknowledged")].toBool()) << r.Describe(args);
        const QJsonArray answers = result[S("answers")].toArray();
        ASSERT_FALSE(answers.isEmpty()) << r.Describe(args);
        EXPECT_TRUE(answers[0][S("acknowledgement")].toBool());
        EXPECT_EQ(answers[0][S("command")].toString(), S("D5"));
        EXPECT_EQ(answers[0][S("control")].toString(), S("40"));
        // The answer carries the sequence number of the request, 5, which ties it to this frame
        // and not to another.
        EXPECT_EQ(answers[0][S("sequence")].toInt(), 5);
        const QJsonObject camera = Camera(m_sim, c.camera);
        EXPECT_EQ(camera[S("board")][S("lines")][0][S("text")].toString(), S("ABC"));
        EXPECT_EQ(camera[S("uartMode")].toInt(), 0) << "the port is back in the camera's own mode";
    }
}

TEST_F(LedctlCamera, ARefusedLoginAndAnUnreachableCameraGiveClearErrors)
{
    KQ_REQUIRE_PRIVATE_NETWORK();
    ASSERT_TRUE(Start()) << m_sim.Error().toStdString();
    // A valid frame without data, so the cases that use it fail for their own reason and not
    // because of the frame.
    const QString frame = QString::fromStdString(TFrameBuilder::FrameText(1, "80", "D6", ""));
    // Status 3 stands for a refused login, 1 for a camera that cannot be reached and 2 for wrong
    // usage. A password on the command line is itself a usage error.
    const struct
    {
        QStringList args;
        QMap<QString, QString> env;
        int rc;
        const char *error;
    } cases[] = {
        {{S("plates"), S("127.0.0.21"), S("--count"), S("1")},
         {{S("LEDCTL_CAMERA_PASSWORD"), S("Not-The-Key-77")}},
         3,
         "camera 127.0.0.21:80 refused the login of user 'admin' (wrong user name or password)"},
        {{S("send485"), S("127.0.0.21"), frame, S("--user"), S("nobody")}, {}, 3, "refused the login of user 'nobody'"},
        {{S("send485"), S("127.0.0.21:8099"), frame}, {}, 1, "camera 127.0.0.21:8099 cannot be reached"},
        {{S("plates"), S("--family"), S("qor"), S("127.0.0.39")}, {}, 1, "camera 127.0.0.39:8117 cannot be reached"},
        {{S("plates"), S("127.0.0.21"), S("--password"), S("Not-The-Key-77")}, {}, 2, "not taken on the command line"},
        {{S("send485"), S("127.0.0.21"), S("AA55")}, {}, 2, "not a frame"},
        {{S("send485"), S("--family"), S("qor"), S("127.0.0.31"), frame, S("--port"), S("1")}, {}, 2, "RS-485 port"},
    };
    for (const auto &c : cases) {
        const QStringList args = QStringList{S("camera")} + c.args;
        const TRun r = RunLedctl(args, c.env);
        EXPECT_EQ(r.rc, c.rc) << r.Describe(args);
        EXPECT_TRUE(r.err.startsWith(S("ledctl: ")) && r.err.contains(S(c.error))) << r.Describe(args);
        EXPECT_EQ(r.err.count(QLatin1Char('\n')), 1) << "one line: " << r.Describe(args);
        // Checked for all cases, whether the password came from the environment or from the
        // command line.
        EXPECT_FALSE(r.err.contains(S("Not-The-Key-77"))) << "the password is never shown";
        EXPECT_TRUE(r.out.isEmpty()) << r.Describe(args);
    }
    // The wrong password and the unknown user each cost one failed login at this camera, hence at
    // least 2.
    EXPECT_GE(Camera(m_sim, S("127.0.0.21"))[S("loginFailures")].toInt(), 2);
}

} // namespace
