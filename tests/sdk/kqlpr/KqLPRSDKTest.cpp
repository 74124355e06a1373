// The "004相机" library against parksim cameras in a private network namespace: search,
// login, plates with pictures, enciphered plates, RS-485 through to the board behind the
// camera, settings, white list, stored records, a lost camera. (Video: KqLPRVideoTest.)
#include "sdk/CameraTestKit.h"
#include "sdk/kqlpr/KqLPRSDK.h"

#include "protocol/TFrameBuilder.h"
#include "protocol/TGbk.h"

#include "sdk/camwire/TCamMessage.h"
#include "sdk/camwire/TCamSearch.h"

#include <QTemporaryDir>
#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <poll.h>
#include <set>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <turbojpeg.h>

namespace {

using camtest::TInbox;
using kqtest::TParkSim;

const QString CameraIp = QStringLiteral("127.0.0.21");

// Plates, colours and voice texts cross the library's interface in GBK. The result is dereferenced
// without a check, so the text must be one that GBK can express.
std::string Gbk(const char *utf8)
{
    return *TGbk::Utf8ToGbk(utf8);
}

// Owns copies of everything a callback was given, so the test can look at a plate after the
// callback has returned.
struct TPlate
{
    KqLPRPlateResult result;
    uint8_t kind;
    std::string full, small;
};

// Shared by the plate tests. A null picture pointer leaves the matching string empty, which is how
// the tests recognise a plate without pictures.
void OnPlate(int32_t, void *user, const KqLPRPlateResult *result, int32_t, uint8_t kind,
             const KqLPRImage *full, const KqLPRImage *small)
{
    TPlate plate{*result, kind, {}, {}};
    if (full)
        plate.full.assign(reinterpret_cast<const char *>(full->data), static_cast<size_t>(full->size));
    // Tested apart from the full picture, since either pointer may be null.
    if (small)
        plate.small.assign(reinterpret_cast<const char *>(small->data), static_cast<size_t>(small->size));
    static_cast<TInbox<TPlate> *>(user)->Put(plate);
}

// Reads the header alone: it must parse and give a size above zero, but the picture data is not
// decoded.
bool IsJpeg(const std::string &bytes)
{
    tjhandle handle = tjInitDecompress();
    int width = 0, height = 0, sub = 0, space = 0;
    const bool ok = tjDecompressHeader3(handle, reinterpret_cast<const unsigned char *>(bytes.data()),
                                        bytes.size(), &width, &height, &sub, &space) == 0 &&
                    width > 0 && height > 0;
    tjDestroy(handle);
    return ok;
}

// One simulated camera for each test. The simulator is a member, so it is still running when
// TearDown cleans up the library and goes away after that.
class KqLPRSDKTest : public ::testing::Test
{
protected:
    // A camera at 127.0.0.21:80 with extra keys; logs in as admin/vetra.
    bool StartCamera(const QString &keys = {})
    {
        // The library is set up here and not in a SetUp method, so a test has to call StartCamera
        // before any other library call.
        KqLPRClient_Setup();
        const QString spec = CameraIp + (keys.isEmpty() ? QString() : QStringLiteral(",") + keys);
        // Multicast has to work on loopback before the camera starts, since the search depends on
        // it. The failure is added by hand because an ASSERT cannot be used in a method that
        // returns a value.
        if (!camtest::MulticastOnLo() || !m_sim.Start({QStringLiteral("--kqcam"), spec})) {
            ADD_FAILURE() << m_sim.Error().toStdString();
            return false;
        }
        return true;
    }
    // Gives a positive handle, or 0 when the camera refuses or cannot be reached.
    int32_t Login(const char *password = "vetra")
    {
        return KqLPRClient_Open("127.0.0.21", 80, "admin", password);
    }
    void TearDown() override { KqLPRClient_Cleanup(); }

