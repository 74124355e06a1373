#pragma once

#include "transport/TDeviceInfo.h"

#include <QList>
#include <QString>

// One row of the found-device list as it is exported and reported: what the device said of
// itself and which adapter or address list found it. A plain value.
struct TFoundDevice final
{
    QString ip;
    QString typeCode;  // 2 hex digits for boards; empty for cameras
    QString typeName;  // "显示屏主板", "004相机", ...
    QString editionCode; // 2 hex digits (boards)
    QString edition;
    QString laneStateCode; // 8 hex digits (parking boards)
    QString laneState;
    QString mac;
    int port = 0;
    QString gateway;
    QString mask;
    QString foundBy;   // "eth0" (the adapter whose search found it) or "按地址 10.0.2.1-40"

    static TFoundDevice FromInfo(const TDeviceInfo &info, const QString &foundBy);
    bool IsCamera() const;
    bool IsDisplayBoard() const; // a board that answers command 02 (types 00 to 03)
};
using TFoundDevices = QList<TFoundDevice>;

// The found devices as files: CSV (UTF-8 with BOM, a header line, quoted where needed, cells
// that a spreadsheet would take for a formula prefixed with ') and JSON (an array of objects
// with the keys of `ledctl search --json` plus "foundBy", which `ledctl --from` reads back).
// Pure functions; any thread.
class TDeviceExport final
{
public:
    static QByteArray Csv(const TFoundDevices &devices);
    static QByteArray Json(const TFoundDevices &devices);
    // The text put on the clipboard: the CSV without BOM.
    static QString ClipboardText(const TFoundDevices &devices);
    // Writes `bytes` to `path` through a temporary file, so a half-written file never stays.
    static bool Write(const QString &path, const QByteArray &bytes, QString *error);
    // The adapter (interface name) whose subnet holds the address; empty when none does.
    static QString AdapterFor(const QString &ip);
};
