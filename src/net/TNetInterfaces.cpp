/*
 * Turns the list from getifaddrs into copied records, a filtered choice for multicast and single
 * answers about the machine's own address. Multicast() is a filter over All(), LocalAddress()
 * falls back from FirstLocalAddress() to a host name lookup, and AdapterFor() matches subnets on
 * its own walk. No state is kept between calls, and a list that was obtained is freed before a
 * normal return.
 */
#include "net/TNetInterfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace {

std::string DottedOf(const in_addr &address)
{
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address, text, sizeof(text));
    return text;
}

} // namespace

std::vector<TNetInterface> TNetInterfaces::All()
{
    std::vector<TNetInterface> result;
    ifaddrs *list = nullptr;
    if (::getifaddrs(&list) != 0)
        return result;
    for (ifaddrs *it = list; it; it = it->ifa_next) {
        // An interface without an address is listed with a null ifa_addr, so the pointer is tested
        // before the family is read; the family in turn is what makes the copy to a sockaddr_in
        // below valid.
        if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET)
            continue;
        TNetInterface entry;
        entry.name = it->ifa_name;
        entry.index = ::if_nametoindex(it->ifa_name);
        sockaddr_in sin{};
        std::copy_n(reinterpret_cast<const char *>(it->ifa_addr), sizeof(sin),
                    reinterpret_cast<char *>(&sin));
        entry.address = sin.sin_addr.s_addr;
        entry.addressText = DottedOf(sin.sin_addr);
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
        // A card with two IPv4 addresses is listed twice under one index; only the first is kept,
        // as a second would make TUdpSetup join twice or send the same datagram twice there.
        const bool seen = std::any_of(result.begin(), result.end(), [&](const TNetInterface &e) {
            return e.index == entry.index;
        });
        if (!seen)
            result.push_back(entry);
    }
    return result;
}

std::string TNetInterfaces::FirstLocalAddress()
{
    // Straight from the list: the interface indexes All() asks for cost a socket each.
    std::string address;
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
        address = DottedOf(sin.sin_addr);
        break;
    }
    ::freeifaddrs(list);
    return address;
}

std::string TNetInterfaces::LocalAddress()
{
    // A lookup of the host name alone gives 127.0.1.1 on Debian, so the interfaces come first.
    std::string address = FirstLocalAddress();
    if (!address.empty())
        return address;
    // The last byte is held back from gethostname and stays zero, so the name is terminated even
    // when the system cuts it.
    char host[256] = {};
    if (::gethostname(host, sizeof(host) - 1) == 0) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        addrinfo *found = nullptr;
        if (::getaddrinfo(host, nullptr, &hints, &found) == 0 && found) {
            sockaddr_in sin{};
            std::memcpy(&sin, found->ai_addr, sizeof(sin));
            address = DottedOf(sin.sin_addr);
            ::freeaddrinfo(found);
        }
    }
    return address.empty() ? "127.0.0.1" : address;
}

std::string TNetInterfaces::AdapterFor(std::string_view address)
{
    const std::string text(address.substr(0, INET_ADDRSTRLEN));
    in_addr wanted{};
    if (::inet_pton(AF_INET, text.c_str(), &wanted) != 1)
        return {};
    ifaddrs *list = nullptr;
    if (::getifaddrs(&list) != 0)
        return {};
    std::string name;
    for (const ifaddrs *i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || !i->ifa_netmask || i->ifa_addr->sa_family != AF_INET ||
            !(i->ifa_flags & IFF_UP))
            continue;
        const auto *a = reinterpret_cast<const sockaddr_in *>(i->ifa_addr);
        const auto *m = reinterpret_cast<const sockaddr_in *>(i->ifa_netmask);
        if ((a->sin_addr.s_addr & m->sin_addr.s_addr) == (wanted.s_addr & m->sin_addr.s_addr)) {
            name = i->ifa_name;
            break;
        }
    }
    ::freeifaddrs(list);
    return name;
}
