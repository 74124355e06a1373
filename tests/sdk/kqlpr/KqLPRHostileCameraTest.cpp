// The "004相机" library against cameras that misbehave (a scripted peer on lo in a private
// network namespace): half a greeting, a login answered by a reset, a close or silence, a
// malformed message among plates, a flood of plates with big pictures, stored-record pages
// whose numbers are wrong.
#include "sdk/TScriptedCamera.h"
#include "sdk/CameraTestKit.h"
#include "sdk/kqlpr/KqLPRSDK.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using camtest::PlateEvent;
using camtest::TInbox;
using camtest::TScriptedCamera;
using camtest::Welcome;
using TPeer = TScriptedCamera::TPeer;

constexpr const char *CameraIp = "127.0.0.41";
// Differs from the port 80 that the simulated cameras use; the library has to connect to the port
// it is given.
constexpr uint16_t CameraPort = 8041;

// Keeps just what these tests compare. The pictures themselves can be 2 MiB, so only their
// presence is noted.
struct TPlate
{
    int32_t id;
    bool pictures;
};

// A null full picture means that the plate came without pictures. The small picture is not looked
// at.
void OnPlate(int32_t, void *user, const KqLPRPlateResult *result, int32_t, uint8_t, const KqLPRImage *full,
             const KqLPRImage *)
{
    static_cast<TInbox<TPlate> *>(user)->Put({result->recordId, full != nullptr});
}

// Sets the library up before and cleans it up after each test, so no connection to a scripted
// camera carries over into the next one.
class KqLPRHostileCameraTest : public ::testing::Test
{
protected:
    void SetUp() override { KqLPRClient_Setup(); }
    void TearDown() override { KqLPRClient_Cleanup(); }

    // First half of the login. It stores the challenge and the result, and LoginAuth is meaningful
    // only after a result of 0, since it answers this challenge.
    int32_t StartLogin()
    {
        // Zeroed, so m_challenge becomes an empty string if the call fails without writing
        // anything.
        char challenge[64] = {};
        m_started = KqLPRClient_StartLogin(CameraIp, CameraPort, challenge, sizeof challenge);
        m_challenge = challenge;
        return m_started;
    }
    // Second half of the login, on the challenge stored by StartLogin. A positive result is a
    // device handle that the caller closes.
    int32_t LoginAuth()
    {
        return KqLPRClient_LoginAuth(CameraIp, CameraPort, "admin", "vetra", m_challenge.c_str());
    }

    int32_t m_started = 0;
    std::string m_challenge;
};

