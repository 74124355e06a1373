#pragma once

#include <QString>

// What the card download needs of the UDP transport: queue a frame body for a board. The
// white list download gives it an adapter over its own UDP service, tests give a fake board.
// Send never waits on the network. It may be called from the card download worker thread.
class TCardTransport
{
public:
    virtual ~TCardTransport() = default;
    // body: control byte + command code + length + payload, as frame text. mode: a note for the
    // log ("ID卡信息下载开始包", ...); never "new", so the transport numbers the body itself.
    // False when the frame could not be queued (no sender for the address).
    virtual bool Send(const QString &body, const QString &address, const QString &mode) = 0;
};
