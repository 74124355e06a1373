#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

// The device addresses an installer types: one IPv4 address ("10.0.2.7"), a range whose last
// part runs on ("10.0.2.1-40") or a range between two addresses ("10.0.2.1-10.0.3.20"), or a
// CIDR block of /22 or smaller ("10.0.0.0/22"; network and broadcast address left out for
// blocks of 4 addresses or more). Every address is one a device can have: not 0.0.0.0, not
// multicast, not 255.255.255.255. At most MaxAddresses addresses per text, so a typing slip
// cannot make a search of millions.
// Plain values; any thread. Errors: nothing, and *error says why.
class TAddressRange final
{
public:
    static constexpr std::size_t MaxAddresses = 1024;
    static constexpr int SmallestPrefix = 22;

    // Addresses in host byte order, ascending.
    static std::optional<std::vector<std::uint32_t>> Parse(const QString &text, QString *error);
    // Several texts separated by commas, blanks or line ends; duplicates removed, order of
    // first appearance kept; at most `limit` addresses in all.
    static std::optional<std::vector<std::uint32_t>> ParseList(const QString &text, QString *error,
                                                               std::size_t limit = 65536);
    static QString Text(std::uint32_t address);
    static std::optional<std::uint32_t> ParseAddress(const QString &text);
    static QStringList Texts(const std::vector<std::uint32_t> &addresses);
};