    TParkSim m_sim;
};

TEST_F(KqLPRSDKTest, SearchFindsTheCameraAndLoginChecksUserAndPassword)
{
    KQ_REQUIRE_PRIVATE_NETWORK();
    ASSERT_TRUE(StartCamera());

    struct TFound
    {
        std::string ip;
        uint16_t port;
        uint32_t idLow, idHigh;
    };
    // Filled from the search's callback, so the test waits on it instead of reading it at once.
    TInbox<TFound> found;
    ASSERT_EQ(KQLPRClient_StartFindDevice(
                  [](int32_t, const char *ip, uint16_t port, uint16_t, uint32_t low, uint32_t high,
                     void *user) { static_cast<TInbox<TFound> *>(user)->Put({ip, port, low, high}); },
                  &found),
              0);
    ASSERT_TRUE(found.WaitFor(1));
    KQLPRClient_StopFindDevice();
    EXPECT_EQ(found.Values()[0].ip, "127.0.0.21");
    EXPECT_EQ(found.Values()[0].port, 80);
    // The simulated camera's low identity is its address as a number: 0x7F000015 is 127.0.0.21.
    EXPECT_EQ(found.Values()[0].idLow, 0x7F000015u);

    // One right pair, then a wrong password, a wrong user and an empty password. The three
    // refusals are counted again by the camera at the end of the test.
    struct TCase
    {
        const char *user, *password;
        bool opens;
    } cases[] = {{"admin", "vetra", true}, {"admin", "wrong", false}, {"guest", "vetra", false},
                 {"admin", "", false}};
    for (const TCase &c : cases) {
        const int32_t device = KqLPRClient_Open("127.0.0.21", 80, c.user, c.password);
        EXPECT_EQ(device > 0, c.opens) << c.user << "/" << c.password;
        uint8_t state = 9;
        // A refused login leaves the handle at 0, and asking for the state of that gives -1.
        EXPECT_EQ(KqLPRClient_IsConnected(device, &state), c.opens ? 0 : -1);
        if (device > 0)
            KqLPRClient_Close(device);
    }
    // No camera listens at this address, so the attempt does not appear in the failure count
    // checked below.
    EXPECT_EQ(KqLPRClient_Open("127.0.0.22", 80, "admin", "vetra"), 0) << "no camera there";

    // The two halves of a login.
    char challenge[33] = {};
    // The buffer takes 32 characters of challenge and the ending zero.
    ASSERT_EQ(KqLPRClient_StartLogin("127.0.0.21", 80, challenge, sizeof challenge), 0);
    EXPECT_GT(KqLPRClient_LoginAuth("127.0.0.21", 80, "admin", "vetra", challenge), 0);
    // Two logins: the good row of the table and LoginAuth. Three failures: the other rows. The
    // camera's state is polled because it is reported by another process.
    EXPECT_TRUE(camtest::WaitCamera(m_sim, CameraIp, [](const QJsonObject &c) {
        return c[QStringLiteral("logins")].toInt() == 2 && c[QStringLiteral("loginFailures")].toInt() == 3;
    }));
}

TEST_F(KqLPRSDKTest, PlatesReachTheCallbackWithPicturesOnScheduleTriggerAndDemand)
{
    KQ_REQUIRE_PRIVATE_NETWORK();
    // Makes the camera send plates on its own at a short interval, so the first one arrives
    // without a trigger.
    ASSERT_TRUE(StartCamera(QStringLiteral("every=300")));
    const int32_t device = Login();
    ASSERT_GT(device, 0);
    TInbox<TPlate> plates;
    // The last argument asks for pictures; 0 in the second registration turns them off.
    ASSERT_EQ(KqLPRClient_SetPlateInfoCallBack(device, OnPlate, &plates, 1), 0);
    ASSERT_TRUE(plates.WaitFor(1));
    const TPlate first = plates.Values()[0];
    EXPECT_EQ(std::string(first.result.plate), Gbk("京A12345"));
    EXPECT_EQ(first.result.colour, KQLPR_COLOUR_BLUE);
    EXPECT_EQ(first.kind, KQLPR_KIND_STABLE);
    EXPECT_TRUE(IsJpeg(first.full));
    EXPECT_TRUE(IsJpeg(first.small));

    // Without pictures, then by hand and from the control line.
    ASSERT_EQ(KqLPRClient_SetPlateInfoCallBack(device, OnPlate, &plates, 0), 0);
    ASSERT_EQ(KqLPRClient_ForceTrigger(device), 0);
    ASSERT_EQ(m_sim.Command(QStringLiteral("plate 127.0.0.21 沪B99999 colour=2 kind=0")).left(2),
              QStringLiteral("ok"));
    // Scheduled plates keep arriving in between, so the one from the control line is found by its
    // kind and text and not by its position.
    ASSERT_TRUE(TParkSim::SpinUntil([&] {
        for (const TPlate &p : plates.Values()) {
            if (p.kind == 0 && std::string(p.result.plate) == Gbk("沪B99999"))
                return true;
        }
        return false;
    }, 10000));
    // The trigger was sent before the control line's plate, so the manual plate is looked for once
    // that later one has arrived.
    bool manual = false;
    for (const TPlate &p : plates.Values()) {
        if (p.kind == KQLPR_KIND_MANUAL) {
            manual = true;
            EXPECT_TRUE(p.full.empty() && p.small.empty()) << "registered without pictures";
        }
    }
    EXPECT_TRUE(manual);
}

TEST_F(KqLPRSDKTest, EncipheredPlatesDecipherOnlyWithTheUserPassword)
{
    KQ_REQUIRE_PRIVATE_NETWORK();
    // The password for the plates is separate from the one used to log in; the second decipher
    // attempt below depends on that.
    ASSERT_TRUE(StartCamera(QStringLiteral("encipher=on,userpassword=860294713")));
    const int32_t device = Login();
    ASSERT_GT(device, 0);
    TInbox<TPlate> plates;
    ASSERT_EQ(KqLPRClient_SetPlateInfoCallBack(device, OnPlate, &plates, 1), 0);
    // Texts of 8, 9 and 6 bytes in GBK, so that the padding up to the 16-byte field differs.
    const char *texts[] = {"京A12345", "粤B8888学", "无车牌"};
    // Sent one after the other, which lets the results below be matched to the texts by index.
    for (const char *text : texts)
        m_sim.Command(QStringLiteral("plate 127.0.0.21 ") + QString::fromUtf8(text));
    ASSERT_TRUE(plates.WaitFor(3));
    const std::vector<TPlate> received = plates.Values();
    for (size_t i = 0; i < 3; ++i) {
        const KqLPRPlateResult &r = received[i].result;
        // An enciphered plate fills its field without an ending zero, so it must be handled as
        // bytes with a length and not as a C string.
        EXPECT_EQ(std::memchr(r.plate, 0, 15), nullptr) << texts[i];
        EXPECT_EQ(r.encrypted, 1);
        unsigned char out[16];
        // The whole 16-byte field goes in and comes out. The deciphered text ends with a zero
        // again, which the comparison below relies on.
        ASSERT_EQ(KqLPRClient_AesCtrDecrypt(reinterpret_cast<const unsigned char *>(r.plate), 16,
                                            "860294713", out, 16), 0);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(out)), Gbk(texts[i]));
        // The login password must not decipher the plate, and the library has to report that
        // instead of returning nonsense.
        EXPECT_EQ(KqLPRClient_AesCtrDecrypt(reinterpret_cast<const unsigned char *>(r.plate), 16,
                                            "vetra", out, 16), -1);
        // The buffer still held the plate from the successful call above, so a zero here shows
        // that the failed one wiped it.
        EXPECT_EQ(out[0], 0) << "output cleared after a failure";
    }
}

