#pragma once

#include "protocol/TDeviceReply.h"

#include <QString>

// One decoded device-information reply of the device search: who answered, where and what it
// is. A plain value record; texts as the search list shows them. The QString form of the
// protocol's TDeviceRecord (protocol/TDeviceReply.h), which decodes the replies; the names come
// from protocol/TDeviceNames.h.
struct TDeviceInfo final
{
    QString ipAddress;     // dotted decimal
    QString subnetMask;    // dotted decimal
    QString gateway;       // dotted decimal
    QString macAddress;    // 12 upper-case hex digits, no separators
    int port = 0;          // the device's UDP port; 0 when the reply does not carry it
    QString typeName;      // from the type code; empty for an unknown code
    QString editionCode;   // 2 hex digits (board types 00 to 03)
    QString edition;       // from the edition code; empty when unknown
    QString laneStateCode; // 8 hex digits (parking boards, type 00)
    QString laneState;     // from the lane state code
    QString typeCode;      // 2 hex digits

    // The record's fields as QString.
    static TDeviceInfo FromRecord(const TDeviceRecord &record);

    // "停车场主板", "门禁主板", "注册机主板", "显示屏主板", "广告机主板", "机器人" for 00 to 05;
    // empty otherwise.
    static QString TypeNameOf(const QString &typeCode);
    // The edition text of a board type's edition code; empty when there is none.
    static QString EditionOf(const QString &typeCode, const QString &editionCode);
    // The lane state text of a 4-byte code: the second and fourth bytes as "-入口", "-出口",
    // "-测试状态" or nothing, joined; "未初始化" when both are 00.
    static QString LaneStateOf(const QString &laneStateCode);

    // The same three texts in English, for ledctl's JSON ("display board", "licensed edition,
    // two-line screen", "-entrance-exit", "not initialised"); empty where the Chinese is. The
    // windows translate the Chinese texts instead (context "TDeviceInfo"), to the same words.
    static QString TypeNameEnOf(const QString &typeCode);
    static QString EditionEnOf(const QString &typeCode, const QString &editionCode);
    static QString LaneStateEnOf(const QString &laneStateCode);
};
