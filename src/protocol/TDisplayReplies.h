#pragma once

#include "protocol/TFrameCodec.h"

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

// The replies of display controllers that the program interprets beyond logging them.
// Pure functions, any thread.
class TDisplayReplies final
{
public:
    // Command of the frame a controller sends when it has read a QR code.
    static constexpr const char *QrCodeCommand = "52";

    // The text of a received QR code (command 52): the payload's GBK bytes as UTF-8, trimmed
    // of blanks and control characters at both ends; bytes that are not GBK become U+FFFD.
    // Nothing for a frame with another command or one that failed its checks.
    static std::optional<std::string> QrCodeText(const TFrameFields &frame);

    // The display tool's log line for it: "yyyy-mm-dd hh:mm:ss:zzz : 接收二维码--> " + text.
    static std::string QrCodeLogLine(const std::tm &localTime, int milliseconds,
                                     std::string_view text);
};