TEST_F(KqLPRSDKTest, SerialFramesReachTheBoardBehindTheCameraAndItsAnswerComesBack)
{
    KQ_REQUIRE_PRIVATE_NETWORK();
    ASSERT_TRUE(StartCamera());
    const int32_t device = Login();
    ASSERT_GT(device, 0);
    TInbox<std::string> received;
    // The serial connection has a handle of its own, which is used for sending and stopping in
    // place of the device's.
    const int32_t serial = KqLPRClient_SerialStart(
        device, 0,
        [](int32_t, const unsigned char *data, int32_t count, void *user) {
            static_cast<TInbox<std::string> *>(user)->Put(std::string(reinterpret_cast<const char *>(data),
                                                                       static_cast<size_t>(count)));
        },
        &received);
    ASSERT_GT(serial, 0);
    // Opening a port that does not exist gives 0, the same failure value as a refused login.
    EXPECT_EQ(KqLPRClient_SerialStart(device, 2, nullptr, nullptr), 0) << "only ports 0 and 1";

    // "固定显示" of line 1 with the text ABC, asking for an acknowledgement.
    const std::string frame = TFrameBuilder::FrameText(7, "80", "D5", "4125414243");
    // The frame is kept as text as well, because the camera reports the last serial data in that
    // form.
    const std::vector<unsigned char> bytes = camtest::Bytes(frame);
    ASSERT_EQ(KqLPRClient_SerialSend(serial, bytes.data(), static_cast<int32_t>(bytes.size())), 0);
    ASSERT_TRUE(received.WaitFor(1));
    const std::string answer = received.Values()[0];
    // The checks below read the third byte, so the length is made sure of first.
    ASSERT_GE(answer.size(), 4u);
    EXPECT_EQ(static_cast<unsigned char>(answer[0]), 0xAA);
    EXPECT_EQ(static_cast<unsigned char>(answer[2]), 7) << "the acknowledgement of our frame";
    // Two things have to hold at once: the camera got the bytes unchanged, and the board behind it
    // shows the text they carry.
    EXPECT_TRUE(camtest::WaitCamera(m_sim, CameraIp, [&](const QJsonObject &c) {
        return c[QStringLiteral("lastSerial")].toString().toStdString() == frame &&
               c[QStringLiteral("board")][QStringLiteral("lines")][0][QStringLiteral("text")].toString() ==
                   QStringLiteral("ABC");
    }));

    const unsigned char one = 0;
    // The permitted length is 1 to 1024, so 0 and 1025 lie just outside it.
    EXPECT_EQ(KqLPRClient_SerialSend(serial, &one, 0), -1);
    // The buffer holds far fewer than 1025 bytes, so the length has to be refused before anything
    // is read from it.
    EXPECT_EQ(KqLPRClient_SerialSend(serial, bytes.data(), 1025), -1);
    EXPECT_EQ(KqLPRClient_SerialStop(serial), 0);
    // Uses a length that is fine in itself, so the refusal comes from the stopped handle.
    EXPECT_EQ(KqLPRClient_SerialSend(serial, bytes.data(), 4), -1);
}

