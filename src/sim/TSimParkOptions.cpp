/*
 * Turns the argument list of parksim into a filled TSimParkOptions and holds its usage text. Parse
 * reads the arguments once from left to right, handing board specs to ParseBoard and camera specs
 * to TSimCameraConfig, and keeps the --boards and --first values until the loop ends. Only then
 * does it generate the numbered boards, add the default one and look for clashes, so these steps
 * see the complete list. Throughout, a board and its starting faults are appended together, so the
 * same index fits both vectors. The first bad argument ends parsing with false and a reason.
 */
#include "sim/TSimParkOptions.h"

#include <arpa/inet.h>
#include <charconv>
#include <random>
#include <sstream>

namespace {

// Empty text gives no parts, and a separator at the very end adds no empty part. An empty part in
// the middle is kept: "a,,b" gives "a", "" and "b".
std::vector<std::string> Split(const std::string &text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        parts.push_back(part);
    return parts;
}

// Takes only the full dotted form. The result is in host byte order so that callers can add to the
// address or shift out its top bits; on failure the output is left untouched.
bool ParseIpv4(const std::string &text, uint32_t *hostOrder)
{
    in_addr addr{};
    if (inet_pton(AF_INET, text.c_str(), &addr) != 1)
        return false;
    *hostOrder = ntohl(addr.s_addr);
    return true;
}

// A decimal number, the whole text, within [low, high].
bool ParseWhole(const std::string &text, long long low, long long high, long long *out)
{
    long long v = 0;
    const char *end = text.data() + text.size();
    // from_chars skips no blanks and takes no plus sign, and ptr shows where it stopped. So "12x"
    // fails because ptr is not at the end, and a number too large for long long fails through ec.
    const auto [ptr, ec] = std::from_chars(text.data(), end, v);
    if (text.empty() || ec != std::errc() || ptr != end || v < low || v > high)
        return false;
    *out = v;
    return true;
}

// The inverse of ParseIpv4: takes host byte order and gives dotted text.
std::string Ipv4Text(uint32_t hostOrder)
{
    in_addr addr{};
    addr.s_addr = htonl(hostOrder);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &addr, text, sizeof(text));
    return text;
}

// "ADDR[,key=value...]": a board, its settings and its starting faults.
bool ParseBoard(const std::string &spec, TSimBoardConfig *config, TSimFaults *faults,
                std::string *error, TSimAdFaults *adFaults = nullptr)
{
    // The address comes first and is required; each later part is one setting, so a value can't
    // contain a comma.
    const std::vector<std::string> parts = Split(spec, ',');
    uint32_t ip = 0;
    if (parts.empty() || !ParseIpv4(parts[0], &ip)) {
        *error = "bad board address in \"" + spec + "\"";
        return false;
    }
    config->address = parts[0];
    for (size_t i = 1; i < parts.size(); ++i) {
        // Only the first equals sign splits, so further ones stay in the value.
        const size_t eq = parts[i].find('=');
        if (eq == std::string::npos) {
            *error = "expected key=value in \"" + parts[i] + "\"";
            return false;
        }
        const std::string key = parts[i].substr(0, eq);
        const std::string value = parts[i].substr(eq + 1);
        std::string why;
        // The key is offered to the board settings, then to the general faults, then to the
        // advertising faults, and the first to accept it ends the search. Without adFaults, as for
        // --board, the last group is not tried.
        if (!config->Set(key, value, &why) && !faults->Set(key, value, &why) &&
            !(adFaults && adFaults->Set(key, value, &why))) {
            *error = why;
            return false;
        }
    }
    return true;
}

} // namespace

const char *TSimParkOptions::Usage()
{
    return "usage: parksim [options]\n"
           "  --board ADDR[,key=value...]  a display board on ADDR (repeatable); keys: type,\n"
           "                               edition, lane, mac, mask, gateway, port, voice,\n"
           "                               replyctl, capacity, searchreply, and the faults\n"
           "                               drop, dropnext, delay, duplicate, corrupt, silent,\n"
           "                               storefull, dropat\n"
           "  --adboard ADDR[,key=value...] an advertising board on ADDR (repeatable): type 04\n"
           "                               in the search, TCP ports 5000 (commands) and 12021\n"
           "                               (uploads); keys as --board's, and the faults\n"
           "                               refusecmd, refusefile, stall, cutfile, late,\n"
           "                               stopfile, resetfile, floodfile\n"
           "  --store DIR                  where advertising boards keep uploads and pictures\n"
           "                               (DIR/ADDR; default: parksim-store beside the state\n"
           "                               file, else in the temporary folder)\n"
           "  --boards N --first ADDR      N boards on ADDR, ADDR+1, ...\n"
           "  --kqcam ADDR[:PORT][,key=value...]  a \"004相机\" plate camera (port 80); keys:\n"
           "                               user, password, userpassword, encipher=on|off,\n"
           "                               every=MS (plates on a schedule), plate, colour, fps,\n"
           "                               model, firmware, mac\n"
           "  --qorcam IFACE,ADDR[,key=value...]  a \"005相机\" plate camera (port 8117), found by\n"
           "                               the raw Ethernet search on IFACE; same keys\n"
           "  --state FILE                 rewrite FILE as JSON after every change\n"
           "  --group ADDR                 search group (default 224.211.6.29)\n"
           "  --no-group                   do not listen for the multicast search\n"
           "  --no-stdin                   take no control commands from stdin\n"
           "  --exit-with-parent           end (as on SIGTERM) when the starting process ends\n"
           "  --seed N                     seed of the random faults (default 1)\n"
           "  --verbose                    also print a tx line per datagram sent\n"
           "Default (no board, no camera): one board on 127.0.0.2. Control commands on stdin: type \"help\".\n";
}