// A greeting that never comes whole is given up within the connect time (the camera holds the
// connection far longer); only a refusal of the login is a refusal (0), anything else -1.
TEST_F(KqLPRHostileCameraTest, OnlyARefusalIsARefusalAndAHalfGreetingIsGivenUp)
{
    KQ_REQUIRE_PRIVATE_NETWORK();
    const std::string greeting = camtest::KqGreetingBytes();
    // The first five greetings are incomplete or malformed, so StartLogin gives -2 and no login
    // follows. The announced length 00 00 80 00 is little-endian 0x00800000, which is 8388608
    // bytes, of which two are sent. The challenge with the NUL has the right 32 characters, so its
    // length alone does not give it away.
    const struct
    {
        const char *name;
        // Runs for the camera's side of a connection. A script that sleeps keeps the connection
        // open, while one that returns ends it, as the close case does.
        TScriptedCamera::TScript script;
        int32_t started; // StartLogin's result
        // 1 stands for any positive handle; 0 and -1 are meant literally. The value has no effect
        // when started is not 0.
        int32_t login;   // LoginAuth's result when started
    } cases[] = {
        {"10 bytes of the greeting", [&](TPeer &p) { p.SendRaw(greeting.substr(0, 10)); p.Sleep(60000); }, -2, 0},
        {"a header announcing 8 MiB",
         [](TPeer &p) { p.SendRaw(std::string("KQCW\x00\x00\x80\x00", 8) + "xx"); p.Sleep(60000); }, -2, 0},
        {"no greeting at all", [](TPeer &p) { p.Sleep(60000); }, -2, 0},
        {"a NUL byte in the challenge", [](TPeer &p) { p.Greet(std::string("0123456789abcdef\0" "123456789abcde", 31) + "f"); p.Sleep(60000); }, -2, 0},
        {"a challenge of 31 digits", [](TPeer &p) { p.Greet(std::string(31, 'a')); p.Sleep(60000); }, -2, 0},
        {"a reset after the login request", [](TPeer &p) { p.Greet(); p.Read(); p.Reset(); }, 0, -1},
        {"a close after the login request", [](TPeer &p) { p.Greet(); p.Read(); }, 0, -1},
        {"silence after the login request", [](TPeer &p) { p.Greet(); p.Read(); p.Sleep(60000); }, 0, -1},
        {"a refusal", [](TPeer &p) { p.Greet(); if (auto r = p.Read()) p.Answer(*r, -1); p.Sleep(60000); }, 0, 0},
        {"a welcome", [](TPeer &p) { Welcome(p); p.Sleep(60000); }, 0, 1},
    };
    for (const auto &c : cases) {
        // A new camera for each case on the same address and port; the one before has gone out of
        // scope by then.
        TScriptedCamera camera;
        ASSERT_TRUE(camera.Listen(CameraIp, CameraPort, c.script)) << c.name;
        EXPECT_EQ(StartLogin(), c.started) << c.name;
        if (m_started == 0) {
            const int32_t device = LoginAuth();
            // A welcome may give any positive handle, while a failure must give exactly the code
            // in the table. That is what separates a refusal (0) from a lost connection (-1).
            EXPECT_EQ(c.login > 0 ? device > 0 : device == c.login, true) << c.name << ": " << device;
            if (device > 0)
                KqLPRClient_Close(device);
        }
        // Open does both halves in one call. It is compared only for the refusal and the welcome,
        // the two cases in which the camera really answers the login.
        if (c.started == 0 && c.login >= 0) {
            const int32_t opened = KqLPRClient_Open(CameraIp, CameraPort, "admin", "vetra");
            EXPECT_EQ(opened > 0, c.login > 0) << c.name << ": Open";
        }
        // Runs while this case's camera is still in scope, so what the library holds towards it is
        // ended first.
        KqLPRClient_Cleanup();
    }
}

// A message with a good header and a malformed payload is skipped: the plates around it come
// and the connection stays.
TEST_F(KqLPRHostileCameraTest, AMalformedMessageIsSkippedAndTheConnectionGoesOn)
{
    KQ_REQUIRE_PRIVATE_NETWORK();
    const struct
    {
        const char *name;
        // A payload is a one-byte key length, the key, a four-byte little-endian value length and
        // the value. The first case announces 255 bytes of value and has 4, the second a key of 64
        // with 2 present, the third has two of the four length bytes. The literals are split
        // because a hex escape would otherwise swallow the "e" of "ev".
        std::string payload;
    } cases[] = {
        {"a value length past the end", std::string("\x02" "ev" "\xff\x00\x00\x00" "plate", 11)},
        {"a key length past the end", std::string("\x40" "ev", 3)},
        {"a value length field cut short", std::string("\x02" "ev" "\x05\x00", 5)},
    };
    for (const auto &c : cases) {
        std::string frame = "KQCW";
        // The frame's size is right for its payload, so the reader knows where the next message
        // starts. That is what makes skipping possible without losing step in the stream.
        const uint32_t size = static_cast<uint32_t>(c.payload.size());
        frame.append(reinterpret_cast<const char *>(&size), 4);
        frame += c.payload;
        TScriptedCamera camera;
        // The script captures the frame and the case by reference; the camera lives within the
        // same loop turn, so both outlast it.
        ASSERT_TRUE(camera.Listen(CameraIp, CameraPort, [&](TPeer &p) {
            Welcome(p);
            // Plates may be sent only after the library has subscribed. The request is handed back
            // unanswered, and the script accepts it with 0.
            if (const auto subscribe = p.AnswerUntil("subscribe"))
                p.Answer(*subscribe, 0);
            p.Send(PlateEvent(1));
            // Placed between two good plates, so the second can arrive only if the reader got past
            // this message.
            p.SendRaw(frame);
            p.Send(PlateEvent(2));
            // No request has this name, so the script goes on answering whatever comes, including
            // the trigger sent below.
            p.AnswerUntil("never");
        }));
        const int32_t device = KqLPRClient_Open(CameraIp, CameraPort, "admin", "vetra");
        ASSERT_GT(device, 0) << c.name;
        TInbox<TPlate> plates;
        ASSERT_EQ(KqLPRClient_SetPlateInfoCallBack(device, OnPlate, &plates, 1), 0);
        ASSERT_TRUE(plates.WaitFor(2)) << c.name << ": the plate behind the malformed message";
        // The second entry being plate 2 also shows that the malformed message produced no
        // callback of its own.
        EXPECT_EQ(plates.Values()[1].id, 2) << c.name;
        uint8_t state = 0;
        EXPECT_EQ(KqLPRClient_IsConnected(device, &state), 0);
        EXPECT_EQ(state, 1) << c.name;
        // Needs a request and an answer on the wire, which the connection state alone would not
        // prove.
        EXPECT_EQ(KqLPRClient_ForceTrigger(device), 0) << c.name << ": answered on the same connection";
        KqLPRClient_Close(device);
    }
}

