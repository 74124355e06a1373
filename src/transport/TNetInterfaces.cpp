/*
 * Reads the system's interface list through getifaddrs and keeps its IPv4 entries. Multicast
 * filters the result of All, while FirstLocalAddress walks the list itself and stops at the first
 * match. Nothing is cached, and a list obtained from the system is freed before the method
 * returns.
 */
#include "transport/TNetInterfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>

std::vector<TNetInterface> TNetInterfaces::All()
{
    std::vector<TNetInterface> result;
    ifaddrs *list = nullptr;
    // On failure there is no list to free, so returning at once leaks nothing.
    if (::getifaddrs(&list) != 0)
        return result;
    for (ifaddrs *it = list; it; it = it->ifa_next) {
        // ifa_addr is null for an interface without an address, so it has to be tested before the
        // family is read.
        if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET)
            continue;
        TNetInterface entry;
        entry.name = QString::fromLocal8Bit(it->ifa_name);
        entry.index = ::if_nametoindex(it->ifa_name);
        sockaddr_in sin{};
        // Copying the bytes into a real sockaddr_in avoids reading the generic sockaddr through a
        // pointer of another type.
        std::copy_n(reinterpret_cast<const char *>(it->ifa_addr), sizeof(sin),
                    reinterpret_cast<char *>(&sin));
        entry.address = sin.sin_addr.s_addr;
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &sin.sin_addr, text, sizeof(text));
        entry.addressText = QString::fromLatin1(text);
        entry.up = (it->ifa_flags & IFF_UP) != 0;
        entry.loopback = (it->ifa_flags & IFF_LOOPBACK) != 0;
        entry.multicast = (it->ifa_flags & IFF_MULTICAST) != 0;
        result.push_back(entry);
    }
    ::freeifaddrs(list);
    return result;
}

std::vector<TNetInterface> TNetInterfaces::Multicast()
{
    std::vector<TNetInterface> result;
    for (const TNetInterface &entry : All()) {
        if (!entry.up || !entry.multicast)
            continue;
        const bool seen = std::any_of(result.begin(), result.end(), [&](const TNetInterface &e) {
            return e.index == entry.index;
        });
        if (!seen)
            result.push_back(entry);
    }
    return result;
}

QString TNetInterfaces::FirstLocalAddress()
{
    // Straight from the list: the interface indexes All() asks for cost a socket each.
    QString address;
    ifaddrs *list = nullptr;
    if (::getifaddrs(&list) != 0)
        return address;
    for (ifaddrs *it = list; it; it = it->ifa_next) {
        if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET || !(it->ifa_flags & IFF_UP) ||
            (it->ifa_flags & IFF_LOOPBACK))
            continue;
        sockaddr_in sin{};
        std::copy_n(reinterpret_cast<const char *>(it->ifa_addr), sizeof(sin),
                    reinterpret_cast<char *>(&sin));
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &sin.sin_addr, text, sizeof(text));
        address = QString::fromLatin1(text);
        // Leaves the loop instead of returning, so that the list is still freed below.
        break;
    }
    ::freeifaddrs(list);
    return address;
}