TEST_F(KqLPRSDKTest, SettingsKeepWhatWasSetAndRefuseImpossibleValues)
{
    KQ_REQUIRE_PRIVATE_NETWORK();
    ASSERT_TRUE(StartCamera());
    const int32_t device = Login();
    ASSERT_GT(device, 0);

    // Settings with the same pair of call shapes share one loop. The constant bit rate returns a
    // second value, so a small lambda drops it to fit the table.
    struct TCase
    {
        const char *name;
        int32_t (*set)(int32_t, int32_t);
        int32_t (*get)(int32_t, int32_t *);
        // For several settings these are the two sides of the limit, such as a delay of 9999 and
        // 10000 or a quality of 6 and 7.
        int32_t good, bad;
    } cases[] = {
        {"frame rate", KqLPRClient_SetVideoFrameRate, KqLPRClient_GetVideoFrameRate, 12, 26},
        {"bit rate", KqLPRClient_SetVideoCBR, [](int32_t d, int32_t *v) { int32_t m; return KqLPRClient_GetVideoCBR(d, v, &m); }, 4096, 4097},
        {"quality", KqLPRClient_SetVideoVBR, KqLPRClient_GetVideoVBR, 6, 7},
        {"trigger delay", KqLPRClient_SetTriggerDelay, KqLPRClient_GetTriggerDelay, 9999, 10000},
        {"frame size", KqLPRClient_SetVideoFrameSizeIndex, KqLPRClient_GetVideoFrameSizeIndex, 1, 4},
        {"shutter", KqLPRClient_SetShutter, KqLPRClient_GetShutter, 4, 5},
        {"white-list check", KqLPRClient_SetWLCheckMethod, KqLPRClient_GetWLCheckMethod, 2, 3},
    };
    for (const TCase &c : cases) {
        // A value that none of the settings can have, so a getter that reports success without
        // writing anything is noticed.
        int32_t value = -7;
        EXPECT_EQ(c.set(device, c.good), 0) << c.name;
        // The bad value is sent after the good one. Reading the good one back then also proves
        // that the refused call changed nothing.
        EXPECT_EQ(c.set(device, c.bad), -1) << c.name;
        EXPECT_EQ(c.get(device, &value), 0) << c.name;
        EXPECT_EQ(value, c.good) << c.name;
    }

    KqLPROsdParam osd{};
    osd.textShown = 1;
    std::strcpy(osd.text, "LANE 1 ENTRANCE"); // 15 bytes: the most there is room for
    EXPECT_EQ(KqLPRClient_SetOsdParam(device, &osd), 0);
    // Overwrites the ending zero too; the library must refuse the field and leave the earlier text
    // in the camera.
    std::memset(osd.text, 'X', sizeof osd.text);
    EXPECT_EQ(KqLPRClient_SetOsdParam(device, &osd), -1) << "no terminator";
    KqLPROsdParam read{};
    ASSERT_EQ(KqLPRClient_GetOsdParam(device, &read), 0);
    EXPECT_STREQ(read.text, "LANE 1 ENTRANCE");

    // The first is the last second of February 2026; the second has a day that is in range for
    // some months but not for February.
    const KqLPRDateTime good{2026, 2, 28, 23, 59, 59}, bad{2026, 2, 30, 0, 0, 0};
    EXPECT_EQ(KqLPRClient_SetDateTime(device, &good), 0);
    EXPECT_EQ(KqLPRClient_SetDateTime(device, &bad), -1);

    int32_t mode = 0, length = 0, ignore = 0;
    EXPECT_EQ(KqLPRClient_SetWLFuzzy(device, 2, 3, 1), 0);
    ASSERT_EQ(KqLPRClient_GetWLFuzzy(device, &mode, &length, &ignore), 0);
    // Puts three small values into one number, 2 * 100 + 3 * 10 + 1 = 231, so a swapped pair shows
    // up as well.
    EXPECT_EQ(mode * 100 + length * 10 + ignore, 231);

    // Set and read back on port 1, then compared as a whole, so a field lost on the way cannot go
    // unnoticed.
    KqLPRSerialParameter serial{115200, 2, 8, 2}, back{};
    EXPECT_EQ(KqLPRClient_SetSerialParameter(device, 1, &serial), 0);
    ASSERT_EQ(KqLPRClient_GetSerialParameter(device, 1, &back), 0);
    EXPECT_EQ(std::memcmp(&serial, &back, sizeof back), 0);

    int32_t input = -1;
    // The input is put at a known level through the simulator. The variable starts at -1, so the 0
    // read has to come from the call.
    m_sim.Command(QStringLiteral("input 127.0.0.21 0 0"));
    ASSERT_EQ(KqLPRClient_GetGPIOValue(device, 0, &input), 0);
    EXPECT_EQ(input, 0);
    EXPECT_EQ(KqLPRClient_SetIOOutputAuto(device, 0, 500), 0);
    EXPECT_EQ(KqLPRClient_PlayVoice(device, Gbk("您好").c_str(), 0, 100, 1), 0);
    // Looks at the camera's own record of the calls. A return of 0 tells only that the call was
    // accepted, not that text, clock, output and voice arrived as given.
    EXPECT_TRUE(camtest::WaitCamera(m_sim, CameraIp, [](const QJsonObject &c) {
        return c[QStringLiteral("osdText")].toString() == QStringLiteral("LANE 1 ENTRANCE") &&
               c[QStringLiteral("clock")].toString() == QStringLiteral("2026-02-28 23:59:59") &&
               c[QStringLiteral("outputPulses")].toInt() == 1 &&
               c[QStringLiteral("voice")].toString() == QStringLiteral("您好");
    }));

    // A named call the camera is told to fail.
    m_sim.Command(QStringLiteral("camfault 127.0.0.21 fail=flip"));
    EXPECT_EQ(KqLPRClient_SetFlip(device, 1), -1);
    EXPECT_EQ(KqLPRClient_SetFrequency(device, 2), 0);
}

