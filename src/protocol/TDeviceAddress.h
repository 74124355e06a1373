#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// What a device search accepts as a device's address and port. A device that answers a search
// names its own IPv4 address and port; an answer is only listed when that address is one a
// device can have (unicast: not 0.0.0.0/8, not loopback 127.0.0.0/8, not multicast
// 224.0.0.0/4, not 240.0.0.0/4 with the broadcast 255.255.255.255) and the port is 1-65535.
// Everything else is dropped with a log line that shows the answer's text through Printable.
//
// A loopback address is a device address only in an answer that came from this machine (from
// a loopback address or one of its own addresses): a device simulated here (parksim). The
// kernel takes no datagram from a network that claims to come from this machine, so a device
// on a network that names a loopback address is still dropped.
namespace TDeviceAddress {

// The address in host byte order (a.b.c.d is a << 24 | b << 16 | c << 8 | d).
bool IsUnicast(uint32_t address);
bool IsUnicast(uint8_t a, uint8_t b, uint8_t c, uint8_t d);
bool IsLoopback(uint32_t address);
bool IsPort(int64_t port);
// True for a loopback address or an IPv4 address of one of this machine's interfaces.
bool IsThisMachine(uint32_t address);
// IsUnicast, or a loopback address named in an answer from `from` (host byte order) when that
// is this machine (IsThisMachine); nothing when the sender is not known (the raw Ethernet
// search).
bool IsDeviceAddress(uint32_t address, std::optional<uint32_t> from);

// Strict dotted decimal: four parts of 1 to 3 digits, each at most 255, no leading zeros,
// nothing before or after. The address in host byte order, or nothing.
std::optional<uint32_t> ParseDotted(std::string_view text);
// ParseDotted and IsUnicast.
bool IsUnicastText(std::string_view text);

std::string Dotted(uint32_t address);

// Text that came from a device, safe for a log line or a terminal: printable ASCII kept,
// every other byte (control characters, escape, bytes above 0x7E) as \xHH, a backslash as
// "\\", cut after `limit` bytes of the original (then "..."). Empty text gives "(empty)".
std::string Printable(std::string_view text, std::size_t limit = 64);

} // namespace TDeviceAddress
