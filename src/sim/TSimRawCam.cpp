/*
 * Turns command line specs into camera settings and then plays those cameras on one thread. Start
 * opens a packet socket per camera, and Run waits on them with poll and sends back what Answer
 * builds. The index of a socket in m_fds is the index of its camera in m_cams, so the two must
 * stay in step. Neither vector is changed while the thread runs, which is why there is no lock.
 * The destructor ends the poll through an eventfd.
 */
#include "sim/TSimRawCam.h"

#include "protocol/THexText.h"

#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr std::uint16_t SearchType = 0xFFF0;
constexpr std::uint16_t ReplyType = 0xFFF1;

std::string MacText(const std::uint8_t *mac)
{
    return THexText::FromBytes(mac, 6);
}

} // namespace

// Builds the result in a local and copies it out at the end, so *config is untouched on failure.
bool TSimRawCamConfig::Parse(const std::string &spec, TSimRawCamConfig *config, std::string *error)
{
    TSimRawCamConfig c;
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (;;) {
        // Without a further comma the count is huge and substr takes the rest. An empty spec gives
        // one empty part, which the check below refuses.
        const std::size_t comma = spec.find(',', from);
        parts.push_back(spec.substr(from, comma - from));
        if (comma == std::string::npos)
            break;
        from = comma + 1;
    }
    in_addr address{};
    // The interface name must leave room for its terminator within IFNAMSIZ.
    if (parts.size() < 2 || parts[0].empty() || parts[0].size() >= IFNAMSIZ ||
        inet_pton(AF_INET, parts[1].c_str(), &address) != 1) {
        *error = "--rawcam takes IFACE,IP[,mac=MAC], not \"" + spec + "\"";
        return false;
    }
    c.interface = parts[0];
    std::memcpy(c.ip.data(), &address, 4);
    c.mac = {0x02, 0x52, c.ip[0], c.ip[1], c.ip[2], c.ip[3]};
    for (std::size_t i = 2; i < parts.size(); ++i) {
        const std::string &p = parts[i];
        // 16 characters are the four of "mac=" and 12 digits. When the key is repeated, the last
        // one wins.
        if (p.rfind("mac=", 0) != 0 || p.size() != 16) {
            *error = "bad --rawcam key \"" + p + "\" (mac=12 hex digits)";
            return false;
        }
        for (int b = 0; b < 6; ++b) {
            const std::string pair = p.substr(4 + 2 * b, 2);
            char *end = nullptr;
            const unsigned long v = std::strtoul(pair.c_str(), &end, 16);
            // strtoul skips blanks and takes a sign, so the first character is tested by itself:
            // "+5" is refused there, while "5G" is refused because the parse stops at G.
            if (!end || *end || !std::isxdigit(static_cast<unsigned char>(pair[0]))) {
                *error = "bad --rawcam MAC \"" + p + "\"";
                return false;
            }
            c.mac[b] = static_cast<std::uint8_t>(v);
        }
    }
    *config = c;
    return true;
}

// On failure the pairs handled before the bad one are already gone from args and present in cams.
bool TSimRawCams::TakeOptions(std::vector<std::string> *args, std::vector<TSimRawCamConfig> *cams,
                              std::string *error)
{
    for (std::size_t i = 0; i < args->size();) {
        if ((*args)[i] != "--rawcam") {
            ++i;
            continue;
        }
        if (i + 1 >= args->size()) {
            *error = "--rawcam needs IFACE,IP[,mac=MAC]";
            return false;
        }
        TSimRawCamConfig cam;
        if (!TSimRawCamConfig::Parse((*args)[i + 1], &cam, error))
            return false;
        cams->push_back(cam);
        // Erasing the option and its value moves the next argument to position i, so i must not
        // advance here.
        args->erase(args->begin() + static_cast<std::ptrdiff_t>(i),
                    args->begin() + static_cast<std::ptrdiff_t>(i) + 2);
    }
    return true;
}

TSimRawCams::TSimRawCams(std::vector<TSimRawCamConfig> cams, TLineSink sink)
    : m_cams(std::move(cams)), m_sink(std::move(sink))
{
}

