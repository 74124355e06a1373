/*
 * Checks and encodes the arguments of each board command, then hands the hex parts to the shared
 * m_builder, which returns the frame text. An argument that is refused throws while the parts are
 * still being prepared, so BuildCommandFrame is not reached. IsVolumeReply() looks for the answer
 * to SetVolume() in received text, and VolumeAnnouncement() builds the spoken confirmation through
 * Speak().
 */
#include "protocol/TAdvCommands.h"

#include "protocol/THexText.h"
#include "protocol/TProtocolError.h"

namespace {

void Require(bool ok, const std::string &message)
{
    if (!ok)
        throw TProtocolError(message);
}

} // namespace

std::string TAdvCommands::ReadDeviceInfo()
{
    return m_builder.BuildCommandFrame("80", "02", "00");
}

std::string TAdvCommands::SetVolume(int level)
{
    return m_builder.BuildCommandFrame("80", "D2", "02",
                                       TCommandValues::VolumeByte(level, TVoiceModule::E6));
}

std::string TAdvCommands::SetLineColour(int line, int colourIndex)
{
    Require(line == 1 || line == 2, "line " + std::to_string(line) + " is outside 1 to 2");
    const int count = static_cast<int>(TCommandValues::AdvColourNames().size());
    // The bound follows the size of the name list. The position itself goes out as the byte, so
    // reordering the names would change which byte a name stands for.
    Require(colourIndex >= 0 && colourIndex < count,
            "colour position " + std::to_string(colourIndex) + " is outside 0 to " +
                std::to_string(count - 1));
    return m_builder.BuildCommandFrame("80", "D2", line == 1 ? "0C" : "0D",
                                       THexText::Byte(static_cast<std::uint8_t>(colourIndex)));
}

std::string TAdvCommands::Speak(std::string_view text)
{
    return m_builder.BuildCommandFrame("80", "D3", TCommandValues::TextBytes(text));
}

std::string TAdvCommands::SetTime(const std::tm &localTime)
{
    return m_builder.BuildCommandFrame("80", "D4", TCommandValues::TimeBytes(localTime));
}

std::string TAdvCommands::ShowText(int line, TDisplayMode mode, std::string_view text)
{
    Require(line == 1 || line == 2, "line " + std::to_string(line) + " is outside 1 to 2");
    Require(mode == TDisplayMode::Advert || mode == TDisplayMode::Temporary,
            "advertising boards show texts as advert or temporary only");
    const std::string bytes = TCommandValues::TextBytes(text);
    return m_builder.BuildCommandFrame("80", "D5", line == 1 ? "41" : "42",
                                       THexText::Byte(static_cast<std::uint8_t>(mode)), bytes);
}

std::string TAdvCommands::Idle()
{
    return m_builder.BuildCommandFrame("80", "D6");
}

std::string TAdvCommands::ShowQrText(std::string_view text)
{
    return m_builder.BuildCommandFrame("80", "DB", TCommandValues::TextBytes(text));
}

std::string TAdvCommands::PlayVideo()
{
    return m_builder.BuildCommandFrame("80", "DC");
}

bool TAdvCommands::IsVolumeReply(std::string_view receivedHex)
{
    // Only at whole bytes: "00D2000102" straddling two bytes ("X00D2000102X") is not a reply.
    const std::string_view marker(VolumeReplyMarker);
    for (std::size_t at = receivedHex.find(marker); at != std::string_view::npos;
         at = receivedHex.find(marker, at + 1)) {
        // Two characters make a byte, so an even offset is a byte boundary: in "AA00D2000102" the
        // marker is at 2 and counts. The text must itself start on a byte and use upper-case
        // digits, as the search is exact.
        if (at % 2 == 0)
            return true;
    }
    return false;
}

std::string TAdvCommands::VolumeAnnouncement(std::string_view levelText)
{
    return Speak("设置音量成功,音量" + std::string(levelText));
}
