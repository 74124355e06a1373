/*
 * Reads the text out of a controller's QR code frame and formats a log line for such a text.
 * QrCodeText checks the frame, turns the payload digits into bytes, trims them and only then
 * converts GBK to UTF-8.
 */
#include "protocol/TDisplayReplies.h"

#include "protocol/TGbk.h"

#include <cstdio>

std::optional<std::string> TDisplayReplies::QrCodeText(const TFrameFields &frame)
{
    if (!frame.Ok() || frame.command != QrCodeCommand)
        return std::nullopt;
    const auto bytes = TFrameCodec::HexToBytes(frame.payload, frame.payload.size());
    if (!bytes.Ok())
        return std::nullopt;
    std::string_view raw(reinterpret_cast<const char *>(bytes.bytes.data()), bytes.bytes.size());
    // The cast matters: GBK bytes from 80 up can be negative as char and would count as blanks.
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    // Trimming byte by byte cannot split a character, as GBK second bytes start at 40.
    while (!raw.empty() && blank(raw.front()))
        raw.remove_prefix(1);
    while (!raw.empty() && blank(raw.back()))
        raw.remove_suffix(1);
    return TGbk::GbkToUtf8Lossy(raw);
}

std::string TDisplayReplies::QrCodeLogLine(const std::tm &t, int milliseconds,
                                           std::string_view text)
{
    char stamp[96];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d:%03d", t.tm_year + 1900,
                  t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, milliseconds % 1000);
    std::string line = stamp;
    line += " : 接收二维码--> ";
    line.append(text);
    return line;
}