// Plates with 2 MiB pictures sent while the program's callback is stuck: the queue keeps the
// plates but gives up the oldest pictures; the newest plate still comes with its pictures.
TEST_F(KqLPRHostileCameraTest, AFloodOfPlatesLosesTheOldestPicturesNotThePlates)
{
    KQ_REQUIRE_PRIVATE_NETWORK();
    constexpr int Plates = 40;
    // Counted on the camera's thread and read by the test's thread, hence atomic.
    std::atomic<int> sent{0};
    TScriptedCamera camera;
    ASSERT_TRUE(camera.Listen(CameraIp, CameraPort, [&](TPeer &p) {
        Welcome(p);
        if (const auto subscribe = p.AnswerUntil("subscribe"))
            p.Answer(*subscribe, 0);
        // 2 << 20 is 2097152 bytes, so 40 plates carry about 80 MiB, far more than the 16 MiB that
        // may wait.
        const std::string picture(2u << 20, '\x5a');
        // Stops at the first failed send, so sent reaches 40 only when the library has kept taking
        // data from the connection.
        for (int id = 1; id <= Plates && p.Send(PlateEvent(id, picture, picture.substr(0, 1000))); ++id)
            ++sent;
        p.AnswerUntil("never");
    }));
    const int32_t device = KqLPRClient_Open(CameraIp, CameraPort, "admin", "vetra");
    ASSERT_GT(device, 0);
    // Passed to the callback as its user pointer. It holds both the flag that lets the callback go
    // and the inbox it fills afterwards.
    struct TStuck
    {
        std::atomic<bool> release{false};
        TInbox<TPlate> plates;
    } stuck;
    const auto onPlate = [](int32_t, void *user, const KqLPRPlateResult *result, int32_t, uint8_t,
                            const KqLPRImage *full, const KqLPRImage *) {
        auto *s = static_cast<TStuck *>(user);
        // Holds the library's callback on the first plate, so the plates after it have to wait in
        // the queue.
        while (!s->release)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        s->plates.Put({result->recordId, full != nullptr});
    };
    ASSERT_EQ(KqLPRClient_SetPlateInfoCallBack(device, onPlate, &stuck, 1), 0);
    // All 40 must be sent while the callback is still held. This passes only if receiving does not
    // wait for the callback.
    ASSERT_TRUE(kqtest::TParkSim::SpinUntil([&] { return sent == Plates; }, 60000)) << sent;
    stuck.release = true;
    ASSERT_TRUE(stuck.plates.WaitFor(Plates, 60000)) << "every plate comes, " << stuck.plates.Size();
    const std::vector<TPlate> got = stuck.plates.Values();
    int withPictures = 0;
    // The ids must be 1 to 40 without gaps and in the order sent, since giving up pictures must
    // not drop or reorder plates.
    for (int i = 0; i < Plates; ++i) {
        EXPECT_EQ(got[static_cast<size_t>(i)].id, i + 1);
        withPictures += got[static_cast<size_t>(i)].pictures;
    }
    // The first plate was in the stuck callback already, with its pictures.
    EXPECT_FALSE(got[1].pictures) << "the oldest waiting plates lost their pictures";
    EXPECT_TRUE(got.back().pictures) << "the newest plate keeps them";
    // One plate was already out of the queue, and 16 MiB hold at most 8 pictures of 2 MiB, so no
    // more than 9 of the 40 may have theirs.
    EXPECT_LE(withPictures, 1 + 16 / 2) << "at most 16 MiB of plates waited";
    KqLPRClient_Close(device);
}

