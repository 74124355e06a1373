#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// A bare camera that answers the raw Ethernet device search: on its network interface it
// takes broadcast frames of ethertype FFF0 and answers each, to the sender's MAC address,
// with a frame of ethertype FFF1 from its own MAC whose payload begins with its IPv4 address.
// Nothing else: it has no UDP side.
//
// parksim option: --rawcam IFACE,IP[,mac=MAC] (repeatable). The cameras run on a thread of
// their own (a poll loop over their packet sockets); they need the right to open packet
// sockets (root, or CAP_NET_RAW), so they are meant for network namespaces of tests.
struct TSimRawCamConfig final
{
    std::string interface;
    std::array<std::uint8_t, 4> ip{};
    std::array<std::uint8_t, 6> mac{}; // default: 02 52 + the four address bytes

    // "IFACE,IP[,mac=MAC]"; false with a reason.
    static bool Parse(const std::string &spec, TSimRawCamConfig *config, std::string *error);
};

class TSimRawCams final
{
public:
    using TLineSink = std::function<void(const std::string &)>;

    // Takes every "--rawcam SPEC" pair out of args. False with a reason for a bad spec.
    static bool TakeOptions(std::vector<std::string> *args, std::vector<TSimRawCamConfig> *cams,
                            std::string *error);

    static const char *Usage()
    {
        return "  --rawcam IFACE,IP[,mac=MAC]  a bare camera on interface IFACE answering the raw\n"
               "                               Ethernet search (FFF0) with IP (repeatable; root)\n";
    }

    explicit TSimRawCams(std::vector<TSimRawCamConfig> cams, TLineSink sink);
    ~TSimRawCams(); // stops the thread
    TSimRawCams(const TSimRawCams &) = delete;
    TSimRawCams &operator=(const TSimRawCams &) = delete;

    // Opens a packet socket per camera and starts answering. False with a reason.
    bool Start(std::string *error);

    // The answer of a camera to a received frame; nothing unless it is a search (FFF0).
    static std::optional<std::vector<std::uint8_t>> Answer(const TSimRawCamConfig &cam,
                                                           const std::uint8_t *frame,
                                                           std::size_t size);

private:
    void Run(std::stop_token stop);

    std::vector<TSimRawCamConfig> m_cams;
    std::vector<int> m_fds;
    int m_wakeFd = -1;
    TLineSink m_sink;
    std::jthread m_thread;
};
