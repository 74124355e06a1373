#pragma once

#include "protocol/TFrameCodec.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>

// One frame from a device as every receiver gets it: who sent it, the frame parsed and checked
// once by the receive path (frame.Ok() is always true for a delivered frame), and its bytes as
// they came. A plain value: copied into queued signals, so it may cross threads freely.
struct TDeviceFrame final
{
    QString peer;         // device address, dotted decimal
    quint16 peerPort = 0; // device UDP port
    TFrameFields frame;   // parsed and checked (protocol/TFrameCodec.h)
    QByteArray raw;       // the frame's bytes as received

    // Upper-case hex: control + command + length field + payload.
    QString Body() const { return QString::fromStdString(frame.Body()); }
    // peer + "--" + Body(), the text of the transport's log lines ("peer--body").
    QString PeerText() const { return peer + QStringLiteral("--") + Body(); }
    // Command code as two upper-case digits ("52").
    QString Command() const { return QString::fromStdString(frame.command); }
};

Q_DECLARE_METATYPE(TDeviceFrame)