TEST_F(KqLPRSDKTest, WhiteListRoundTripAndStoredRecordPages)
{
    KQ_REQUIRE_PRIVATE_NETWORK();
    ASSERT_TRUE(StartCamera());
    const int32_t device = Login();
    ASSERT_GT(device, 0);

    KqLPRVehicle vehicles[3] = {};
    KqLPRWhiteListRow rows[3] = {};
    const char *plates[] = {"京A11111", "京A22222", "沪C33333"};
    for (int i = 0; i < 3; ++i) {
        // The plate fields take GBK, where each of these plates is 8 bytes long.
        std::strcpy(vehicles[i].plate, Gbk(plates[i]).c_str());
        std::strcpy(vehicles[i].plate2, vehicles[i].plate);
        vehicles[i].enabled = 1;
        vehicles[i].expiry[0] = 2027;
        // A row only points to its vehicle, so the vehicles must stay in place until the import
        // has returned.
        rows[i].vehicle = &vehicles[i];
    }
    // Starts from an empty list so that the row counts below are exact.
    ASSERT_EQ(KqLPRClient_WhiteListClearCustomersAndVehicles(device), 0);
    ASSERT_EQ(KqLPRClient_WhiteListImportRows(device, 3, rows, nullptr), 0);
    // A row without a vehicle in the middle makes the whole import fail.
    rows[1].vehicle = nullptr;
    EXPECT_EQ(KqLPRClient_WhiteListImportRows(device, 3, rows, nullptr), -1);

    // Never emptied between queries: it holds the 2 rows of the first load and then those of the
    // second.
    TInbox<KqLPRVehicle> found;
    ASSERT_EQ(KqLPRClient_WhiteListSetQueryCallBack(
                  device, [](int32_t, const KqLPRVehicle *v, int32_t, void *user) {
                      static_cast<TInbox<KqLPRVehicle> *>(user)->Put(*v);
                  }, &found), 0);
    // The query reaches this condition through two levels of pointers. Changing its value later
    // therefore changes the next load without building the query again.
    KqLPRWLCondition condition{};
    std::strcpy(condition.key, "PlateID");
    // The beginning of a plate is enough to match: two of the three imported plates start with
    // this text.
    std::strcpy(condition.value, Gbk("京A").c_str());
    KqLPRWLConditionSet set{0, 1, &condition};
    KqLPRWLOptions options{1, {}, 0};
    KqLPRWLQuery query{&set, &options, 0};
    ASSERT_EQ(KqLPRClient_WhiteListLoadVehicle(device, &query), 0);
    ASSERT_EQ(found.Size(), 2u) << "rows are delivered before the call returns";
    // The second row found, 京A22222. Editing a row that came from the camera keeps the id by which
    // the update finds it.
    KqLPRVehicle edited = found.Values()[1];
    edited.enabled = 0;
    edited.alarm = 1;
    ASSERT_EQ(KqLPRClient_WhiteListUpdateVehicleByID(device, &edited), 0);
    ASSERT_EQ(KqLPRClient_WhiteListDeleteVehicle(device, Gbk("京A11111").c_str()), 0);
    // An empty value matches every plate. After the deletion two are left, so the inbox grows from
    // 2 to 4 entries.
    std::memset(condition.value, 0, sizeof condition.value);
    ASSERT_EQ(KqLPRClient_WhiteListLoadVehicle(device, &query), 0);
    const std::vector<KqLPRVehicle> all = found.Values();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(std::string(all[2].plate), Gbk("京A22222"));
    EXPECT_EQ(all[2].enabled, 0);
    EXPECT_EQ(all[2].alarm, 1);
    EXPECT_EQ(std::string(all[3].plate), Gbk("沪C33333"));
    // Fills the value to its last byte, so it has no end and must be refused before it is sent.
    std::memset(condition.value, 'A', sizeof condition.value);
    EXPECT_EQ(KqLPRClient_WhiteListLoadVehicle(device, &query), -1) << "value without terminator";

    // Stored records: three plates, pages of two, a picture by id.
    for (const char *plate : {"粤A00001", "粤A00002", "粤A00003"})
        m_sim.Command(QStringLiteral("plate 127.0.0.21 ") + QString::fromUtf8(plate));
    // Empty times set no limit; only the beginning of the plate selects here.
    EXPECT_EQ(KqLPRClient_QueryCountByTimeAndPlate(device, "", "", Gbk("粤A").c_str()), 3);
    // The plates were made just now, so a range in the year 2000 has to give none. That is an
    // answer of 0 and not a failure.
    EXPECT_EQ(KqLPRClient_QueryCountByTimeAndPlate(device, "2000-01-01 00:00:00", "2000-12-31 00:00:00", ""), 0);
    TInbox<KqLPRPlateResult> records;
    ASSERT_EQ(KqLPRClient_SetQueryPlateCallBack(
                  device, [](int32_t, void *user, const KqLPRPlateResult *r, int32_t, uint8_t,
                             const KqLPRImage *, const KqLPRImage *) {
                      static_cast<TInbox<KqLPRPlateResult> *>(user)->Put(*r);
                  }, &records), 0);
    // Positions start at 0 and the end is left out. With three matches, 2 to 4 covers only the
    // third.
    ASSERT_EQ(KqLPRClient_QueryPageRecordByTimeAndPlate(device, "", "", Gbk("粤A").c_str(), 2, 4), 0);
    ASSERT_EQ(records.Size(), 1u);
    EXPECT_EQ(std::string(records.Values()[0].plate), Gbk("粤A00003"));
    EXPECT_GT(records.Values()[0].year, 2000);

    std::vector<unsigned char> picture(1 << 20);
    // Goes in as the room in the buffer and comes back as the length of the picture.
    int32_t size = static_cast<int32_t>(picture.size());
    ASSERT_EQ(KqLPRClient_LoadImageById(device, records.Values()[0].recordId, picture.data(), &size), 0);
    EXPECT_TRUE(IsJpeg(std::string(reinterpret_cast<char *>(picture.data()), static_cast<size_t>(size))));
    // With too little room the call gives -2 and stores the length needed, so a caller can
    // allocate that much and ask again.
    int32_t tooSmall = 100;
    EXPECT_EQ(KqLPRClient_LoadImageById(device, records.Values()[0].recordId, picture.data(), &tooSmall), -2);
    EXPECT_EQ(tooSmall, size);
    // An id that no record has gives -1, apart from the -2 for a small buffer.
    EXPECT_EQ(KqLPRClient_LoadImageById(device, 999, picture.data(), &size), -1);
}

