#pragma once

#include "protocol/TCommandValues.h"
#include "protocol/TFrameBuilder.h"

#include <ctime>
#include <string>
#include <string_view>

// The commands the advertising tool sends to advertising boards over the command connection,
// one operation per button, each returning frame text with control byte 80 (the heartbeat
// excepted) and a sequence number from the tool's counter. The tool's file-upload headers and
// picture messages draw their sequence numbers from the same counter (Builder()).
//
// One object per advertising tool, kept for the whole run of the program. Main thread only.
// A value the tool's controls cannot hold, or a text GBK cannot carry, raises TProtocolError
// before anything is built.
class TAdvCommands final
{
public:
    // The fixed heartbeat frame, sent every 2000 ms; it does not use the counter.
    static constexpr const char *HeartbeatFrame = "AA550100FE00008C1BAF";
    // What a board's reply to the volume command contains (control 00, D2, length 1, 02).
    static constexpr const char *VolumeReplyMarker = "00D2000102";

    TFrameBuilder &Builder() { return m_builder; }

    std::string ReadDeviceInfo();     // 02 00
    std::string SetVolume(int level); // D2 02, first volume table
    // D2 0C/0D: line 1 or 2, position in "红,橙,黄,绿,青,蓝,紫" (the byte is the position)
    std::string SetLineColour(int line, int colourIndex);
    std::string Speak(std::string_view text);      // D3
    std::string SetTime(const std::tm &localTime); // D4
    // D5: line 1 or 2 (41, 42), mode Advert (51) or Temporary (52)
    std::string ShowText(int line, TDisplayMode mode, std::string_view text);
    std::string Idle();                            // D6
    std::string ShowQrText(std::string_view text); // DB: text only, no type byte
    std::string PlayVideo();                       // DC

    // True when received hex text holds the board's reply to the volume command at a whole
    // byte (an even offset). For a stream cut into reads, see TAdvReplyWatch.
    static bool IsVolumeReply(std::string_view receivedHex);
    // The D3 frame the tool sends on that reply: "设置音量成功,音量" + the level as the list
    // shows it.
    std::string VolumeAnnouncement(std::string_view levelText);

private:
    TFrameBuilder m_builder;
};