// Appends to the vectors in options without clearing them, so it expects a fresh object. After
// false, or when help is set, options may be only partly filled.
bool TSimParkOptions::Parse(const std::vector<std::string> &args, TSimParkOptions *options,
                            bool *help, std::string *error)
{
    *help = false;
    // Zero means --boards was not given, since the option itself refuses 0. A repeated --boards or
    // --first replaces the earlier value.
    int count = 0;
    std::string first;
    // Moves the loop's own index on, so the value isn't then read as an option. Whatever follows
    // is taken, even if it starts with dashes.
    auto value = [&](size_t &i, std::string *out) {
        if (i + 1 >= args.size()) {
            *error = "missing value after " + args[i];
            return false;
        }
        *out = args[++i];
        return true;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        std::string v;
        if (arg == "--help" || arg == "-h") {
            *help = true;
            return true;
        } else if (arg == "--board") {
            if (!value(i, &v))
                return false;
            TSimBoardConfig config;
            TSimFaults faults;
            if (!ParseBoard(v, &config, &faults, error))
                return false;
            options->boards.push_back(config);
            options->faults.push_back(faults);
        } else if (arg == "--adboard") {
            if (!value(i, &v))
                return false;
            TSimBoardConfig config;
            // Set before the spec is parsed, so the spec's keys are applied on top of this
            // default.
            config.typeCode = "04";
            TSimFaults faults;
            TAdBoard ad;
            if (!ParseBoard(v, &config, &faults, error, &ad.faults))
                return false;
            // Must be read before the push_back below: with two boards already listed, the new one
            // gets index 2. Later boards are only appended, so the index stays right.
            ad.board = options->boards.size();
            options->boards.push_back(config);
            options->faults.push_back(faults);
            options->adBoards.push_back(ad);
        } else if (arg == "--store") {
            if (!value(i, &options->storeFolder))
                return false;
        } else if (arg == "--boards") {
            if (!value(i, &v))
                return false;
            long long n = 0;
            if (!ParseWhole(v, 1, 1000, &n)) {
                *error = "--boards takes 1 to 1000";
                return false;
            }
            count = static_cast<int>(n);
        } else if (arg == "--first") {
            if (!value(i, &first))
                return false;
        } else if (arg == "--kqcam" || arg == "--qorcam") {
            if (!value(i, &v))
                return false;
            TSimCameraConfig camera;
            if (!TSimCameraConfig::Parse(arg == "--kqcam" ? "kq" : "qor", v, &camera, error))
                return false;
            options->cameras.push_back(camera);
        } else if (arg == "--state") {
            if (!value(i, &options->stateFile))
                return false;
        } else if (arg == "--group") {
            uint32_t ip = 0;
            if (!value(i, &v))
                return false;
            if (!ParseIpv4(v, &ip) || (ip >> 28) != 0xE) {
                *error = "--group needs a multicast address";
                return false;
            }
            options->group = v;
        } else if (arg == "--no-group") {
            options->joinGroup = false;
        } else if (arg == "--exit-with-parent") {
            options->exitWithParent = true;
        } else if (arg == "--no-stdin") {
            options->readStdin = false;
        } else if (arg == "--verbose") {
            options->verbose = true;
        } else if (arg == "--seed") {
            if (!value(i, &v))
                return false;
            long long n = 0;
            // The upper bound makes the cast to uint32_t below lossless.
            if (!ParseWhole(v, 0, UINT32_MAX, &n)) {
                *error = "--seed takes 0 to 4294967295";
                return false;
            }
            options->seed = static_cast<uint32_t>(n);
        } else {
            *error = "unknown argument " + arg;
            return false;
        }
    }
    // Done after the loop so that --boards and --first may come in either order. Either one is
    // enough: --first alone makes one board, --boards alone counts up from 127.0.0.2.
    if (count > 0 || !first.empty()) {
        uint32_t ip = 0;
        if (first.empty())
            first = "127.0.0.2";
        if (!ParseIpv4(first, &ip)) {
            *error = "bad --first address";
            return false;
        }
        for (int n = 0; n < std::max(count, 1); ++n) {
            TSimBoardConfig config;
            config.address = Ipv4Text(ip + static_cast<uint32_t>(n));
            options->boards.push_back(config);
            options->faults.emplace_back();
        }
    }
    // A run with only cameras gets no default board.
    if (options->boards.empty() && options->cameras.empty()) {
        TSimBoardConfig config;
        config.address = "127.0.0.2";
        options->boards.push_back(config);
        options->faults.emplace_back();
    }
    for (size_t a = 0; a < options->boards.size(); ++a) {
        for (size_t b = a + 1; b < options->boards.size(); ++b) {
            if (options->boards[a].address == options->boards[b].address &&
                options->boards[a].port == options->boards[b].port) {
                *error = "two boards on " + options->boards[a].address;
                return false;
            }
        }
    }
    return true;
}
