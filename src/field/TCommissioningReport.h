#pragma once

#include "field/TFoundDevice.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

// A white list download done in this run, as its summary told it.
struct TWhiteListRecord final
{
    QDateTime when;
    QString board;    // the board's (or camera's) address
    QString file;     // the imported file
    QString encoding; // "UTF-8", "GBK", ... (empty for workbooks)
    int rows = 0;
    int downloaded = 0;
    int total = 0;
    QString summary;  // the summary line the window or ledctl showed
};

// What the report says of one board's read-back (command 02).
struct TReadBack final
{
    bool answered = false;
    TDeviceInfo info;
    QString note; // why there is no answer
};

// A camera of the report and, when it was open, its snapshot (JPEG bytes).
struct TCameraShot final
{
    QString ip;
    QByteArray jpeg;
};

// Everything the commissioning report holds.
struct TReportData final
{
    QDateTime made;
    QString site; // free text at the top (the machine's name when empty)
    TFoundDevices devices;
    QHash<QString, TReadBack> readBack; // by IP address
    QList<TWhiteListRecord> downloads;
    QList<TCameraShot> cameras;
};

// The commissioning report as one self-contained HTML file: the devices grouped by the adapter
// or address list that found them, each with a drawn icon of its kind (inline SVG), each
// display board's read-back information, the white list downloads of the run with their
// summaries, and the cameras' snapshots (data: URIs). No script and no outside reference; a
// print style sheet keeps tables whole on paper. Every text from a device or a file is escaped.
// Pure function; any thread.
class TCommissioningReport final
{
public:
    static QByteArray Html(const TReportData &data);
};

// The white list downloads finished in this run of the program, for the report. Any thread.
class TRunJournal final
{
public:
    static void Add(const TWhiteListRecord &record);
    static QList<TWhiteListRecord> Downloads();
    static void Clear();
};
