/*
 * Converts between hex text, bytes and frames, and checks frames in both forms. Text goes through
 * ParseFrame, which reads the fields with ReadFields and reports the first check that fails.
 * Binary datagrams go through ScanDatagram, which finds a frame's extent with CutFrame and takes
 * it apart with ReadFrame; TFrame::Build makes the binary form. In both forms the checksum covers
 * control to the end of the payload, not the head or sequence number. Malformed input is reported
 * in the result.
 */
#include "protocol/TFrameCodec.h"

#include "protocol/TCRC.h"
#include "protocol/THexText.h"

#include <algorithm>
#include <cstdint>

namespace {

bool IsBlank(char c)
{
    // Compared directly instead of through isspace, whose answer depends on the locale and which
    // must not be given a negative char.
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

} // namespace

std::string TFrameCodec::RemoveBlanks(std::string_view text)
{
    std::string out(text);
    out.erase(std::remove_if(out.begin(), out.end(), IsBlank), out.end());
    return out;
}

TFrameBytes TFrameCodec::HexToBytes(std::string_view text, std::size_t capacity)
{
    TFrameBytes result;
    if (text.size() % 2 != 0) {
        result.error = TFrameTextError::OddLength;
        result.message = "数据位数异常,总长度：" + std::to_string(text.size()) + " data: ";
        result.message.append(text);
        return result;
    }
    const std::size_t count = text.size() / 2;
    // `capacity` counts bytes, not digits. Testing it before the resize makes an oversized text
    // fail without memory being taken for it.
    if (count > capacity) {
        result.error = TFrameTextError::TooLong;
        result.message = "数据过长,未发送,总长度：" + std::to_string(text.size()) + " 最多 " +
                         std::to_string(capacity * 2) + " 位";
        return result;
    }
    result.bytes.resize(count);
    for (std::size_t k = 0; k < count; ++k) {
        const int hi = THexText::DigitValue(text[2 * k]);
        const int lo = THexText::DigitValue(text[2 * k + 1]);
        if (hi < 0 || lo < 0) {
            // No half-converted bytes are left beside an error. The position counts digits from 1:
            // in "01G2" the bad pair is G2 at position 3.
            result.bytes.clear();
            result.error = TFrameTextError::NotHex;
            result.message = "'";
            result.message.append(text.substr(2 * k, 2));
            result.message +=
                "' is not a valid hex byte (position " + std::to_string(2 * k + 1) + ")";
            return result;
        }
        result.bytes[k] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return result;
}

TFrameBytes TFrameCodec::ToSendBytes(std::string_view frameText)
{
    return HexToBytes(RemoveBlanks(frameText), MaxFrameBytes);
}

std::string TFrameCodec::BytesToHex(std::span<const std::uint8_t> bytes)
{
    return THexText::FromBytes(bytes.data(), bytes.size());
}

std::string TFrameCodec::BytesToHex(const void *bytes, std::size_t count)
{
    return THexText::FromBytes(bytes, count);
}

namespace {

TFrameFields &Fail(TFrameFields &f, TFrameCheck check, std::string why)
{
    f.check = check;
    f.why = std::move(why);
    return f;
}

} // namespace

TFrameFields TFrameCodec::ReadFields(std::string_view text)
{
    TFrameFields f;
    // A start beyond the text gives an empty string, where substr alone would throw; a field cut
    // short gives the digits that are there.
    auto field = [&](std::size_t at, std::size_t count) -> std::string {
        return at < text.size() ? std::string(text.substr(at, count)) : std::string();
    };
    auto value = [](const std::string &digits) -> long long {
        const long long v = THexText::Value(digits);
        return v < 0 ? 0 : v;
    };
    f.sequenceText = field(4, 2);
    f.control = field(6, 2);
    f.command = field(8, 2);
    f.lengthText = field(10, 4);
    f.sequence = static_cast<std::uint8_t>(value(f.sequenceText));
    f.controlByte = static_cast<std::uint8_t>(value(f.control));
    // Without a readable length the payload's end is unknown, so the payload, sub-command and
    // checksum are left at their defaults.
    if (!LengthOk(f))
        return f;
    f.length = static_cast<std::size_t>(THexText::Value(f.lengthText));
    // Digits of the whole frame: 14 up to the length field, 4 for the checksum, 2 for the tail and
    // two per payload byte, so length 1 gives 22.
    f.frameChars = 20 + 2 * f.length;
    f.payload = field(14, 2 * f.length);
    if (f.payload.size() >= 2)
        f.subCommand = f.payload.substr(0, 2);
    if (f.payload.size() == 2 * f.length)
        f.crcReceived = field(14 + 2 * f.length, 4);
    return f;
}

bool TFrameCodec::LengthOk(const TFrameFields &f)
{
    return f.lengthText.size() == 4 && THexText::Value(f.lengthText) >= 0;
}

TFrameFields TFrameCodec::ParseFrame(std::string_view text, bool allowTrailing)
{
    TFrameFields f;
    const std::string_view head = "AA55";
    // A text shorter than the head is Incomplete if AA55 begins with it and BadHead otherwise:
    // "AA5" can still grow into a frame, "AB" cannot. Empty text is Incomplete.
    if (text.size() < head.size()) {
        if (text != head.substr(0, text.size()))
            return Fail(f, TFrameCheck::BadHead, "frame does not begin with AA55");
        return Fail(f, TFrameCheck::Incomplete, "frame ends inside its head");
    }
    if (text.substr(0, 4) != head)
        return Fail(f, TFrameCheck::BadHead, "frame does not begin with AA55");

    // Header: sequence, control, command, length (14 characters with the head).
    if (text.size() < 14) {
        if (!THexText::IsHex(text.substr(4)))
            return Fail(f, TFrameCheck::NotHex, "header is not hex");
        return Fail(f, TFrameCheck::Incomplete,
                    "frame ends inside its header (" + std::to_string(text.size()) + " digits)");
    }
    if (!THexText::IsHex(text.substr(4, 10)))
        return Fail(f = ReadFields(text), TFrameCheck::NotHex,
                    "header is not hex: " + std::string(text.substr(4, 10)));
    f = ReadFields(text);

    const std::size_t payloadChars = 2 * f.length;
    const std::size_t available = text.size() - 14;
    // The 6 digits are checksum and tail: length 0002 needs 4 + 6 = 10 digits after the header.
    // The substr calls below rely on this test to stay inside the text.
    if (available < payloadChars + 6)
        return Fail(f, TFrameCheck::Incomplete,
                    "frame ends early: length field " + f.lengthText + " needs " +
                        std::to_string(f.frameChars) + " digits, got " +
                        std::to_string(text.size()));
    f.crcReceived = text.substr(14 + payloadChars, 4);
    f.tail = text.substr(18 + payloadChars, 2);
    if (!THexText::IsHex(f.payload))
        return Fail(f, TFrameCheck::NotHex, "payload is not hex");
    f.crcComputed = TCRC::CrcOfHex(text.substr(6, 8 + payloadChars));
    if (f.tail != "AF")
        return Fail(f, TFrameCheck::BadTail, "tail is " + f.tail + ", not AF");
    // Compared as text, so digit case counts. The tail is tested first, so a frame wrong in both
    // is reported as BadTail.
    if (f.crcReceived != f.crcComputed)
        return Fail(f, TFrameCheck::BadChecksum,
                    "checksum " + f.crcReceived + " differs from computed " + f.crcComputed);
    if (!allowTrailing && text.size() > f.frameChars)
        return Fail(f, TFrameCheck::TrailingData,
                    std::to_string(text.size() - f.frameChars) + " digits after the tail");
    f.check = TFrameCheck::Ok;
    return f;
}

bool TFrameCodec::ParseHex(std::string_view text, std::vector<std::uint8_t> *bytes)
{
    // No text can hold more than SIZE_MAX / 2 digit pairs, so none is refused as too long. On
    // failure *bytes ends up empty, whatever it held before.
    TFrameBytes result = HexToBytes(RemoveBlanks(text), SIZE_MAX / 2);
    bytes->swap(result.bytes);
    return result.Ok();
}

std::vector<std::uint8_t> TFrame::Build() const
{
    // The length field has 16 bits, so payload bytes beyond 65535 are left out.
    const std::size_t length = std::min<std::size_t>(payload.size(), 0xFFFF);
    std::vector<std::uint8_t> out(TFrameCodec::FrameOverhead + length);
    out[0] = 0xAA;
    out[1] = 0x55;
    out[2] = sequence;
    out[3] = control;
    out[4] = command;
    out[5] = static_cast<std::uint8_t>(length >> 8);
    out[6] = static_cast<std::uint8_t>(length & 0xFF);
    std::copy_n(payload.begin(), length, out.begin() + 7);
    const std::uint16_t crc = TCRC::CrcOfBytes(out.data() + 3, 4 + length);
    out[7 + length] = static_cast<std::uint8_t>(crc >> 8);
    out[8 + length] = static_cast<std::uint8_t>(crc & 0xFF);
    out[9 + length] = 0xAF;
    return out;
}

TFrame TFrame::AckOf() const
{
    // The copied sequence and command tie the acknowledgement to its frame. Its payload stays
    // empty, so Build gives 10 bytes.
    TFrame ack;
    ack.sequence = sequence;
    ack.control = 0x40;
    ack.command = command;
    return ack;
}

TFrameCut TFrameCodec::CutFrame(const std::uint8_t *data, std::size_t count, std::size_t *size)
{
    // The length field ends with the seventh byte. *size is not written on this path, and checking
    // the head is left to the caller.
    if (count < 7)
        return TFrameCut::NeedMore;
    *size = FrameOverhead + ((static_cast<std::size_t>(data[5]) << 8) | data[6]);
    if (count < *size)
        return TFrameCut::NeedMore;
    return data[*size - 1] == 0xAF ? TFrameCut::Whole : TFrameCut::NotFrame;
}

bool TFrameCodec::ReadFrame(const std::uint8_t *data, std::size_t size, TFrame *frame)
{
    // `size` must be what CutFrame gave for a Whole frame; one below FrameOverhead would wrap this
    // subtraction.
    const std::size_t length = size - FrameOverhead;
    frame->sequence = data[2];
    frame->control = data[3];
    frame->command = data[4];
    frame->payload.assign(data + 7, data + 7 + length);
    const auto received = static_cast<std::uint16_t>((data[7 + length] << 8) | data[8 + length]);
    // The fields are filled either way; false says that the checksum differs.
    return received == TCRC::CrcOfBytes(data + 3, 4 + length);
}

TFrameScan TFrameCodec::ScanDatagram(const std::uint8_t *data, std::size_t count)
{
    TFrameScan scan;
    std::size_t i = 0;
    while (i < count) {
        if (i + 1 >= count || data[i] != 0xAA || data[i + 1] != 0x55) {
            ++scan.skippedBytes;
            ++i;
            continue;
        }
        std::size_t total = 0;
        const TFrameCut cut = CutFrame(data + i, count - i, &total);
        // A frame that runs past the datagram ends the scan: everything from its head on counts as
        // skipped.
        if (cut == TFrameCut::NeedMore) {
            scan.truncated = true;
            scan.skippedBytes += count - i;
            break;
        }
        if (cut == TFrameCut::NotFrame) {
            // Steps one byte, not the declared size, so a real head inside the false frame is
            // still found.
            ++scan.skippedBytes;
            ++i;
            continue;
        }
        TFrameScan::TItem item;
        item.raw.assign(data + i, data + i + total);
        // A frame with a wrong checksum is kept and marked, and the scan goes on after it.
        item.crcOk = ReadFrame(data + i, total, &item.frame);
        scan.frames.push_back(std::move(item));
        i += total;
    }
    return scan;
}

const char *TFrameCodec::CheckName(TFrameCheck check)
{
    switch (check) {
    case TFrameCheck::Ok:
        return "ok";
    case TFrameCheck::Incomplete:
        return "incomplete";
    case TFrameCheck::BadHead:
        return "bad head";
    case TFrameCheck::NotHex:
        return "not hex";
    case TFrameCheck::BadTail:
        return "bad tail";
    case TFrameCheck::BadChecksum:
        return "bad checksum";
    case TFrameCheck::TrailingData:
        return "trailing data";
    }
    return "?";
}