// A page of stored records: the camera's count is believed only up to the page asked for, and
// only records that are there with plausible numbers reach the callback.
TEST_F(KqLPRHostileCameraTest, StoredRecordPagesTakeOnlyRecordsThatAreThereAndMakeSense)
{
    KQ_REQUIRE_PRIVATE_NETWORK();
    // Builds a stored record from a good plate event, with at most one field replaced by a bad
    // value. The message header is cut off because a record travels as a value inside the answer.
    const auto record = [](int id, const char *key = nullptr, const char *value = nullptr) {
        TCamMessage r = PlateEvent(id);
        if (key)
            r.Set(key, value);
        return r.Encode().substr(TCamMessage::HeaderSize);
    };
    const struct
    {
        const char *name;
        // Kept as text so that a case can send a number beyond int32, a negative one or, when
        // empty, no count at all.
        std::string count;
        // An empty entry is left out of the answer, which makes a gap in the numbering.
        std::vector<std::string> records; // r0, r1, ...
        int32_t pageResult;
        // The end of the page is not included, so 0 to 10 asks for ten records, and twenty offered
        // ones give ten callbacks. The id 4294967297 is 2^32 + 1 and would turn into a plausible 1
        // if it were cut to 32 bits.
        std::vector<int32_t> ids;    // what reaches the callback for page 0..10
        // The count query reports the camera's number as it is, so 2000000000 is passed on, but
        // 3000000000 does not fit the int32 result and gives -1. The page query accepts that same
        // count because it limits it to the page.
        int32_t countResult;         // QueryCountByTimeAndPlate with the same count
    } cases[] = {
        {"two records, a count of 2e9", "2000000000", {record(1), record(2)}, 0, {1, 2}, 2000000000},
        {"a count beyond int32", "3000000000", {record(1)}, 0, {1}, -1},
        {"a negative count", "-5", {record(1)}, -1, {}, -1},
        {"no count", "", {record(1)}, -1, {}, -1},
        {"a record missing in between", "3", {record(1), "", record(3)}, 0, {1, 3}, 3},
        {"record id 0", "2", {record(0), record(2)}, 0, {2}, 2},
        {"record id past int32", "2", {record(1, "id", "4294967297"), record(2)}, 0, {2}, 2},
        {"month 13", "2", {record(1, "month", "13"), record(2)}, 0, {2}, 2},
        {"year -1", "2", {record(1, "year", "-1"), record(2)}, 0, {2}, 2},
        {"confidence 101", "2", {record(1, "confidence", "101"), record(2)}, 0, {2}, 2},
        {"a time that is no number", "2", {record(1, "hour", "x"), record(2)}, 0, {2}, 2},
        {"more records than the page", "20", std::vector<std::string>(20, record(7)), 0,
         std::vector<int32_t>(10, 7), 20},
    };
    for (const auto &c : cases) {
        TScriptedCamera camera;
        ASSERT_TRUE(camera.Listen(CameraIp, CameraPort, [&](TPeer &p) {
            Welcome(p);
            // Gives the same answer to every request, so the page query and the count query of one
            // case see the same count.
            while (const auto request = p.Read()) {
                TCamMessage answer;
                if (!c.count.empty())
                    answer.Set("count", c.count);
                for (size_t i = 0; i < c.records.size(); ++i) {
                    if (!c.records[i].empty())
                        answer.Set("r" + std::to_string(i), c.records[i]);
                }
                p.Answer(*request, 0, answer);
            }
        }));
        const int32_t device = KqLPRClient_Open(CameraIp, CameraPort, "admin", "vetra");
        ASSERT_GT(device, 0) << c.name;
        TInbox<int32_t> ids;
        KqLPRClient_SetQueryPlateCallBack(
            device,
            [](int32_t, void *user, const KqLPRPlateResult *result, int32_t, uint8_t, const KqLPRImage *,
               const KqLPRImage *) { static_cast<TInbox<int32_t> *>(user)->Put(result->recordId); },
            &ids);
        // The records are delivered before the call returns, so the ids can be compared right
        // after it without waiting.
        EXPECT_EQ(KqLPRClient_QueryPageRecordByTimeAndPlate(device, "", "", "", 0, 10), c.pageResult) << c.name;
        EXPECT_EQ(ids.Values(), c.ids) << c.name;
        EXPECT_EQ(KqLPRClient_QueryCountByTimeAndPlate(device, "", "", ""), c.countResult) << c.name;
        KqLPRClient_Close(device);
    }
}

