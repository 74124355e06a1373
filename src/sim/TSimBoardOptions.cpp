/*
 * Turns the text settings of a simulated board into checked values and builds the payload it
 * reports in a device search. The two Set methods pick a field by key, run the value through the
 * small parsers here and store it only once it parses; a failure comes back as false with a
 * message. Complete then derives a MAC and gateway from the address where none was given, so it
 * has to run after the address is known and before SimDeviceInformation reads the configuration.
 */
#include "sim/TSimBoardOptions.h"

#include "protocol/TFrameCodec.h"

#include <arpa/inet.h>
#include <cctype>
#include <cstring>

bool SimParseIpv4(const std::string &text, uint8_t out[4])
{
    in_addr addr{};
    if (inet_pton(AF_INET, text.c_str(), &addr) != 1)
        return false;
    // s_addr is already in network order, so a byte copy puts the first octet in out[0] on any
    // host. On a failed parse out keeps its old contents, which callers use by presetting zeros.
    std::memcpy(out, &addr.s_addr, 4);
    return true;
}

const char *SimName(TSimVoiceModule module)
{
    return module == TSimVoiceModule::C4 ? "C4" : "E6";
}

const char *SimName(TSimSearchReply reply)
{
    switch (reply) {
    case TSimSearchReply::Group:
        return "group";
    case TSimSearchReply::Both:
        return "both";
    case TSimSearchReply::Unicast:
        break;
    }
    // Unicast leaves the switch by break, so every path returns a name.
    return "unicast";
}

namespace {

// The length check comes first and fixes the field width; the parsed bytes are discarded.
bool IsHex(const std::string &text, size_t digits)
{
    std::vector<uint8_t> bytes;
    return text.size() == digits && TFrameCodec::ParseHex(text, &bytes);
}

bool ParseShare(const std::string &value, double *share)
{
    if (value == "on") {
        *share = 1;
        return true;
    }
    if (value == "off") {
        *share = 0;
        return true;
    }
    try {
        size_t used = 0;
        const double v = std::stod(value, &used);
        // Comparisons with NaN are false, so the negated range test rejects it, where v < 0 || v >
        // 1 would let it through. The used count refuses trailing text such as "0.5x".
        if (used != value.size() || !(v >= 0 && v <= 1)) // "nan" too
            return false;
        *share = v;
        // std::stod throws on empty, non-numeric or out-of-range text; the handler below turns
        // that into false.
        return true;
    } catch (...) {
        return false;
    }
}

bool ParseInt(const std::string &value, int low, int high, int *out)
{
    try {
        size_t used = 0;
        // Base 0 takes the base from the prefix: "0x10" is 16 and "010" is 8, not ten.
        const long v = std::stol(value, &used, 0);
        if (used != value.size() || v < low || v > high)
            return false;
        *out = static_cast<int>(v);
        return true;
    } catch (...) {
        return false;
    }
}


} // namespace

bool SimParseSwitch(const std::string &value, bool *out)
{
    if (value == "on" || value == "1" || value == "true") {
        *out = true;
        return true;
    }
    if (value == "off" || value == "0" || value == "false") {
        *out = false;
        return true;
    }
    return false;
}

void TSimBoardConfig::Complete()
{
    uint8_t ip[4] = {0, 0, 0, 0};
    SimParseIpv4(address, ip);
    if (mac.empty())
        mac = "024B51" + TFrameCodec::BytesToHex(ip + 1, 3);
    if (gateway.empty())
        gateway = std::to_string(ip[0]) + "." + std::to_string(ip[1]) + "." +
                  std::to_string(ip[2]) + ".1";
}