TEST_F(KqLPRSDKTest, ALostCameraIsReportedAndRefusesCalls)
{
    KQ_REQUIRE_PRIVATE_NETWORK();
    ASSERT_TRUE(StartCamera());
    const int32_t device = Login();
    ASSERT_GT(device, 0);
    // Shared by both checks: it must be 1 while the camera is up before the later 0 means
    // anything.
    uint8_t state = 0;
    ASSERT_EQ(KqLPRClient_IsConnected(device, &state), 0);
    EXPECT_EQ(state, 1);
    m_sim.Command(QStringLiteral("camfault 127.0.0.21 down"));
    // The loss is noticed by the library on its own, so it is polled. The call itself still
    // returns 0, because the handle stays valid after the connection is gone.
    EXPECT_TRUE(TParkSim::SpinUntil([&] {
        return KqLPRClient_IsConnected(device, &state) == 0 && state == 0;
    }, 5000));
    EXPECT_EQ(KqLPRClient_ForceTrigger(device), -1);
    EXPECT_EQ(Login(), 0) << "a camera that is down takes no login";
    // A lost device still has to be closed by the program. Doing so works once, and a second time
    // the handle is unknown.
    EXPECT_EQ(KqLPRClient_Close(device), 0);
    EXPECT_EQ(KqLPRClient_Close(device), -1);
}