// The network parameters go to the search group; only the answer of the camera asked (its
// identity in the answer) counts, not whichever camera answers first.
TEST_F(KqLPRHostileCameraTest, TheNetworkAnswerMustNameTheCameraAsked)
{
    KQ_REQUIRE_PRIVATE_NETWORK();
    ASSERT_TRUE(camtest::MulticastOnLo());
    constexpr uint32_t High = 0x00C0FFEE, Low = 0x7F000029;
    const struct
    {
        const char *name;
        // The names and numbers to put into the answer; an empty list leaves the identity out
        // altogether.
        std::vector<std::pair<const char *, int64_t>> identity;
        int32_t result;
    } cases[] = {
        {"an answer naming no camera", {}, -1},
        {"another camera's answer", {{"idhi", High}, {"idlo", 0x7F00002A}}, -1},
        {"the answer of the camera asked", {{"idhi", High}, {"idlo", Low}}, 0},
    };
    for (const auto &c : cases) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        // The library's search group and port, on which the responder has to listen to see the
        // request.
        at.sin_port = htons(18021);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&at), sizeof at), 0);
        ip_mreq group{};
        ::inet_pton(AF_INET, "239.255.70.21", &group.imr_multiaddr);
        ::inet_pton(AF_INET, "127.0.0.1", &group.imr_interface);
        // Membership is taken on the loopback interface, where the test's multicast travels.
        // Without it the request would not reach this socket.
        ASSERT_EQ(::setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &group, sizeof group), 0);
        // Set by the responder after its one answer and by the test once the call is back. Either
        // one ends the loop.
        std::atomic<bool> answered{false};
        std::thread responder([&] {
            // Each turn waits up to 50 ms, so 100 silent turns end the thread after about 5
            // seconds even if no request comes.
            for (int turn = 0; turn < 100 && !answered; ++turn) {
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, 50) != 1)
                    continue;
                uint8_t datagram[2048];
                sockaddr_in from{};
                socklen_t length = sizeof from;
                const ssize_t got = ::recvfrom(fd, datagram, sizeof datagram, 0, reinterpret_cast<sockaddr *>(&from), &length);
                uint32_t size = 0;
                TCamMessage request;
                // The datagram must be long enough for a header before the header is parsed, and
                // the payload length is the received size less that header. Other traffic on the
                // group is passed over.
                if (got < static_cast<ssize_t>(TCamMessage::HeaderSize) || !TCamMessage::ParseHeader(datagram, &size) ||
                    !TCamMessage::Decode(datagram + TCamMessage::HeaderSize, static_cast<size_t>(got) - TCamMessage::HeaderSize, &request) ||
                    request.Get("op") != "netparam")
                    continue;
                TCamMessage answer("netparam");
                for (const auto &[key, value] : c.identity)
                    answer.SetInt(key, value);
                // Success is reported in all three cases, so the identity is all that tells the
                // right answer from the others.
                answer.SetInt("rc", 0);
                const std::string bytes = answer.Encode();
                ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr *>(&from), length);
                answered = true;
            }
        });
        EXPECT_EQ(KqLPRClient_UpdateNetworkParam(High, Low, "127.0.0.50", "127.0.0.1", "255.0.0.0"), c.result) << c.name;
        answered = true;
        // The responder is joined before its socket is closed, because it may still be polling it.
        responder.join();
        ::close(fd);
    }
}

} // namespace
