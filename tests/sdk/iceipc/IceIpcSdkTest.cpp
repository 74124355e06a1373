// The "005相机" library and camera in a private network namespace: the raw Ethernet search,
// and the library's calls with their refusals.
#include "sdk/CameraTestKit.h"
#include "sdk/iceipc/ice_ipcsdk.h"

#include "protocol/TGbk.h"

#include <arpa/inet.h>
#include <cstring>
#include <gtest/gtest.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using camtest::TInbox;
using kqtest::TParkSim;

TEST(IceIpcSdkTest, RawSearchIsAnsweredWithTheCameraAddress)
{
    KQ_REQUIRE_PRIVATE_NETWORK();
    TParkSim sim;
    ASSERT_TRUE(sim.Start({QStringLiteral("--qorcam"), QStringLiteral("lo,127.0.0.31,mac=02CA00000031")}))
        << sim.Error().toStdString();
    // Bound to the answer's type 0xFFF1, so the search sent below as 0xFFF0 is not delivered back
    // here as if it were a reply.
    const int fd = ::socket(AF_PACKET, SOCK_RAW, htons(0xFFF1));
    ASSERT_GE(fd, 0);
    sockaddr_ll at{};
    at.sll_family = AF_PACKET;
    at.sll_protocol = htons(0xFFF1);
    at.sll_ifindex = static_cast<int>(if_nametoindex("lo"));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&at), sizeof at), 0);
    // 60 bytes is the shortest Ethernet frame without its checksum. The first 14 are the broadcast
    // destination, the searcher's own address and the type FF F0; the rest stay zero.
    unsigned char search[60] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x11, 0x22, 0x33, 0x44, 0x55, 0xFF, 0xF0};
    // Starts from the bound address to keep the interface index, then takes the search's type and
    // the broadcast destination.
    sockaddr_ll to = at;
    to.sll_protocol = htons(0xFFF0);
    to.sll_halen = 6;
    std::memset(to.sll_addr, 0xFF, 6);
    ASSERT_EQ(::sendto(fd, search, sizeof search, 0, reinterpret_cast<sockaddr *>(&to), sizeof to),
              static_cast<ssize_t>(sizeof search));
    // Waiting with a limit of 5 seconds keeps the recv below from blocking for good when no answer
    // comes.
    pollfd p{fd, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 5000), 1);
    unsigned char reply[256];
    const ssize_t got = ::recv(fd, reply, sizeof reply, 0);
    ::close(fd);
    // 14 bytes of Ethernet header and 4 of IP address are the least that the checks below read.
    ASSERT_GE(got, 18);
    const unsigned char camera[] = {0x02, 0xCA, 0x00, 0x00, 0x00, 0x31};
    EXPECT_EQ(std::memcmp(reply, search + 6, 6), 0) << "to the searcher";
    EXPECT_EQ(std::memcmp(reply + 6, camera, 6), 0) << "from the camera's MAC";
    // The type is sent high byte first: FF F1 gives 255 * 256 + 241 = 0xFFF1.
    EXPECT_EQ(reply[12] * 256 + reply[13], 0xFFF1);
    EXPECT_EQ(std::to_string(reply[14]) + "." + std::to_string(reply[15]) + "." + std::to_string(reply[16]) +
                  "." + std::to_string(reply[17]),
              "127.0.0.31");
}

