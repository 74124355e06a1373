#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

// The reassembler of one peer: cuts the hex texts of the datagrams that arrive from that peer
// into frame texts (what the UDP transport's receive path and ledctl's search both read with).
//
// A frame starts at "AA55" wherever it stands (also between the two digits of a byte), and is
// complete when the sequence, control byte, command code, length field, the payload of the
// length it gives, the checksum and the tail are all present. Frames may be split over any
// number of datagrams and several may share one. Text before a head is noise and skipped. A
// frame whose tail is not "AF", or whose length field is not hexadecimal or would make the frame
// longer than 1024 bytes, is discarded, and the search goes on right after its "AA55", so no
// frame that follows it is lost. A partial frame waits for more data, but not behind a whole
// frame: when a later head in the text kept starts a frame that is complete and checks out
// (tail and checksum), the partial frame is given up (its text goes to TakeGivenUp) and
// reading goes on from that head. Comparison ignores letter case; frame texts come out
// upper-case. The text kept between datagrams is at most one frame's (2048 digits) plus the
// last datagram's.
//
// The checksum of a cut frame is not checked here (the caller parses each frame once).
// Threading: not thread-safe; one per peer, owned by its receive path.
class TFrameReassembler final
{
public:
    // Longest frame a device may send, in bytes.
    static constexpr std::size_t MaxFrameBytes = 1024;

    // Adds the hex text of one datagram and cuts every frame it completes.
    void Process(std::string_view chunk);
    bool HasFrames() const { return !m_frames.empty(); }
    // The oldest complete frame (its tail checked, not its checksum); empty when there is none.
    std::string TakeFrame();
    // The partial frames given up since the last call, oldest first.
    std::vector<std::string> TakeGivenUp();

private:
    void Scan();
    // True when a whole frame that checks out starts at `at` of the kept text.
    bool CheckedFrameAt(std::size_t at) const;

    std::string m_pending;
    std::deque<std::string> m_frames;
    std::vector<std::string> m_givenUp;
};
