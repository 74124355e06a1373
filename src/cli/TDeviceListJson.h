#pragma once

#include "protocol/TDeviceReply.h"

#include <string>
#include <vector>

// The JSON of ledctl search --json without Qt: one array, an object per device with the keys
// `edition`, `editionCode`, `editionEn`, `foundBy`, `gateway`, `ip`, `laneState`,
// `laneStateCode`, `laneStateEn`, `mac`, `mask`, `port`, `typeCode`, `typeName`, `typeNameEn`,
// written byte for byte as the field library's export writes it (TDeviceExport::Json, through
// Qt's JSON document: keys in order, four spaces a level, a line end at the end). Texts are
// UTF-8; a byte that is not part of UTF-8 is written as U+FFFD, as Qt reads it.
struct TDeviceListEntry final
{
    TDeviceRecord device;
    std::string foundBy;
};

std::string DeviceListJson(const std::vector<TDeviceListEntry> &entries);
