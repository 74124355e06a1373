// The "005相机" side of a simulated camera: the raw Ethernet search (ethertype FFF0 answered
// with FFF1 carrying the camera's address), camera information, UART and OSD records, clock,
// capture, barrier and alarm outputs, white list and offline records.
#include "protocol/TGbk.h"
#include "sim/TSimCamera.h"
#include "sim/TSimPictures.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr uint16_t SearchType = 0xFFF0;
constexpr uint16_t ReplyType = 0xFFF1;

// Takes exactly ten characters in the form 2024/03/05. The separators are read as characters and
// compared afterwards, so 2024-03-05 is refused. The day is held to 1 to 31 whatever the month.
bool ValidDate(const std::string &text)
{
    int y = 0, m = 0, d = 0;
    char s1 = 0, s2 = 0;
    return text.size() == 10 && std::sscanf(text.c_str(), "%4d%c%2d%c%2d", &y, &s1, &m, &s2, &d) == 5 &&
           s1 == '/' && s2 == '/' && y >= 2000 && y <= 2099 && m >= 1 && m <= 12 && d >= 1 && d <= 31;
}

// Takes exactly eight characters in the form 07:30:00; 23:59:59 is the latest time accepted, so
// 24:00:00 is refused.
bool ValidTime(const std::string &text)
{
    int h = 0, m = 0, s = 0;
    return text.size() == 8 && std::sscanf(text.c_str(), "%2d:%2d:%2d", &h, &m, &s) == 3 && h >= 0 &&
           h < 24 && m >= 0 && m < 60 && s >= 0 && s < 60;
}

} // namespace

