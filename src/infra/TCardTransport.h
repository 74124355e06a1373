#pragma once

#include <QString>

// What the card download needs of the UDP transport: queue a frame body for a board, and the
// transport utilities' rules for the frame flags and the reply wait. The white list download
// gives it an adapter over its own UDP service, tests give a fake board.
// Send never waits on the network. Every operation may be called from the card download worker
// thread.
class TCardTransport
{
public:
    virtual ~TCardTransport() = default;
    // body: control byte + command code + length + payload, as frame text. mode: a note for the
    // log ("ID卡信息下载开始包", ...); never "new", so the transport numbers the body itself.
    // False when the frame could not be queued (no sender for the address).
    virtual bool Send(const QString &body, const QString &address, const QString &mode) = 0;
    // The control byte of a frame (TUDPUtils::FlagsFor): kind "0" gives "80", "81", "82" for
    // type 0 to 2, kind "1" "90" to "92", anything else nothing.
    virtual QString FlagsFor(const QString &kind, int type) const = 0;
    // Milliseconds to wait for a board's answer to a frame (TUDPUtils::ExchangeWait: the
    // acknowledgement wait times the transmissions, plus 200 ms).
    virtual int ExchangeWait(const QString &command, const QString &firstPayloadByte) const = 0;
};
