#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Why a frame text could not be turned into bytes for sending.
enum class TFrameTextError {
    None,
    OddLength, // odd number of hex digits
    TooLong,   // more bytes than the send buffer holds (1024)
    NotHex,    // a pair that is not a hexadecimal number
};

// The bytes of a frame text, or why there are none. `message` is the log line for the caller's
// log (the protocol library writes no log itself).
struct TFrameBytes
{
    std::vector<std::uint8_t> bytes;
    TFrameTextError error = TFrameTextError::None;
    std::string message;

    bool Ok() const { return error == TFrameTextError::None; }
};

// The outcome of checking a received frame.
enum class TFrameCheck {
    Ok,
    Incomplete,   // the text ends before the frame does
    BadHead,      // does not begin with "AA55"
    NotHex,       // a header field, the payload or the checksum is not hex
    BadTail,      // the byte after the checksum is not AF
    BadChecksum,  // the received checksum differs from the recomputed one
    TrailingData, // characters after the tail (only when not allowed)
};

// The fields of a received frame text, each as it stands in the frame, plus the outcome of the
// checks. Numeric fields are valid as far as the text could be read.
struct TFrameFields
{
    TFrameCheck check = TFrameCheck::Incomplete;
    std::string why; // empty when check is Ok; otherwise one line saying what is wrong

    std::string sequenceText, control, command, lengthText;
    std::uint8_t sequence = 0;
    std::uint8_t controlByte = 0;
    std::size_t length = 0;     // payload bytes, as the length field says
    std::string payload;        // hex, 2 * length digits
    std::string subCommand;     // the first payload byte ("" when the payload is empty)
    std::string crcReceived;    // four digits as received
    std::string crcComputed;    // CrcOfHex over control + command + length + payload
    std::string tail;           // "AF" in a sound frame
    std::size_t frameChars = 0; // characters of frame text the frame takes (20 + 2 * length)

    bool Ok() const { return check == TFrameCheck::Ok; }
    bool NeedsAck() const { return (controlByte & 0x80u) != 0; } // bit 7
    bool IsAck() const { return (controlByte & 0x40u) != 0; }    // bit 6
    // control + command + length field + payload
    std::string Body() const { return control + command + lengthText + payload; }
};

// One frame as bytes: head AA 55, sequence, control byte, command code, big-endian length,
// payload, checksum (TCRC) over control..payload, tail AF. A plain value type.
struct TFrame final
{
    std::uint8_t sequence = 0;
    std::uint8_t control = 0;
    std::uint8_t command = 0;
    std::vector<std::uint8_t> payload;

    bool NeedsAck() const { return (control & 0x80u) != 0; } // bit 7
    bool IsAck() const { return (control & 0x40u) != 0; }    // bit 6

    // The frame's bytes with a correct checksum (a payload is cut at 65535 bytes, the most the
    // length field can count). Whoever needs a damaged frame damages these bytes afterwards.
    std::vector<std::uint8_t> Build() const;
    // The acknowledgement of this frame: control 40, same command and sequence, no payload.
    TFrame AckOf() const;
};

// What the bytes at a frame head hold (TFrameCodec::CutFrame).
enum class TFrameCut {
    NeedMore, // the header or the frame the length field announces runs past the bytes
    NotFrame, // the byte where the tail belongs is not AF
    Whole,    // a whole frame (its checksum is not checked yet)
};

// One datagram cut into frames (TFrameCodec::ScanDatagram). Bytes before a head and between
// frames are skipped; a frame with a wrong tail is skipped from its head on, so the search goes
// on with the byte after it; a frame with a wrong checksum is kept and marked; a frame cut short
// by the end of the datagram ends the scan.
struct TFrameScan final
{
    struct TItem
    {
        TFrame frame;
        std::vector<std::uint8_t> raw; // the frame's bytes as received
        bool crcOk = true;
    };
    std::vector<TItem> frames;
    std::size_t skippedBytes = 0; // noise, broken tails, a frame cut short
    bool truncated = false;       // a head whose frame runs past the datagram's end
};

// Conversions between frame text and bytes, and the checks of received frames, as text and as
// bytes. Pure functions; any thread; errors are returned, never thrown.
class TFrameCodec final
{
public:
    // Capacity of the send buffer of the tool windows; frame texts are at most 2048 digits.
    static constexpr std::size_t MaxFrameBytes = 1024;

    // The text with every blank (space, tab, line break) removed.
    static std::string RemoveBlanks(std::string_view text);

    // The bytes the text denotes (digits of either case). Fails for an odd length with the log
    // line "数据位数异常,总长度：<length> data: <text>", for more than `capacity` bytes, and
    // for a pair that is not hex.
    static TFrameBytes HexToBytes(std::string_view text, std::size_t capacity = MaxFrameBytes);

    // What a window does before it sends a frame text: blanks removed, then HexToBytes with the
    // 1024-byte capacity. An over-long text is refused as a whole: nothing is to be sent.
    static TFrameBytes ToSendBytes(std::string_view frameText);

    // Two upper-case hex digits per byte.
    static std::string BytesToHex(std::span<const std::uint8_t> bytes);
    static std::string BytesToHex(const void *bytes, std::size_t count);

    // Checks a received frame text (upper-case digits, as the receive path makes them) that
    // starts with the head: head, header fields, payload by the length field, checksum, tail
    // "AF", checksum recomputed and compared as text. With allowTrailing, text after the
    // frame's tail is ignored (frameChars tells where the frame ends); otherwise it is an error.
    static TFrameFields ParseFrame(std::string_view frameText, bool allowTrailing = false);

    // The fields of a frame text that starts with the head, read as far as the text goes and
    // without any check: sequence, control and command texts, the length field, the payload
    // (up to the length the field gives, or what is there), the received checksum. Numbers
    // that are not hex read as 0; `length` is valid only when the length field is four hex
    // digits (LengthOk). ParseFrame reads with it, then checks.
    static TFrameFields ReadFields(std::string_view frameText);
    // True when the fields' length field is four hex digits.
    static bool LengthOk(const TFrameFields &fields);

    // The bytes a hex text denotes, any length, blanks ignored; false (and `bytes` empty) for
    // an odd number of digits or a non-hex character.
    static bool ParseHex(std::string_view text, std::vector<std::uint8_t> *bytes);

    // Frames as bytes. Bytes a frame takes besides its payload (head, header, checksum, tail).
    static constexpr std::size_t FrameOverhead = 10;
    // The bytes from a frame head (data[0], data[1] are AA 55) on: whether they hold the whole
    // frame its length field announces; `size` gets that frame's length in bytes when known.
    static TFrameCut CutFrame(const std::uint8_t *data, std::size_t count, std::size_t *size);
    // The fields of a whole frame of `size` bytes (as CutFrame found it); true when its
    // checksum is right.
    static bool ReadFrame(const std::uint8_t *data, std::size_t size, TFrame *frame);
    // One datagram cut into frames (see TFrameScan).
    static TFrameScan ScanDatagram(const std::uint8_t *data, std::size_t count);

    // "Ok", "incomplete", "bad head", ... for messages.
    static const char *CheckName(TFrameCheck check);
};