bool TSimCamera::OpenRaw(std::string *error)
{
    const unsigned index = ::if_nametoindex(m_config.iface.c_str());
    if (index == 0) {
        *error = "camera interface " + m_config.iface + ": " + std::strerror(errno);
        return false;
    }
    // Packet sockets take the ethertype in network byte order, here and in the bind address.
    m_rawFd = ::socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(SearchType));
    sockaddr_ll at{};
    at.sll_family = AF_PACKET;
    at.sll_protocol = htons(SearchType);
    // Binding to the interface index limits the socket to this interface; an unbound packet socket
    // would receive searches from the others too.
    at.sll_ifindex = static_cast<int>(index);
    if (m_rawFd < 0 || ::bind(m_rawFd, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0) {
        *error = "raw search socket on " + m_config.iface + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// Reads one frame per call and answers it when it is a search. The reply is built by hand, link
// header included, because the socket is of type SOCK_RAW.
void TSimCamera::HandleRaw()
{
    uint8_t frame[2048];
    sockaddr_ll from{};
    socklen_t length = sizeof from;
    const ssize_t got = ::recvfrom(m_rawFd, frame, sizeof frame, 0, reinterpret_cast<sockaddr *>(&from), &length);
    // 14 bytes are the Ethernet header: two addresses of 6 and the ethertype at 12. Packet sockets
    // also see what the host itself sends, so outgoing frames are skipped.
    if (got < 14 || from.sll_pkttype == PACKET_OUTGOING || frame[12] != 0xFF || frame[13] != 0xF0)
        return;
    ++m_rawSearches;
    // 60 bytes is the smallest Ethernet frame without its checksum; what follows the address at 14
    // to 17 stays zero as padding.
    uint8_t reply[60] = {};
    std::memcpy(reply, frame + 6, 6); // to the searcher
    for (int i = 0; i < 6; ++i)
        reply[6 + i] = static_cast<uint8_t>(std::stoi(m_config.mac.substr(static_cast<size_t>(i) * 2, 2), nullptr, 16));
    reply[12] = ReplyType >> 8;
    reply[13] = ReplyType & 0xFF;
    in_addr address{};
    inet_pton(AF_INET, m_config.address.c_str(), &address);
    std::memcpy(reply + 14, &address, 4);
    sockaddr_ll to{};
    to.sll_family = AF_PACKET;
    // The reply leaves by the interface the search arrived on.
    to.sll_ifindex = from.sll_ifindex;
    to.sll_halen = 6;
    std::memcpy(to.sll_addr, frame + 6, 6);
    if (::sendto(m_rawFd, reply, sizeof reply, 0, reinterpret_cast<sockaddr *>(&to), sizeof to) < 0)
        Line(std::string("raw search reply failed: ") + std::strerror(errno));
    else
        Line("raw search answered");
    Changed();
}

// Returns true when the operation is known and false otherwise. A known operation that is refused
// also returns true, but without setting rc, so rc 0 in the answer is the sign of success.
bool TSimCamera::HandleQor(TClient &client, const TCamMessage &request, TCamMessage *answer)
{
    (void)client;
    const std::string &op = request.Get("op");
    if (op == "info") {
        // The record has a fixed length and is filled with zeros first, so the bytes between 180
        // and 388 and after 420 stay zero. Texts longer than their room are cut, and one that
        // fills it has no terminator.
        std::string info(1428, '\0');
        auto put = [&](size_t at, const std::string &text, size_t room) {
            std::memcpy(info.data() + at, text.data(), std::min(text.size(), room));
        };
        put(0, "QOR-" + std::to_string(m_config.model), 64);
        put(64, m_settings["serialNumber"], 64);
        put(128, m_config.mac, 20);
        put(148, m_config.address, 16);
        put(164, "255.255.255.0", 16);
        put(388, m_config.firmware, 16);
        put(404, "HW1.0", 16);
        answer->Set("value", info).SetInt("rc", 0);
    } else if (op == "get" || op == "set") {
        const std::string &name = request.Get("name");
        if (name != "uart" && name != "qosd")
            return true;
        if (op == "get") {
            answer->Set("value", m_settings[name]).SetInt("rc", 0);
            return true;
        }
        const std::string &value = request.Get("value");
        // The stored record keeps its length: a value of another size is refused and the old one
        // stays.
        if (value.size() != m_settings[name].size())
            return true;
        m_settings[name] = value;
        Line("set " + name);
        answer->SetInt("rc", 0);
        Changed();
    } else if (op == "synctime") {
        const int64_t y = request.Int("year"), mo = request.Int("month"), d = request.Int("day");
        const int64_t h = request.Int("hour"), mi = request.Int("minute"), s = request.Int("second");
        // The ranges are checked before the casts to int, so no value can be cut there, and the
        // formatted text is 19 characters, well within the buffer.
        if (y < 2000 || y > 2099 || mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 ||
            mi < 0 || mi > 59 || s < 0 || s > 59)
            return true;
        char text[64];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", int(y), int(mo), int(d),
                      int(h), int(mi), int(s));
        m_clock = text;
        answer->SetInt("rc", 0);
        Changed();
    } else if (op == "capture") {
        // Capture reads the frame counter without advancing it, so two captures in a row can give
        // the same picture. VideoFrame wraps the number.
        answer->Set("jpeg", TSimPictures::VideoFrame(m_nextFrame)).SetInt("rc", 0);
    } else if (op == "gate" || op == "alarm") {
        // Gate and alarm pulses share one counter; the log line tells them apart.
        ++m_outputPulses;
        Line(op == "gate" ? std::string("gate opened") : "alarm output " + request.Get("index"));
        answer->SetInt("rc", 0);
        Changed();
    } else if (op == "talk") {
        m_talking = request.Int("on") != 0;
        answer->SetInt("rc", 0);
        Changed();
    } else if (op == "wlclear") {
        m_qorList.clear();
        answer->SetInt("rc", 0);
        Changed();
    } else if (op == "wlinsert") {
        TQorItem item{request.Get("plate"), request.Get("startDate"), request.Get("endDate"),
                      request.Get("startTime"), request.Get("endTime")};
        // The checks come before the list is touched, so a refused entry leaves an existing one
        // for the same plate in place.
        if (item.plate.empty() || !ValidDate(item.startDate) || !ValidDate(item.endDate) ||
            !ValidTime(item.startTime) || !ValidTime(item.endTime)) {
            Line("white list entry refused");
            return true;
        }
        // Removing the old entry first keeps one entry per plate; the new one goes to the end.
        std::erase_if(m_qorList, [&](const TQorItem &i) { return i.plate == item.plate; });
        m_qorList.push_back(item);
        answer->SetInt("rc", 0);
        Changed();
    } else if (op == "offline") {
        // This is a text comparison. It agrees with numeric order for digit strings of equal
        // length, so 20180322193945 is refused and 20180322193946 is accepted.
        if (m_config.firmware < "20180322193946")
            return true;
        std::string text;
        const int64_t size = request.Int("size");
        for (const TRecord &record : m_records) {
            const std::string line = record.clearPlate + "," + record.timeText + "," + std::to_string(record.colour) + "\n";
            // Lines are sent whole or not at all. With size 50 and lines of 30 bytes, the first
            // fits and the second would make 60, so the loop stops. A size of 0 gives empty text
            // and still rc 0.
            if (static_cast<int64_t>(text.size() + line.size()) > size)
                break;
            text += line;
        }
        answer->Set("text", text).SetInt("rc", 0);
    } else {
        return false;
    }
    return true;
}