// Each condition tests key and value together, so a known key with a bad value falls through to
// the same error as an unknown key, with the configuration untouched.
bool TSimBoardConfig::Set(const std::string &key, const std::string &value, std::string *error)
{
    uint8_t ip[4];
    int number = 0;
    std::vector<uint8_t> bytes;
    auto upper = [](std::string text) {
        for (char &c : text)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return text;
    };
    if (key == "type" && IsHex(value, 2)) {
        typeCode = upper(value);
    } else if (key == "edition" && IsHex(value, 2)) {
        editionCode = upper(value);
    } else if (key == "lane" && IsHex(value, 8)) {
        laneCode = upper(value);
    } else if (key == "mac" && IsHex(value, 12)) {
        mac = upper(value);
    } else if (key == "mask" && SimParseIpv4(value, ip)) {
        mask = value;
    } else if (key == "gateway" && SimParseIpv4(value, ip)) {
        gateway = value;
    } else if (key == "port" && ParseInt(value, 1, 65535, &number)) {
        port = static_cast<uint16_t>(number);
    } else if (key == "voice" && (upper(value) == "E6" || upper(value) == "C4")) {
        voiceModule = upper(value) == "C4" ? TSimVoiceModule::C4 : TSimVoiceModule::E6;
    } else if (key == "replyctl" && IsHex(value, 2) && TFrameCodec::ParseHex(value, &bytes)) {
        replyControl = bytes[0];
    } else if (key == "capacity" && ParseInt(value, 0, 1000000, &number)) {
        capacity = number;
    } else if (key == "searchreply" &&
               (value == "unicast" || value == "group" || value == "both")) {
        searchReply = value == "group"  ? TSimSearchReply::Group
                      : value == "both" ? TSimSearchReply::Both
                                        : TSimSearchReply::Unicast;
    } else {
        *error = "bad board setting " + key + "=" + value;
        return false;
    }
    return true;
}

bool TSimFaults::Set(const std::string &name, const std::string &value, std::string *error)
{
    bool ok = false;
    // Ignores the value and also resets countdowns still running, such as dropNext.
    if (name == "clear") {
        *this = TSimFaults{};
        ok = true;
    } else if (name == "drop") {
        ok = ParseShare(value, &dropShare);
    } else if (name == "dropnext") {
        ok = ParseInt(value, 0, 1000000, &dropNext);
    } else if (name == "delay") {
        ok = ParseInt(value, 0, 600000, &delayMs);
    } else if (name == "duplicate") {
        ok = SimParseSwitch(value, &duplicate);
    } else if (name == "corrupt") {
        ok = ParseShare(value, &corruptShare);
    } else if (name == "silent") {
        ok = SimParseSwitch(value, &silent);
    } else if (name == "storefull") {
        ok = SimParseSwitch(value, &storeFull);
    } else if (name == "dropat") {
        const size_t colon = value.find(':');
        // Resets K so that a plain "dropat N" does not inherit the count of an earlier command.
        dropAtCount = 1;
        // "5:3" gives dropAt 5 and dropAtCount 3: LostOnArrival loses the fifth datagram asking
        // for an acknowledgement and adds 2 to dropNext for the rest. Without a colon, substr(0,
        // npos) is the whole value.
        ok = ParseInt(value.substr(0, colon), 0, 1000000, &dropAt) &&
             (colon == std::string::npos ||
              ParseInt(value.substr(colon + 1), 1, 1000000, &dropAtCount));
    }
    if (!ok)
        *error = "bad fault " + name + (value.empty() ? std::string() : " " + value);
    return ok;
}

std::vector<uint8_t> SimDeviceInformation(const TSimBoardConfig &config)
{
    std::vector<uint8_t> p = {0x00, 0x00};
    std::vector<uint8_t> bytes;
    TFrameCodec::ParseHex(config.typeCode, &bytes);
    p.insert(p.end(), bytes.begin(), bytes.end());
    for (const std::string *ip : {&config.address, &config.mask, &config.gateway}) {
        // An address that does not parse still contributes four zero bytes, which keeps later
        // fields at their offsets.
        uint8_t b[4] = {0, 0, 0, 0};
        SimParseIpv4(*ip, b);
        p.insert(p.end(), b, b + 4);
    }
    TFrameCodec::ParseHex(config.mac, &bytes);
    p.insert(p.end(), bytes.begin(), bytes.end());
    // High byte first: port 5000 goes out as 0x13 0x88.
    p.push_back(static_cast<uint8_t>(config.port >> 8));
    p.push_back(static_cast<uint8_t>(config.port & 0xFF));
    TFrameCodec::ParseHex(config.editionCode, &bytes);
    p.insert(p.end(), bytes.begin(), bytes.end());
    TFrameCodec::ParseHex(config.laneCode, &bytes);
    p.insert(p.end(), bytes.begin(), bytes.end());
    return p;
}
