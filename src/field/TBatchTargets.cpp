/*
 * Builds the list of target addresses for a batch from typed texts and an optional JSON file.
 * Collect expands the typed texts through TAddressRange first, then reads the file and passes its
 * content to FromJson. Both sources go through one filter for duplicates and size, so typed
 * addresses come first and a device in both appears once.
 */
#include "field/TBatchTargets.h"

#include "field/TAddressRange.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

// The error pointer is written without a check, so it must not be null. MaxTargets is not applied
// here but in Collect.
std::optional<QStringList> TBatchTargets::FromJson(const QByteArray &json, QString *error)
{
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parse);
    if (parse.error != QJsonParseError::NoError) {
        *error = QStringLiteral("not JSON: ") + parse.errorString();
        return std::nullopt;
    }
    QJsonArray devices;
    if (doc.isArray())
        devices = doc.array();
    else if (doc.isObject() && doc.object().value(QStringLiteral("devices")).isArray())
        devices = doc.object().value(QStringLiteral("devices")).toArray();
    else {
        *error = QStringLiteral("neither a list of devices nor an object with \"devices\"");
        return std::nullopt;
    }
    QStringList out;
    for (const QJsonValue &v : devices) {
        // An entry that is no object, or has no text under "ip", yields an empty string here and
        // is refused by ParseAddress.
        const QString ip = v.toObject().value(QStringLiteral("ip")).toString();
        const auto a = TAddressRange::ParseAddress(ip);
        if (!a) {
            *error = QStringLiteral("device %1 has no IPv4 address").arg(out.size() + 1);
            return std::nullopt;
        }
        out << TAddressRange::Text(*a);
    }
    return out;
}

std::optional<QStringList> TBatchTargets::Collect(const QStringList &given,
                                                  const QString &fromFile, QString *error)
{
    QStringList out;
    QSet<QString> seen;
    // Returns false once the list holds more than MaxTargets: the 65536th address is accepted, the
    // 65537th ends the call. A duplicate changes nothing.
    auto add = [&](const QString &ip) {
        if (!seen.contains(ip)) {
            seen.insert(ip);
            out << ip;
        }
        return out.size() <= MaxTargets;
    };
    for (const QString &text : given) {
        // This limit covers one text only; the total over several texts is checked by add.
        const auto addresses = TAddressRange::ParseList(text, error, MaxTargets);
        if (!addresses)
            return std::nullopt;
        for (const std::uint32_t a : *addresses)
            if (!add(TAddressRange::Text(a))) {
                *error = QStringLiteral("more than %1 devices").arg(MaxTargets);
                return std::nullopt;
            }
    }
    if (!fromFile.isEmpty()) {
        QFile file(fromFile);
        if (!file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read \"") + fromFile + QStringLiteral("\": ") +
                     file.errorString();
            return std::nullopt;
        }
        if (file.size() > 16 * 1024 * 1024) {
            *error = QStringLiteral("\"") + fromFile + QStringLiteral("\" is larger than 16 MiB");
            return std::nullopt;
        }
        QString why;
        // The read has its own bound, since a file can grow after its size was checked.
        const auto listed = FromJson(file.read(16 * 1024 * 1024 + 1), &why);
        if (!listed) {
            *error = QStringLiteral("\"") + fromFile + QStringLiteral("\": ") + why;
            return std::nullopt;
        }
        for (const QString &ip : *listed)
            if (!add(ip)) {
                *error = QStringLiteral("more than %1 devices").arg(MaxTargets);
                return std::nullopt;
            }
    }
    // Reached also when the file holds a valid but empty list.
    if (out.isEmpty()) {
        *error = QStringLiteral("no device given (--ip or --from)");
        return std::nullopt;
    }
    return out;
}