// A camera search answered by a hostile device: answers whose "ip" is no address (a path, a
// terminal escape, empty, 0.0.0.0, the broadcast, multicast) or whose port does not fit
// 1-65535 never reach the callback; the two real answers do (one from a local camera at a
// loopback address).
TEST(KqLPRSDKSearch, AnswersThatNameNoCameraAreDroppedWithALine)
{
    KQ_REQUIRE_PRIVATE_NETWORK();
    ASSERT_TRUE(camtest::MulticastOnLo());
    ASSERT_EQ(kqtest::Shell("ip addr add 10.9.0.1/32 dev lo"), 0);
    KqLPRClient_Setup();

    // The group socket of the fake camera, and one socket for each sender address.
    const int group = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(group, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(18021);
    // Bound to the group address and not to any address, so only datagrams sent to the group
    // arrive here.
    inet_pton(AF_INET, "239.255.70.21", &at.sin_addr);
    ASSERT_EQ(::bind(group, reinterpret_cast<sockaddr *>(&at), sizeof at), 0);
    ip_mreqn join{};
    inet_pton(AF_INET, "239.255.70.21", &join.imr_multiaddr);
    inet_pton(AF_INET, "127.0.0.1", &join.imr_address);
    ASSERT_EQ(::setsockopt(group, IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof join), 0);
    // Binds a socket to one source address and lets the system choose the port. The library judges
    // an answer by where it comes from, so each kind of sender needs its own socket. Gives -1 if
    // the address cannot be used.
    auto senderAt = [](const char *address) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        inet_pton(AF_INET, address, &from.sin_addr);
        return ::bind(fd, reinterpret_cast<sockaddr *>(&from), sizeof from) == 0 ? fd : -1;
    };
    const int network = senderAt("10.9.0.1"), local = senderAt("127.0.0.5");
    ASSERT_GE(network, 0);
    ASSERT_GE(local, 0);
    // Ports are text so that values such as 70000 and -1 go out exactly as written.
    struct TAnswer
    {
        int fd;
        std::string ip, port, port2;
    };
    // Ten answers that must be dropped, then one good one from the network address and one from
    // loopback. The good ones are last, so the bad ones have been sent before they arrive.
    const std::vector<TAnswer> answers = {
        {network, "../../etc", "80", "554"},      {network, "\x1b]0;owned\x07", "80", "554"},
        {network, "", "80", "554"},               {network, "10.0.0.5", "70000", "554"},
        {network, "10.0.0.5", "0", "554"},        {network, "10.0.0.5", "-1", "554"},
        {network, "10.0.0.5", "80", "70000"},     {network, "0.0.0.0", "80", "554"},
        {network, "255.255.255.255", "80", "554"}, {network, "224.0.0.1", "80", "554"},
        {network, "10.0.0.6", "8080", "554"},
        {local, "127.0.0.5", "81", "0"},
    };
    std::atomic<bool> stop{false};
    std::thread camera([&] {
        while (!stop) {
            pollfd p{group, POLLIN, 0};
            // The short wait lets the thread look at stop about every 50 ms.
            if (::poll(&p, 1, 50) != 1)
                continue;
            uint8_t buffer[2048];
            sockaddr_in from{};
            socklen_t length = sizeof from;
            if (::recvfrom(group, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&from), &length) <= 0)
                continue;
            // Each request gets the full list, so a repeated search brings the same answers again.
            for (const TAnswer &a : answers) {
                TCamMessage found;
                found.Set("op", "found").SetInt("model", 7).Set("ip", a.ip).Set("port", a.port);
                found.Set("port2", a.port2).SetInt("idlo", 1).SetInt("idhi", 2);
                const std::string bytes = found.Encode();
                ::sendto(a.fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr *>(&from), length);
            }
        }
    });

    // The library's lines on standard error go to a file meanwhile.
    std::fflush(stderr);
    // A writable array, because mkstemp replaces the six X with the name it has chosen.
    char errPath[] = "/tmp/kqsearch-stderr-XXXXXX";
    const int errFile = ::mkstemp(errPath);
    // A second descriptor for the original output, needed to put it back afterwards.
    const int savedErr = ::dup(2);
    ::dup2(errFile, 2);
    TInbox<std::string> found;
    const int32_t started = KQLPRClient_StartFindDevice(
        [](int32_t, const char *ip, uint16_t port, uint16_t port2, uint32_t, uint32_t, void *user) {
            static_cast<TInbox<std::string> *>(user)->Put(std::string(ip) + ":" + std::to_string(port) +
                                                          "/" + std::to_string(port2));
        },
        &found);
    // Stored and checked later. An ASSERT that returned from here would leave standard error
    // redirected and the camera thread not joined, which ends the program.
    const bool both = found.WaitFor(2);
    // One more round of answers (the search repeats every second).
    TParkSim::SpinUntil([] { return false; }, 1300);
    KQLPRClient_StopFindDevice();
    // Flushed before the switch back, so that the library's last lines still go to the file.
    std::fflush(stderr);
    ::dup2(savedErr, 2);
    ::close(savedErr);
    stop = true;
    // The thread uses all three sockets, so it has to end before they are closed.
    camera.join();
    for (const int fd : {group, network, local})
        ::close(fd);
    std::string errText;
    // Opened by name for a fresh read position at the start of the file, while the descriptor used
    // for writing stands at its end.
    if (FILE *errRead = std::fopen(errPath, "rb")) {
        char chunk[4096];
        for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, errRead)) > 0;)
            errText.append(chunk, got);
        std::fclose(errRead);
    }
    ::close(errFile);
    ::unlink(errPath);
    KqLPRClient_Cleanup();

    // The asserts begin here, after the output, the thread, the sockets and the file have been
    // dealt with.
    ASSERT_EQ(started, 0);
    EXPECT_TRUE(both);
    // The repeated search delivers the good answers more than once, so duplicates are folded
    // before comparing.
    std::set<std::string> distinct;
    for (const std::string &value : found.Values())
        distinct.insert(value);
    EXPECT_EQ(distinct, (std::set<std::string>{"10.0.0.6:8080/554", "127.0.0.5:81/0"}));
    EXPECT_NE(errText.find("KqLPRSDK: search answer dropped (no camera address): ip ../../etc port 80 "),
              std::string::npos)
        << errText;
    // The control bytes of the answer must appear as visible text: the escape as \x1B and the bell
    // as \x07.
    EXPECT_NE(errText.find("ip \\x1B]0;owned\\x07 port 80"), std::string::npos) << errText;
    EXPECT_NE(errText.find("ip (empty) port 80"), std::string::npos) << errText;
    EXPECT_NE(errText.find("ip 10.0.0.5 port 70000"), std::string::npos) << errText;
    // Looks for the raw escape byte itself; its written-out form above does not contain it.
    EXPECT_EQ(errText.find('\x1b'), std::string::npos) << "no escape reaches the terminal";
}

