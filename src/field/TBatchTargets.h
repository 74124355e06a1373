#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The devices a batch command acts on: addresses, ranges and CIDR blocks (TAddressRange), and
// the devices listed in a JSON file written by `ledctl search --json` or `ledctl report`
// (an array of objects with "ip", or an object whose "devices" is such an array). Duplicates
// removed, order kept; at most MaxTargets; a file of at most 16 MiB.
// Pure functions; any thread. Errors: nothing, and *error says why.
class TBatchTargets final
{
public:
    static constexpr int MaxTargets = 65536;

    static std::optional<QStringList> Collect(const QStringList &given, const QString &fromFile,
                                              QString *error);
    static std::optional<QStringList> FromJson(const QByteArray &json, QString *error);
};
