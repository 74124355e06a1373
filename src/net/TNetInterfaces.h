#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One IPv4 address of a network interface.
struct TNetInterface final
{
    std::string name;        // "eth0"
    unsigned index = 0;      // interface index
    std::uint32_t address{}; // IPv4 address, network byte order
    std::string addressText; // dotted
    bool up = false;
    bool loopback = false;
    bool multicast = false; // the interface can multicast
};

// The machine's IPv4 interfaces, read afresh at every call (getifaddrs), so an interface that
// comes up later is seen by the next search. Any thread; an error gives an empty list.
class TNetInterfaces final
{
public:
    // Every IPv4 address of every interface, in the order the system lists them.
    static std::vector<TNetInterface> All();
    // Interfaces that are up and can multicast, one entry per interface (its first IPv4
    // address), in the order the system lists them.
    static std::vector<TNetInterface> Multicast();
    // The first IPv4 address of an interface that is up and not loopback; empty if none.
    static std::string FirstLocalAddress();
    // The program's own address, whose frames the receive paths drop: FirstLocalAddress;
    // else the first IPv4 address a lookup of the host name gives; else "127.0.0.1".
    static std::string LocalAddress();
    // The name of the first interface that is up whose subnet holds the address (dotted);
    // empty when none does or the address is not dotted IPv4.
    static std::string AdapterFor(std::string_view address);
};