// A loopback address counts only in an answer from this machine; ports are never wrapped.
TEST(KqLPRSDKSearch, CheckTakesOnlyCameraAddressesAndPorts)
{
    const uint32_t local = 0x7F000001, remote = 0xC0000207; // 127.0.0.1, 192.0.2.7
    struct TCase
    {
        const char *ip, *port, *port2;
        uint32_t from;
        bool taken;
    };
    const TCase cases[] = {
        {"10.0.0.6", "80", "554", remote, true},   {"127.0.0.21", "80", "554", local, true},
        {"127.0.0.21", "80", "554", remote, false}, {"10.0.0.6", "70000", "554", remote, false},
        {"10.0.0.6", "65535", "0", remote, true},  {"10.0.0.6", "65536", "554", remote, false},
        {"10.0.0.6", "x", "554", remote, false},   {"10.0.0.6", "80", "-5", remote, false},
        {"10.0.0.6 ", "80", "554", remote, false}, {"0.0.0.0", "80", "554", local, false},
    };
    for (const TCase &c : cases) {
        TCamMessage answer;
        answer.Set("op", "found").Set("ip", c.ip).Set("port", c.port).Set("port2", c.port2);
        std::string why;
        // Called directly with a built answer, so this test needs neither a network nor the
        // library's setup.
        const auto found = TCamSearch::Check(answer, c.from, &why);
        // The reason filled in by Check goes into the message, which tells which rule decided an
        // unexpected result.
        EXPECT_EQ(found.has_value(), c.taken) << c.ip << ":" << c.port << " " << why;
        if (found) {
            // Read only when an answer was taken, since an empty result has no address to look at.
            EXPECT_EQ(found->ip, c.ip);
        }
    }
}

} // namespace
