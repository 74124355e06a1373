#pragma once

#include "transport/TDeviceFrame.h"

#include <QByteArray>
#include <QObject>
#include <QString>

// The end point of the transport's forwards: what a window handle is to the system. A window,
// the card download or a command-line tool owns one, connects to its signals and hands it to
// TUDPService (as the owner, for frame forwards) or with a frame it queues (for raw forwards).
//
// Delivery is always queued: the transport posts copies to the thread that owns the service,
// and a receiver that has been deleted by then simply gets nothing. Forwards of one kind
// arrive in the order the transport produced them. A receiver must live on the thread that
// owns the service it is used with.
class TFrameReceiver final : public QObject
{
    Q_OBJECT

public:
    explicit TFrameReceiver(QObject *parent = nullptr);

    // Decimal "handle" written in the transport's log lines.
    quintptr Handle() const { return reinterpret_cast<quintptr>(this); }

signals:
    // Frame forward (copy-data word 0): a new frame from a device, parsed and checked once.
    // Its PeerText() is the "peer--body" text of the log lines.
    void FrameReceived(const TDeviceFrame &frame);
    // Raw forward (copy-data word 1): a whole datagram from a device, as received.
    void RawReceived(const QString &peer, const QByteArray &datagram);
};
