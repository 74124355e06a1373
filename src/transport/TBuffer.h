#pragma once

#include "protocol/TFrameCodec.h"
#include "protocol/TFrameReassembler.h"

#include <QString>

// The reassembler of one peer address: cuts the hex texts of the datagrams that arrive from
// that peer into frame texts (with protocol/TFrameReassembler.h, which ledctl's search shares;
// this class logs what it gives up and refuses).
//
// A frame starts at "AA55" wherever it stands (also between the two digits of a byte), and is
// complete when the sequence, control byte, command code, length field, the payload of the
// length it gives, the checksum and the tail are all present. Frames may be split over any
// number of datagrams and several may share one. Text before a head is noise and skipped. A
// frame whose tail is not "AF", or whose length field is not hexadecimal or would make the frame
// longer than 1024 bytes, is discarded, and the search goes on right after its "AA55", so no
// frame that follows it is lost. A partial frame waits for more data, but not behind a whole
// frame: when a later head in the text kept starts a frame that is complete and checks out
// (tail and checksum), the partial frame is given up (logged as "Partial frame given up: " +
// its text) and reading goes on from that head, so a board that once sent a frame cut short
// is heard again with its next reply. Comparison ignores letter case; frame texts come out
// upper-case.
//
// TakeFrame checks the checksum: a frame with a wrong one is logged as
// "Received Frame with CRC Error : " + frame and not handed out.
//
// Threading: not thread-safe; each reassembler belongs to the receive path of its sender.
class TBuffer final
{
public:
    // Longest frame a device may send, in bytes.
    static constexpr int MaxFrameBytes = static_cast<int>(TFrameReassembler::MaxFrameBytes);

    explicit TBuffer(QString peerAddress = {}) : m_peerAddress(std::move(peerAddress)) {}

    const QString &PeerAddress() const { return m_peerAddress; }

    // Adds the hex text of one datagram and cuts every frame it completes.
    void Process(const QString &chunk);
    bool HasFrames() const { return m_frames.HasFrames(); }
    // Takes the oldest complete frame: its text if it checks out (parsed once; `fields`, when
    // given, gets the parse), empty otherwise (the checksum line logged) or when there is none.
    QString TakeFrame(TFrameFields *fields = nullptr);
    // The oldest complete frame without the checksum test (empty when there is none).
    QString TakeRawFrame();

private:
    QString m_peerAddress;
    TFrameReassembler m_frames;
};
