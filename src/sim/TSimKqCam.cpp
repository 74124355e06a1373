// The "004相机" side of a simulated camera: the UDP search, settings, IO, white list, stored
// records and voice.
#include "protocol/TGbk.h"
#include "sdk/camwire/TCamSearch.h"
#include "sim/TSimCamera.h"
#include "sim/TSimPictures.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Sizes of the records a "set" must carry, and the range of one-word settings.
struct TRule
{
    // The 0 of userData is not compared with anything: HandleKq gives that setting a limit of 1024
    // bytes instead of a fixed size.
    size_t size;
    int32_t low, high; // for one-word settings (low > high: any)
};

const std::map<std::string, TRule> &Rules()
{
    // Built on the first call and kept, so iterators from separate calls belong to the same map. A
    // name that is not listed here cannot be set.
    static const std::map<std::string, TRule> rules{
        {"plateRecType", {4, 0, 0xFFFF}}, {"plateTrigType", {4, 0, 0x7F}},
        {"drawMode", {8, 1, 0}},          {"frameSize", {4, 0, 3}},
        {"frameRate", {4, 1, 25}},        {"encodeType", {4, 0, 2}},
        {"compressMode", {4, 0, 1}},      {"bitRate", {4, 1, 4096}},
        {"quality", {4, 0, 6}},           {"picture", {16, 1, 0}},
        {"frequency", {4, 0, 2}},         {"shutter", {4, 0, 4}},
        {"flip", {4, 0, 3}},              {"triggerDelay", {4, 0, 9999}},
        {"wlCheck", {4, 0, 2}},           {"wlFuzzy", {12, 1, 0}},
        {"offlineCheck", {4, 0, 1}},      {"provinceIndex", {4, -1, 31}},
        {"serial0", {16, 1, 0}},          {"serial1", {16, 1, 0}},
        {"outputConfig", {252, 1, 0}},    {"osd", {72, 1, 0}},
        {"clock", {24, 1, 0}},            {"userData", {0, 1, 0}},
    };
    return rules;
}

// Expects six integers: year, month, day, hour, minute, second. The month is checked before it
// indexes the table of days, so the order of the conditions matters. February 29 passes only when
// the year divides by 4, which is the full leap year rule within 2000 to 2099.
bool ValidClock(const int32_t *t)
{
    static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return t[0] >= 2000 && t[0] <= 2099 && t[1] >= 1 && t[1] <= 12 && t[2] >= 1 &&
           t[2] <= days[t[1] - 1] && (t[1] != 2 || t[2] < 29 || t[0] % 4 == 0) && t[3] >= 0 &&
           t[3] < 24 && t[4] >= 0 && t[4] < 60 && t[5] >= 0 && t[5] < 60;
}

// The plate starts after the four-byte id and ends at the first NUL or after 32 bytes. The row
// must hold at least those four bytes; the white list code only passes rows of 416.
std::string PlateOf(const std::string &vehicle)
{
    return std::string(vehicle.c_str() + 4, strnlen(vehicle.c_str() + 4, 32));
}

} // namespace

