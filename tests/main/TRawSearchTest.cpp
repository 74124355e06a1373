// The raw Ethernet search: which captured frames make a camera row, and a search on two
// network cards, each with a parksim raw camera behind it, in a private network namespace;
// a full "005相机" camera found that way is listed, and reached, at the address it gave.
#include "main/TGateList.h"
#include "discovery/TRawSearch.h"
#include "sdk/iceipc/ice_ipcsdk.h"
#include "support/TParkSim.h"
#include "support/TestEnv.h"

#include "TransportTestKit.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <thread>

namespace {

using kqtest::TParkSim;
using TMac = TRawSearch::TMac;

QString S(const char *text) { return QString::fromUtf8(text); }

const TMac OwnMac{0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
const TMac CamMac{0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F};

std::vector<std::uint8_t> Frame(const TMac &source, std::uint16_t type, std::vector<std::uint8_t> payload)
{
    std::vector<std::uint8_t> f(14 + payload.size(), 0xFF);
    std::copy(source.begin(), source.end(), f.begin() + 6);
    f[12] = static_cast<std::uint8_t>(type >> 8);
    f[13] = static_cast<std::uint8_t>(type & 0xFF);
    std::copy(payload.begin(), payload.end(), f.begin() + 14);
    return f;
}

TEST(TRawSearch, RepliesThatMakeACameraRow)
{
    const struct
    {
        const char *what;
        std::vector<std::uint8_t> frame;
        const char *ip; // nullptr: ignored
    } cases[] = {
        {"reply FFF1", Frame(CamMac, 0xFFF1, {10, 1, 0, 5, 0, 0}), "10.1.0.5"},
        {"search type FFF0 is accepted too", Frame(CamMac, 0xFFF0, {10, 1, 0, 6}), "10.1.0.6"},
        {"exactly the address", Frame(CamMac, 0xFFF1, {192, 168, 1, 10}), "192.168.1.10"},
        {"empty payload", Frame(CamMac, 0xFFF1, {}), nullptr},
        {"17 bytes", Frame(CamMac, 0xFFF1, {10, 1, 0}), nullptr},
        {"header only", Frame(CamMac, 0xFFF1, {}), nullptr},
        {"IPv4 type", Frame(CamMac, 0x0800, {10, 1, 0, 5}), nullptr},
        {"type FFF2", Frame(CamMac, 0xFFF2, {10, 1, 0, 5}), nullptr},
        {"from our own MAC", Frame(OwnMac, 0xFFF1, {10, 1, 0, 5}), nullptr},
        {"truncated header", {0xFF, 0xFF, 0xFF}, nullptr},
        // Addresses no camera can have.
        {"0.0.0.0", Frame(CamMac, 0xFFF1, {0, 0, 0, 0}), nullptr},
        {"broadcast", Frame(CamMac, 0xFFF1, {255, 255, 255, 255}), nullptr},
        {"multicast", Frame(CamMac, 0xFFF1, {224, 0, 0, 1}), nullptr},
        {"loopback", Frame(CamMac, 0xFFF1, {127, 0, 0, 1}), nullptr},
        {"240/4", Frame(CamMac, 0xFFF1, {240, 1, 2, 3}), nullptr},
    };
    kqtest::TLogCapture log;
    for (const auto &c : cases) {
        const auto reply = TRawSearch::ParseReply(c.frame, {OwnMac});
        if (!c.ip) {
            EXPECT_FALSE(reply) << c.what;
            continue;
        }
        ASSERT_TRUE(reply) << c.what;
        EXPECT_EQ(reply->ipAddress, S(c.ip)) << c.what;
        EXPECT_EQ(reply->macText, S("0A1B2C-3D4E5F")) << c.what;
    }
    EXPECT_EQ(TRawSearch::SearchFrameText(CamMac), S("FFFFFFFFFFFF0A1B2C3D4E5FFFF0"));
    EXPECT_TRUE(log.WaitFor(S("TRawSearch: not a device address, answer dropped: "), 5));
    EXPECT_EQ(log.Count(S("answer dropped: 255.255.255.255 from 0A1B2C-3D4E5F")), 1);
}

// Runs `work` on a thread that lives in the named network namespace.
void InNamespace(const std::string &netns, const std::function<void()> &work)
{
    std::thread([&] {
        const int fd = ::open(("/var/run/netns/" + netns).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::setns(fd, CLONE_NEWNET), 0);
        ::close(fd);
        work();
    }).join();
}

void SendRaw(const std::string &interface, const std::vector<std::uint8_t> &frame)
{
    const int fd = ::socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_ll to{};
    to.sll_family = AF_PACKET;
    to.sll_ifindex = static_cast<int>(if_nametoindex(interface.c_str()));
    to.sll_halen = 6;
    std::memset(to.sll_addr, 0xFF, 6);
    EXPECT_EQ(::sendto(fd, frame.data(), frame.size(), 0, reinterpret_cast<sockaddr *>(&to),
                       sizeof to),
              static_cast<ssize_t>(frame.size()));
    ::close(fd);
}

struct TTwoCards : ::testing::Test
{
    std::string cam0, cam1;

    void SetUp() override
    {
        KQ_REQUIRE_PRIVATE_NETWORK();
        const std::string tag = std::to_string(::getpid());
        cam0 = "kqcam0-" + tag;
        cam1 = "kqcam1-" + tag;
        // Two "network cards" of this host (card0, card1), each wired to a network of its
        // own where one camera lives.
        for (const auto &[card, netns] : {std::pair{std::string("card0"), cam0},
                                          std::pair{std::string("card1"), cam1}}) {
            const std::string far = "far" + card.substr(4);
            ASSERT_EQ(kqtest::Shell("ip netns add " + netns + " && ip link add " + card +
                                    " type veth peer name " + far + " && ip link set " + far +
                                    " netns " + netns + " && ip link set " + card +
                                    " up && ip -n " + netns + " link set " + far +
                                    " up && ip -n " + netns + " link set lo up"),
                      0);
        }
    }
    void TearDown() override
    {
        for (const std::string &n : {cam0, cam1})
            if (!n.empty())
                kqtest::Shell("ip netns del " + n + " 2>/dev/null");
    }
};

TEST_F(TTwoCards, FindsTheCameraBehindEachCardAndIgnoresBadReplies)
{
    TParkSim sim0, sim1;
    ASSERT_TRUE(sim0.Start({S("--rawcam"), S("far0,10.1.0.5")}, QString::fromStdString(cam0)))
        << sim0.Error().toStdString();
    ASSERT_TRUE(sim1.Start({S("--rawcam"), S("far1,10.2.0.7,mac=0A1B2C3D4E5F")},
                           QString::fromStdString(cam1)))
        << sim1.Error().toStdString();

    // Through the helper program beside the test (as ledconf does), and in this process.
    for (const char *mode : {"helper", "in-process"}) {
    SCOPED_TRACE(mode);
    if (std::strcmp(mode, "in-process") == 0)
        qputenv("KQ_RAWSEARCH_HELPER", "in-process");
    else
        ASSERT_EQ(TRawSearch::HelperPath(), QString::fromStdString(kqtest::BinDir()) + S("/kq_rawsearchd"));
    TRawSearch search;
    QSignalSpy found(&search, &TRawSearch::CameraFound);
    EXPECT_EQ(search.Start(), 2);
    ASSERT_TRUE(TParkSim::SpinUntil([&] { return found.size() >= 2; }, 10000));
    QStringList rows;
    for (const QList<QVariant> &f : found)
        rows << f[0].toString() + S(" ") + f[1].toString();
    rows.sort();
    EXPECT_EQ(rows, (QStringList{S("10.1.0.5 02520A-010005"), S("10.2.0.7 0A1B2C-3D4E5F")}));

    // Replies the search must not list: too short, sent from one of our own MACs, another
    // ethertype; then a sound one, which must be the only new row.
    found.clear();
    const TMac own = TRawSearch::Adapters().front().mac;
    InNamespace(cam0, [&] {
        SendRaw("far0", Frame(CamMac, 0xFFF1, {10, 1, 0}));
        SendRaw("far0", Frame(own, 0xFFF1, {10, 9, 9, 9}));
        SendRaw("far0", Frame(CamMac, 0x88B5, {10, 8, 8, 8}));
        SendRaw("far0", Frame(CamMac, 0xFFF1, {10, 1, 0, 99}));
    });
    // One capture hands its frames over in order: once the sound reply is here, the others
    // have been looked at.
    ASSERT_TRUE(TParkSim::SpinUntil([&] { return found.size() >= 1; }, 10000));
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0][0].toString(), S("10.1.0.99"));

    // Closed: a reply after the search window is not seen.
    search.Close();
    EXPECT_FALSE(search.IsOpen());
    InNamespace(cam0, [&] { SendRaw("far0", Frame(CamMac, 0xFFF1, {10, 1, 0, 100})); });
    QCoreApplication::processEvents();
    EXPECT_EQ(found.size(), 1);
    qunsetenv("KQ_RAWSEARCH_HELPER");
    }
}