TSimRawCams::~TSimRawCams()
{
    if (m_thread.joinable()) {
        m_thread.request_stop();
        const std::uint64_t one = 1;
        // The poll in Run has no timeout, so the stop request alone would not wake it. The write
        // does.
        [[maybe_unused]] const auto n = ::write(m_wakeFd, &one, sizeof one);
        m_thread.join();
    }
    // The descriptors are closed after the join, when the thread can't be using them. This also
    // covers sockets left by a Start that failed at a later camera.
    for (int fd : m_fds)
        ::close(fd);
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

// Works on bytes alone, without a socket. The reply holds the searcher's MAC at 0, the camera's at
// 6, the ethertype at 12 and the IP address at 14; the last 42 bytes stay zero.
std::optional<std::vector<std::uint8_t>> TSimRawCams::Answer(const TSimRawCamConfig &cam,
                                                             const std::uint8_t *frame,
                                                             std::size_t size)
{
    if (size < 14 || frame[12] != (SearchType >> 8) || frame[13] != (SearchType & 0xFF))
        return std::nullopt;
    std::vector<std::uint8_t> reply(60, 0); // the minimum Ethernet frame without its checksum
    std::memcpy(reply.data(), frame + 6, 6);
    std::memcpy(reply.data() + 6, cam.mac.data(), 6);
    reply[12] = ReplyType >> 8;
    reply[13] = ReplyType & 0xFF;
    std::memcpy(reply.data() + 14, cam.ip.data(), 4);
    return reply;
}

// With no cameras there is neither socket nor thread, so no special rights are needed.
bool TSimRawCams::Start(std::string *error)
{
    if (m_cams.empty())
        return true;
    for (const TSimRawCamConfig &cam : m_cams) {
        // Non-blocking, so that a read that finds nothing can't hold up the other cameras.
        const int fd = ::socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, htons(SearchType));
        const unsigned index = if_nametoindex(cam.interface.c_str());
        if (fd < 0 || index == 0) {
            *error = "rawcam on " + cam.interface + ": " +
                     (fd < 0 ? std::strerror(errno) : "no such interface");
            // This descriptor isn't in m_fds yet, so the destructor would not close it.
            if (fd >= 0)
                ::close(fd);
            return false;
        }
        sockaddr_ll bind_to{};
        bind_to.sll_family = AF_PACKET;
        bind_to.sll_protocol = htons(SearchType);
        bind_to.sll_ifindex = static_cast<int>(index);
        if (::bind(fd, reinterpret_cast<sockaddr *>(&bind_to), sizeof bind_to) != 0) {
            *error = "rawcam on " + cam.interface + ": " + std::strerror(errno);
            ::close(fd);
            return false;
        }
        m_fds.push_back(fd);
    }
    // Must exist before the thread starts, because Run copies the descriptor into its poll list
    // once.
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_thread = std::jthread([this](std::stop_token stop) { Run(stop); });
    return true;
}

void TSimRawCams::Run(std::stop_token stop)
{
    std::vector<pollfd> fds;
    for (int fd : m_fds)
        fds.push_back({fd, POLLIN, 0});
    // The wake descriptor goes last, so that the indexes before it match m_fds and m_cams. Its
    // counter isn't read: the loop condition sees the stop request.
    fds.push_back({m_wakeFd, POLLIN, 0});
    std::uint8_t buffer[2048];
    while (!stop.stop_requested()) {
        // A signal merely starts another pass; another poll error ends the thread and with it the
        // answering.
        if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
            return;
        for (std::size_t i = 0; i < m_fds.size(); ++i) {
            if (!(fds[i].revents & POLLIN))
                continue;
            sockaddr_ll from{};
            socklen_t fromLength = sizeof from;
            const ssize_t n = ::recvfrom(m_fds[i], buffer, sizeof buffer, 0,
                                         reinterpret_cast<sockaddr *>(&from), &fromLength);
            // Skips failed or empty reads and the frames this host sends itself.
            if (n <= 0 || from.sll_pkttype == PACKET_OUTGOING)
                continue;
            const TSimRawCamConfig &cam = m_cams[i];
            const auto reply = Answer(cam, buffer, static_cast<std::size_t>(n));
            if (!reply)
                continue;
            sockaddr_ll to{};
            to.sll_family = AF_PACKET;
            to.sll_ifindex = from.sll_ifindex;
            to.sll_halen = 6;
            std::memcpy(to.sll_addr, buffer + 6, 6);
            const ssize_t sent = ::sendto(m_fds[i], reply->data(), reply->size(), 0,
                                          reinterpret_cast<sockaddr *>(&to), sizeof to);
            char ip[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, cam.ip.data(), ip, sizeof ip);
            // The sink runs on this thread, not on the one that called Start. An empty sink is
            // allowed.
            if (m_sink)
                m_sink(std::string("rawcam ") + ip + (sent < 0 ? " reply failed to " : " search from ") +
                       MacText(buffer + 6));
        }
    }
}