bool TSimCamera::OpenSearch(std::string *error)
{
    // The reuse options have to be set before bind, so that several simulated cameras can share
    // the one search port.
    m_searchFd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(m_searchFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    ::setsockopt(m_searchFd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(TCamSearch::Port);
    // Binding to the group address rather than to any address keeps datagrams sent to the host's
    // own addresses out of this socket.
    inet_pton(AF_INET, TCamSearch::Group, &at.sin_addr);
    if (::bind(m_searchFd, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0) {
        *error = std::string("camera search socket: ") + std::strerror(errno);
        return false;
    }
    // Joined through the interface that carries the camera's address; without one (no
    // multicast there) the camera is simply not found.
    ip_mreqn join{};
    // The interface index stays 0, so the system picks the interface by the address given in
    // imr_address.
    inet_pton(AF_INET, TCamSearch::Group, &join.imr_multiaddr);
    inet_pton(AF_INET, m_config.address.c_str(), &join.imr_address);
    if (::setsockopt(m_searchFd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof join) != 0)
        Line(std::string("not joined to the search group: ") + std::strerror(errno));
    return true;
}

void TSimCamera::HandleSearch()
{
    // Larger than any UDP payload over IPv4, so no datagram is cut.
    uint8_t buffer[65536];
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const ssize_t got = ::recvfrom(m_searchFd, buffer, sizeof buffer, 0,
                                   reinterpret_cast<sockaddr *>(&from), &length);
    uint32_t size = 0;
    TCamMessage request;
    // The order matters: the first test makes sure a whole header arrived before ParseHeader reads
    // it. It also catches a failed recvfrom, but only because the comparison is signed; as an
    // unsigned number, -1 would pass as a huge length. The size in the header must then match the
    // rest of the datagram exactly.
    if (got < static_cast<ssize_t>(TCamMessage::HeaderSize) || !TCamMessage::ParseHeader(buffer, &size) ||
        size != static_cast<size_t>(got) - TCamMessage::HeaderSize ||
        !TCamMessage::Decode(buffer + TCamMessage::HeaderSize, size, &request)) {
        Line("malformed search datagram");
        return;
    }
    TCamMessage answer;
    const std::string &op = request.Get("op");
    if (op == "find") {
        // A camera that is down stays silent to a search, while netparam below does not look at
        // m_down.
        if (m_down)
            return;
        ++m_searches;
        answer.Set("op", "found").SetInt("model", m_config.model).Set("ip", m_config.address);
        answer.SetInt("port", m_config.port).SetInt("port2", 554);
        answer.SetInt("idlo", m_config.idLow).SetInt("idhi", m_config.idHigh);
    } else if (op == "netparam") {
        // The request goes to the whole group, so each camera compares both halves of the id and
        // keeps silent when it is not the one meant.
        if (request.Int("idlo") != m_config.idLow || request.Int("idhi") != m_config.idHigh)
            return;
        // The new parameters are only noted as text. m_config.address stays, so a later find still
        // reports the old address.
        m_netParam = request.Get("ip") + "/" + request.Get("mask") + " via " + request.Get("gateway");
        Line("network parameters " + m_netParam);
        answer.Set("op", "netparam").SetInt("idhi", m_config.idHigh).SetInt("idlo", m_config.idLow).SetInt("rc", 0);
        Changed();
    } else {
        return;
    }
    const std::string bytes = answer.Encode();
    ::sendto(m_searchFd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr *>(&from), length);
}

// The result tells whether the operation is known, not whether it worked. A refused request
// returns true without setting rc, so the answer stays as the caller prepared it; only an unknown
// operation returns false.
bool TSimCamera::HandleKq(TClient &client, const TCamMessage &request, TCamMessage *answer)
{
    (void)client;
    const std::string &op = request.Get("op");
    if (op == "get") {
        const auto it = m_settings.find(request.Get("name"));
        if (it == m_settings.end())
            return true;
        answer->Set("value", it->second).SetInt("rc", 0);
    } else if (op == "set") {
        const std::string &name = request.Get("name");
        const std::string &value = request.Get("value");
        const auto rule = Rules().find(name);
        if (rule == Rules().end())
            return true;
        // The first four bytes are read as a number in the machine's byte order, by memcpy because
        // the string's data need not be aligned. A shorter value leaves 0 here.
        int32_t word = 0;
        if (value.size() >= 4)
            std::memcpy(&word, value.data(), 4);
        // Size and range must both hold. A frameRate of 30 has the right four bytes but lies
        // outside 1 to 25 and is refused; drawMode has low 1 above high 0, so only its size
        // counts.
        const bool sized = name == "userData" ? value.size() <= 1024 : value.size() == rule->second.size;
        const bool inRange = rule->second.low > rule->second.high ||
                             (word >= rule->second.low && word <= rule->second.high);
        bool valid = sized && inRange;
        // Needs the size check before it: ValidClock reads six integers, which are the 24 bytes
        // the rule demands.
        if (valid && name == "clock")
            valid = ValidClock(reinterpret_cast<const int32_t *>(value.data()));
        // Bytes 56 to 71, the last of the 72-byte record, must contain a NUL, so the text there
        // has at most 15 bytes.
        if (valid && name == "osd")
            valid = strnlen(value.data() + 56, 16) < 16;
        if (!valid) {
            Line("refused setting " + name);
            return true;
        }
        // Kept as the raw bytes received, so a later get returns exactly what was set.
        m_settings[name] = value;
        if (name == "clock") {
            const int32_t *t = reinterpret_cast<const int32_t *>(value.data());
            char text[64];
            std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t[0], t[1], t[2], t[3], t[4], t[5]);
            m_clock = text;
        }
        Line("set " + name);
        answer->SetInt("rc", 0);
        Changed();
    } else if (op == "output") {
        // The fallback of -1 lies outside the accepted outputs, so a request without a usable
        // number is refused. A time of 0 is accepted and leaves the duration out of the log line.
        const int64_t output = request.Int("output", -1);
        const int64_t ms = request.Int("ms", 0);
        if ((output != 0 && output != 1) || ms < 0 || ms > 10000)
            return true;
        ++m_outputPulses;
        Line("output " + std::to_string(output) + " state " + request.Get("state") +
             (ms ? " for " + std::to_string(ms) + " ms" : std::string()));
        answer->SetInt("rc", 0);
        Changed();
    } else if (op == "input") {
        const int64_t input = request.Int("input", -1);
        // Also guards the index into m_inputs below.
        if (input < 0 || input > 2)
            return true;
        answer->SetInt("value", m_inputs[input]).SetInt("rc", 0);
    } else if (op == "wlclear") {
        m_whiteList.clear();
        Line("white list cleared");
        answer->SetInt("rc", 0);
        Changed();
    } else if (op == "wlimport" || op == "wlupdate") {
        const std::string &rows = request.Get(op == "wlimport" ? "rows" : "row");
        // Rows have a fixed size of 416 bytes and no separators: 832 bytes are two rows, 833 are
        // refused.
        if (rows.empty() || rows.size() % 416 != 0)
            return true;
        for (size_t at = 0; at < rows.size(); at += 416) {
            std::string row = rows.substr(at, 416);
            const std::string plate = PlateOf(row);
            int32_t id = 0;
            std::memcpy(&id, row.data(), 4);
            if (plate.empty())
                return true;
            // An update finds its row by id, so it may change the plate. An import finds it by
            // plate, so importing a known plate replaces that row instead of adding a second one.
            auto same = std::find_if(m_whiteList.begin(), m_whiteList.end(), [&](const std::string &r) {
                int32_t rid = 0;
                std::memcpy(&rid, r.data(), 4);
                return op == "wlupdate" ? rid == id : PlateOf(r) == plate;
            });
            if (op == "wlupdate" && same == m_whiteList.end())
                return true;
            if (same != m_whiteList.end()) {
                std::memcpy(row.data(), same->data(), 4); // keeps its id
                *same = row;
            } else {
                // The id that came with a new row is overwritten; the first row of an empty list
                // gets 1000.
                const int32_t newId = static_cast<int32_t>(m_whiteList.size()) + 1000;
                std::memcpy(row.data(), &newId, 4);
                m_whiteList.push_back(row);
            }
        }
        Line(op + " " + std::to_string(rows.size() / 416) + " rows");
        answer->SetInt("rc", 0);
        Changed();
    } else if (op == "wlquery") {
        const std::string &filter = request.Get("filter");
        std::string rows;
        for (const std::string &row : m_whiteList) {
            // Matches any part of the plate, byte by byte; an empty filter matches every row.
            if (PlateOf(row).find(filter) != std::string::npos)
                rows += row;
        }
        answer->Set("rows", rows).SetInt("rc", 0);
    } else if (op == "wldelete") {
        const std::string &plate = request.Get("plate");
        // A plate that is not in the list is no error: the answer is still rc 0.
        std::erase_if(m_whiteList, [&](const std::string &row) { return PlateOf(row) == plate; });
        answer->SetInt("rc", 0);
        Changed();
    } else if (op == "reccount" || op == "recpage") {
        const std::string &start = request.Get("start");
        const std::string &end = request.Get("end");
        const std::string &filter = request.Get("filter");
        std::vector<const TRecord *> matching;
        for (const TRecord &record : m_records) {
            // Times are compared as text, so the bounds must be written in the same layout as
            // timeText. Both bounds are inclusive, and an empty one leaves that side open.
            if ((start.empty() || record.timeText >= start) && (end.empty() || record.timeText <= end) &&
                record.clearPlate.find(filter) != std::string::npos)
                matching.push_back(&record);
        }
        if (op == "reccount") {
            answer->SetInt("count", static_cast<int64_t>(matching.size())).SetInt("rc", 0);
            return true;
        }
        const int64_t first = request.Int("first"), last = request.Int("last");
        int64_t count = 0;
        // The range includes first but not last and indexes the filtered list: 10 and 12 give the
        // records at 10 and 11, answered as r0 and r1. A negative first starts at 0, and a last
        // beyond the list stops at its end.
        for (int64_t i = std::max<int64_t>(first, 0); i < last && i < static_cast<int64_t>(matching.size()); ++i) {
            const TRecord &r = *matching[static_cast<size_t>(i)];
            TCamMessage record;
            record.Set("plate", r.clearPlate).SetInt("colour", r.colour).SetInt("kind", r.kind).SetInt("id", r.id);
            record.SetInt("year", r.year).SetInt("month", r.month).SetInt("day", r.day);
            record.SetInt("hour", r.hour).SetInt("minute", r.minute).SetInt("second", r.second);
            const std::string encoded = record.Encode();
            // The nested record is stored without its header, so a reader has to decode it as a
            // bare body.
            answer->Set("r" + std::to_string(count++), encoded.substr(TCamMessage::HeaderSize));
        }
        answer->SetInt("count", count).SetInt("rc", 0);
    } else if (op == "recimage") {
        const int64_t id = request.Int("id");
        for (const TRecord &record : m_records) {
            if (record.id == id) {
                // A lost picture is answered with empty data and rc 0, while an id that matches no
                // record leaves rc unset.
                answer->Set("jpeg", record.pictureGone ? std::string() : TSimPictures::VideoFrame(record.id));
                answer->SetInt("rc", 0);
            }
        }
    } else if (op == "voice") {
        // Keeps the bytes as they came; only the log line is converted to UTF-8.
        m_lastVoice = request.Get("text");
        Line("voice " + TGbk::GbkToUtf8Lossy(m_lastVoice));
        answer->SetInt("rc", 0);
        Changed();
    } else if (op == "talk") {
        m_talking = request.Int("on") != 0;
        Line(m_talking ? "talk started" : "talk stopped");
        answer->SetInt("rc", 0);
        Changed();
    } else {
        return false;
    }
    return true;
}