TEST(IceIpcSdkTest, CallsAgainstTheCameraAndTheirRefusals)
{
    KQ_REQUIRE_PRIVATE_NETWORK();
    TParkSim sim;
    ASSERT_TRUE(sim.Start({QStringLiteral("--qorcam"), QStringLiteral("lo,127.0.0.31,firmware=20200101000000")}))
        << sim.Error().toStdString();
    ICE_IPCSDK_Init();
    // An open gives 0 on failure and a handle otherwise, so 0 is never used as a device below.
    EXPECT_EQ(ICE_IPCSDK_OpenDevice("127.0.0.32"), 0) << "no camera there";
    const int32_t device = ICE_IPCSDK_OpenDevice("127.0.0.31");
    ASSERT_NE(device, 0);
    ICE_CameraInfo info{};
    // Success is reported as the size of the filled structure, not as 1 like the other calls here.
    ASSERT_EQ(ICE_IPCSDK_GetCameraInfo(device, &info), static_cast<int32_t>(sizeof info));
    // Exactly 14 characters are taken, so the check does not depend on a terminator after the
    // firmware date.
    EXPECT_EQ(std::string(info.firmware, 14), "20200101000000");
    EXPECT_EQ(ICE_IPCSDK_GetStatus(device), 1);

    ICE_UARTCfg uart{};
    ASSERT_EQ(ICE_IPCSDK_GetUARTCfg(device, &uart), 1);
    // Changes one field of the settings just read, so the rest go back as the camera gave them.
    uart.workMode = 3;
    EXPECT_EQ(ICE_IPCSDK_SetUARTCfg(device, &uart), 1);
    ICE_OSDCfg osd{};
    // Fills the whole field and leaves no room for the ending zero, which the library must notice
    // before it treats the field as a string.
    std::memset(osd.text1, 'X', sizeof osd.text1);
    EXPECT_EQ(ICE_IPCSDK_SetOSDCfg(device, &osd), 0) << "text without terminator";

    // The calls run while the array is being filled, from top to bottom. The loop afterwards only
    // compares, so a wrong result in one row does not keep the later calls from being made.
    struct TCase
    {
        const char *name;
        int32_t result, expected;
    } cases[] = {
        {"clock", ICE_IPCSDK_SyncTime(device, 2026, 6, 30, 12, 0, 0), 1},
        {"month 13", ICE_IPCSDK_SyncTime(device, 2026, 13, 1, 0, 0, 0), 0},
        {"white item", ICE_IPCSDK_InsertWhiteItem(device, "A1", "2026/01/01", "2026/12/31", "00:00:00", "23:59:59", 0, 0, 0, 0), 1},
        {"dashed date", ICE_IPCSDK_InsertWhiteItem(device, "A1", "2026-01-01", "2026/12/31", "00:00:00", "23:59:59", 0, 0, 0, 0), 0},
        {"empty plate", ICE_IPCSDK_InsertWhiteItem(device, "", "2026/01/01", "2026/12/31", "00:00:00", "23:59:59", 0, 0, 0, 0), 0},
        {"gate", ICE_IPCSDK_OpenGate(device), 1},
        {"alarm 1", ICE_IPCSDK_ControlAlarmOut(device, 1), 1},
        {"alarm 2", ICE_IPCSDK_ControlAlarmOut(device, 2), 0},
        {"serial 0 bytes", ICE_IPCSDK_TransSerialPort(device, reinterpret_cast<const unsigned char *>("x"), 0), 0},
        {"unknown handle", ICE_IPCSDK_OpenGate(device + 100), 0},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(c.result, c.expected) << c.name;

    unsigned char picture[64];
    // Starts at 7 so that the 0 expected after the refused capture must have been written by the
    // call.
    uint32_t length = 7;
    EXPECT_EQ(ICE_IPCSDK_Capture(device, picture, sizeof picture, &length), 0) << "larger than the buffer";
    EXPECT_EQ(length, 0u);

    // Plates reach the preview's callback with both pictures and the flag.
    struct TPlate
    {
        // The strings are copied within the callback, and of the pictures only the lengths are
        // kept.
        std::string ip, plate, colour;
        int32_t full, small;
        uint16_t flag;
    };
    TInbox<TPlate> plates;
    // The lambda captures nothing, so it can be passed as a plain C function pointer; the inbox
    // travels through the user pointer instead. The preview is closed before the inbox goes out of
    // scope.
    const int32_t preview = ICE_IPCSDK_OpenPreview(
        "127.0.0.31", 1, 1, 0,
        [](void *user, const char *ip, const char *plate, const char *colour, const unsigned char *, int32_t full,
           const unsigned char *, int32_t small, int32_t, int32_t, uint16_t flag, int32_t) {
            static_cast<TInbox<TPlate> *>(user)->Put({ip, plate, colour, full, small, flag});
        },
        &plates);
    ASSERT_NE(preview, 0);
    sim.Command(QStringLiteral("plate 127.0.0.31 浙A88888 colour=2"));
    ASSERT_TRUE(plates.WaitFor(1));
    const TPlate plate = plates.Values()[0];
    EXPECT_EQ(plate.ip, "127.0.0.31");
    // The library hands over plate and colour in GBK, so the UTF-8 literals are converted before
    // comparing.
    EXPECT_EQ(plate.plate, *TGbk::Utf8ToGbk("浙A88888"));
    EXPECT_EQ(plate.colour, *TGbk::Utf8ToGbk("黄色"));
    EXPECT_GT(plate.full, 0);
    EXPECT_GT(plate.small, 0);
    EXPECT_EQ(plate.flag, 1);

    sim.Command(QStringLiteral("camfault 127.0.0.31 down"));
    // The loss is noticed some time after the command, so the status is polled for up to 5
    // seconds.
    EXPECT_TRUE(TParkSim::SpinUntil([&] { return ICE_IPCSDK_GetStatus(preview) == 0; }, 5000));
    EXPECT_EQ(ICE_IPCSDK_Close(preview), 1);
    // The handle is gone after the first close, and a second one is refused with 0.
    EXPECT_EQ(ICE_IPCSDK_Close(preview), 0);
    ICE_IPCSDK_Fini();
    // This handle was never closed by the test, so its status shows that Fini closes what is still
    // open.
    EXPECT_EQ(ICE_IPCSDK_GetStatus(device), 0) << "closed by Fini";
}

} // namespace
