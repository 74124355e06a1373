/*
 * Carries texts between the protocol layer and Qt: FromRecord copies a decoded record field by
 * field, and the lookups hand their codes to TDeviceNames and bring the answer back as QString. No
 * state is kept here, and the Chinese and English lookups differ only in the trailing true
 * argument.
 */
#include "transport/TDeviceInfo.h"

#include "protocol/TDeviceNames.h"

namespace {

// Decodes as UTF-8, which the Chinese names need; Latin-1 would turn each of their bytes into a
// character of its own.
QString Q(const std::string &text)
{
    return QString::fromStdString(text);
}

// Fit for codes and not for names, because characters outside Latin-1 do not survive the
// conversion.
std::string Latin(const QString &text)
{
    return text.toLatin1().toStdString();
}

} // namespace

TDeviceInfo TDeviceInfo::FromRecord(const TDeviceRecord &record)
{
    TDeviceInfo info;
    info.ipAddress = QString::fromLatin1(record.ipAddress);
    info.subnetMask = QString::fromLatin1(record.subnetMask);
    info.gateway = QString::fromLatin1(record.gateway);
    info.macAddress = QString::fromLatin1(record.macAddress);
    info.port = record.port;
    info.typeName = Q(record.typeName);
    info.editionCode = QString::fromLatin1(record.editionCode);
    info.edition = Q(record.edition);
    info.laneStateCode = QString::fromLatin1(record.laneStateCode);
    info.laneState = Q(record.laneState);
    info.typeCode = QString::fromLatin1(record.typeCode);
    return info;
}

QString TDeviceInfo::TypeNameOf(const QString &typeCode)
{
    return Q(TDeviceNames::TypeName(Latin(typeCode)));
}

QString TDeviceInfo::EditionOf(const QString &typeCode, const QString &editionCode)
{
    // The type code goes along because an edition code has a meaning only within its board type.
    return Q(TDeviceNames::Edition(Latin(typeCode), Latin(editionCode)));
}

QString TDeviceInfo::LaneStateOf(const QString &laneStateCode)
{
    return Q(TDeviceNames::LaneState(Latin(laneStateCode)));
}

QString TDeviceInfo::TypeNameEnOf(const QString &typeCode)
{
    return Q(TDeviceNames::TypeName(Latin(typeCode), true));
}

QString TDeviceInfo::EditionEnOf(const QString &typeCode, const QString &editionCode)
{
    return Q(TDeviceNames::Edition(Latin(typeCode), Latin(editionCode), true));
}

QString TDeviceInfo::LaneStateEnOf(const QString &laneStateCode)
{
    return Q(TDeviceNames::LaneState(Latin(laneStateCode), true));
}
