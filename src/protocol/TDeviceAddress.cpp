/*
 * Decides which IPv4 addresses and ports can belong to a device, and converts addresses to and
 * from dotted text. The range tests need only the top byte of the address; IsThisMachine also
 * reads the system's interface list. IsDeviceAddress combines these tests, and Printable prepares
 * foreign text for display.
 */
#include "protocol/TDeviceAddress.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

namespace TDeviceAddress {

bool IsUnicast(uint32_t address)
{
    const uint32_t first = address >> 24;
    return first != 0 && first != 127 && first < 224;
}

bool IsUnicast(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    return IsUnicast(static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(b) << 16 |
                     static_cast<uint32_t>(c) << 8 | d);
}

bool IsLoopback(uint32_t address)
{
    return address >> 24 == 127;
}

bool IsThisMachine(uint32_t address)
{
    if (IsLoopback(address))
        return true;
    ifaddrs *list = nullptr;
    // If the interfaces cannot be listed, only loopback addresses count as this machine.
    if (::getifaddrs(&list) != 0)
        return false;
    bool own = false;
    for (const ifaddrs *a = list; a && !own; a = a->ifa_next) {
        // An interface may have no address, so the pointer is tested before the family. The system
        // stores the address in network byte order, hence ntohl.
        if (a->ifa_addr && a->ifa_addr->sa_family == AF_INET)
            own = ntohl(reinterpret_cast<const sockaddr_in *>(a->ifa_addr)->sin_addr.s_addr) == address;
    }
    ::freeifaddrs(list);
    return own;
}

bool IsDeviceAddress(uint32_t address, std::optional<uint32_t> from)
{
    // The order of the tests means the interface list is read only for a loopback address with a
    // known sender.
    return IsUnicast(address) || (IsLoopback(address) && from && IsThisMachine(*from));
}

bool IsPort(int64_t port)
{
    // The 64-bit parameter lets an oversized number fail here instead of wrapping: 65537 does not
    // turn into 1.
    return port >= 1 && port <= 65535;
}

std::optional<uint32_t> ParseDotted(std::string_view text)
{
    uint32_t address = 0;
    std::size_t at = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (at >= text.size() || text[at] != '.')
                return std::nullopt;
            ++at;
        }
        const std::size_t from = at;
        unsigned value = 0;
        // Reads up to four digits, so that a fourth is seen and refused below while value stays
        // far from overflow.
        while (at < text.size() && at - from < 4 && text[at] >= '0' && text[at] <= '9')
            value = value * 10 + static_cast<unsigned>(text[at++] - '0');
        const std::size_t digits = at - from;
        // A lone "0" is accepted, "01" is not.
        if (digits == 0 || digits > 3 || value > 255 || (digits > 1 && text[from] == '0'))
            return std::nullopt;
        address = address << 8 | value;
    }
    if (at != text.size())
        return std::nullopt;
    return address;
}

bool IsUnicastText(std::string_view text)
{
    const std::optional<uint32_t> address = ParseDotted(text);
    return address && IsUnicast(*address);
}

std::string Dotted(uint32_t address)
{
    // The shift binds tighter than the mask, so each term is one byte of the address.
    return std::to_string(address >> 24) + '.' + std::to_string(address >> 16 & 0xFF) + '.' +
           std::to_string(address >> 8 & 0xFF) + '.' + std::to_string(address & 0xFF);
}

std::string Printable(std::string_view text, std::size_t limit)
{
    if (text.empty())
        return "(empty)";
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // The limit counts input bytes; an escaped byte takes four characters, so the result can be
    // longer.
    for (std::size_t i = 0; i < text.size() && i < limit; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // Doubling the backslash keeps a typed "\x1B" distinct from the escape written for the
        // byte 1B.
        if (byte == '\\') {
            out += "\\\\";
        } else if (byte >= 0x20 && byte <= 0x7E) {
            out += static_cast<char>(byte);
        } else {
            out += "\\x";
            out += digits[byte >> 4];
            out += digits[byte & 0xF];
        }
    }
    if (text.size() > limit)
        out += "...";
    return out;
}

} // namespace TDeviceAddress
