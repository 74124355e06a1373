/*
 * Checks and encodes the values of display operations and turns them into one command frame text
 * each, or three for SetVolumeFrames. Settings mostly go through D2, which puts a sub-command in
 * front of the value; other operations call the frame builder with their own command. Checks and
 * encoding come before the builder call, because each build advances the shared sequence counter
 * and a refused value must not use up a number. Failed checks raise TProtocolError through
 * Require.
 */
#include "protocol/TDisplayCommands.h"

#include "protocol/THexText.h"
#include "protocol/TProtocolError.h"
#include "protocol/TVoiceChangeUtils.h"

namespace {

// Callers pass the finished message, so its text is put together even when the check holds.
void Require(bool ok, const std::string &message)
{
    if (!ok)
        throw TProtocolError(message);
}

// Positions count from 0: with count 2, position 2 fails as "outside 0 to 1".
void RequireIndex(int index, int count, const char *what)
{
    Require(index >= 0 && index < count, std::string(what) + " position " + std::to_string(index) +
                                             " is outside 0 to " + std::to_string(count - 1));
}

// Lines count from 1, unlike list positions; SetLineColour and ShowText add the line number to a
// base code and rely on this range.
void RequireLine(int line, int lines)
{
    Require(line >= 1 && line <= lines,
            "line " + std::to_string(line) + " is outside 1 to " + std::to_string(lines));
}

} // namespace

std::string TDisplayCommands::D2(std::string_view sub, std::string_view value)
{
    return m_builder.BuildCommandFrame("80", "D2", sub, value);
}

std::string TDisplayCommands::ReadDeviceInfo()
{
    return m_builder.BuildCommandFrame("80", "02", "00");
}

std::string TDisplayCommands::SetVolume(int level, TVoiceModule module)
{
    return D2("02", TCommandValues::VolumeByte(level, module));
}

std::string TDisplayCommands::SetLane(int index)
{
    RequireIndex(index, 2, "lane direction");
    // The wire codes start at 01, one above the list position.
    return D2("09", index == 0 ? "01" : "02");
}

std::string TDisplayCommands::SetExpiryReminder(int days)
{
    Require(days >= 0 && days <= 100,
            "reminder days " + std::to_string(days) + " is outside 0 to 100");
    return D2("0A", THexText::Byte(static_cast<std::uint8_t>(days)));
}

std::string TDisplayCommands::SetShowSpaces(int index)
{
    RequireIndex(index, 2, "free-spaces display");
    return D2("0B", THexText::Byte(static_cast<std::uint8_t>(index)));
}

std::string TDisplayCommands::SetLineColour(int line, int colourIndex, TScreenColourType type)
{
    RequireLine(line, 4);
    const std::string colour = TCommandValues::DisplayColourByte(type, colourIndex);
    return D2(THexText::Byte(static_cast<std::uint8_t>(0x0B + line)), colour);
}

std::string TDisplayCommands::SetLineType(int index)
{
    RequireIndex(index, 3, "screen line type");
    return D2("10", THexText::Byte(static_cast<std::uint8_t>(index > 0 ? index : 0)));
}

std::string TDisplayCommands::SetField(int index)
{
    RequireIndex(index, 2, "field");
    return D2("12", THexText::Byte(static_cast<std::uint8_t>(index)));
}

std::string TDisplayCommands::SetScreenColourType(TScreenColourType type)
{
    return D2("25", type == TScreenColourType::Tri ? "01" : "00");
}

std::string TDisplayCommands::SetFillLevel(int intensity)
{
    return D2("2B", TCommandValues::FillLevelByte(intensity));
}

std::string TDisplayCommands::SetFillTime(int onHour, int onMinute, int offHour, int offMinute)
{
    for (int h : {onHour, offHour})
        Require(h >= 0 && h <= 23, "hour " + std::to_string(h) + " is outside 0 to 23");
    for (int m : {onMinute, offMinute})
        Require(m >= 0 && m <= 59, "minute " + std::to_string(m) + " is outside 0 to 59");
    const std::string on = THexText::Byte(static_cast<std::uint8_t>(onHour));
    const std::string off = THexText::Byte(static_cast<std::uint8_t>(offHour));
    return m_builder.BuildCommandFrame("80", "D2", "2C", on + on, off + off);
}

std::string TDisplayCommands::Speak(std::string_view text)
{
    // The text is encoded while the arguments are evaluated, so an exception from TextBytes leaves
    // the counter alone.
    return m_builder.BuildCommandFrame("80", "D3", TCommandValues::TextBytes(text));
}

std::string TDisplayCommands::SetTime(const std::tm &localTime)
{
    return m_builder.BuildCommandFrame("80", "D4", TCommandValues::TimeBytes(localTime));
}

std::string TDisplayCommands::ShowText(int line, TDisplayMode mode, std::string_view text)
{
    RequireLine(line, 4);
    const std::string bytes = TCommandValues::TextBytes(text);
    return m_builder.BuildCommandFrame("80", "D5",
                                       THexText::Byte(static_cast<std::uint8_t>(0x40 + line)),
                                       THexText::Byte(static_cast<std::uint8_t>(mode)), bytes);
}

std::string TDisplayCommands::Idle()
{
    // No payload parts, so the length field is 0000.
    return m_builder.BuildCommandFrame("80", "D6");
}

std::string TDisplayCommands::SetSignalLamp(int index)
{
    RequireIndex(index, 2, "signal lamp");
    return m_builder.BuildCommandFrame("80", "D7",
                                       THexText::Byte(static_cast<std::uint8_t>(index)));
}

std::string TDisplayCommands::PlayPhrases(std::string_view phraseCodes)
{
    // An odd digit count would break the length field, which counts digits / 2: three digits would
    // be declared as one byte.
    Require(phraseCodes.size() % 2 == 0 && THexText::IsHex(phraseCodes),
            "phrase codes are not hex bytes: " + std::string(phraseCodes));
    return m_builder.BuildCommandFrame("80", "DA", THexText::Upper(phraseCodes));
}

std::string TDisplayCommands::PlayVoiceText(std::string_view text)
{
    // The same voice text feeds D3, so a text D3 cannot carry is refused here too.
    TCommandValues::TextBytes(text);
    return PlayPhrases(TVoiceChangeUtils::EncodeVoiceText(text));
}

std::vector<std::string> TDisplayCommands::SetVolumeFrames(int level, TVoiceModule module)
{
    // Must come first: a level refused here ends the call before a sequence number is drawn.
    const std::string volume = TCommandValues::VolumeByte(level, module); // checks the level
    const std::string announcement = VolumeAnnouncement(level);
    std::vector<std::string> frames;
    // Each push_back builds a frame and advances the counter, so the three frames carry
    // consecutive numbers in this order.
    frames.push_back(D2("02", volume));
    frames.push_back(Speak(announcement));
    frames.push_back(PlayVoiceText(announcement));
    return frames;
}

std::string TDisplayCommands::ShowQrCode(int type, std::string_view text)
{
    RequireIndex(type, 2, "QR type");
    const std::string bytes = TCommandValues::TextBytes(text);
    return m_builder.BuildCommandFrame("80", "DB", THexText::Byte(static_cast<std::uint8_t>(type)),
                                       bytes);
}

std::string TDisplayCommands::VolumeAnnouncement(int level)
{
    return "设置音量成功音量," + std::to_string(level);
}
