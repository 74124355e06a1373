#pragma once

#include <QString>

#include <cstdint>
#include <vector>

// One IPv4 address of a network interface.
struct TNetInterface final
{
    QString name;            // "eth0"
    unsigned index = 0;      // interface index
    std::uint32_t address{}; // IPv4 address, network byte order
    QString addressText;     // dotted
    bool up = false;
    bool loopback = false;
    bool multicast = false;  // the interface can multicast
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
    static QString FirstLocalAddress();
};