TEST_F(TTwoCards, AQorCameraIsListedAsA005RowAtTheAddressItGaveAndOpensThere)
{
    // The camera's own network behind card0: it listens on 10.1.0.5, this host is 10.1.0.1.
    ASSERT_EQ(kqtest::Shell("ip addr add 10.1.0.1/24 dev card0 && ip -n " + cam0 +
                            " addr add 10.1.0.5/24 dev far0"),
              0);
    TParkSim sim;
    ASSERT_TRUE(sim.Start({S("--qorcam"), S("far0,10.1.0.5,mac=0A1B2C3D4E5F")}, QString::fromStdString(cam0)))
        << sim.Error().toStdString();

    TRawSearch search;
    QTreeWidget view;
    TGateList rows(&view);
    rows.SetUp();
    QObject::connect(&search, &TRawSearch::CameraFound, &view,
                     [&](const QString &ip, const QString &mac) { rows.AddRawCamera(ip, mac); });
    EXPECT_GE(search.Start(), 1);
    ASSERT_TRUE(TParkSim::SpinUntil([&] { return rows.Count() >= 1; }, 10000));
    search.Close();
    ASSERT_EQ(rows.Count(), 1);
    const QTreeWidgetItem *row = view.topLevelItem(0);
    EXPECT_EQ(TGateList::CaptionOf(row), S("10.1.0.5"));
    EXPECT_EQ(TGateList::TypeOf(row), S("005相机"));
    EXPECT_EQ(TGateList::KindOf(TGateList::TypeOf(row)), TGateList::TKind::QorCamera);
    EXPECT_EQ(row->text(2), S("0A1B2C-3D4E5F"));

    // The row's address is the camera's: its library reaches it there.
    ASSERT_EQ(ICE_IPCSDK_Init(), 1);
    const int32_t handle = ICE_IPCSDK_OpenDevice(TGateList::CaptionOf(row).toLatin1().constData());
    EXPECT_NE(handle, 0);
    if (handle != 0) {
        ICE_CameraInfo info{};
        EXPECT_GT(ICE_IPCSDK_GetCameraInfo(handle, &info), 0);
        EXPECT_STREQ(info.ip, "10.1.0.5");
        ICE_IPCSDK_Close(handle);
    }
    ICE_IPCSDK_Fini();
}

} // namespace
