#pragma once

#include "protocol/TCommandValues.h"
#include "protocol/TFrameBuilder.h"

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

// The commands the display tool sends to LED display and voice controllers, one operation per
// button. Each takes the values the tool's controls hold (list positions, levels, line numbers
// 1 to 4, UTF-8 texts, a local time) and returns the frame text (control byte 80), drawing its
// sequence number from the tool's counter.
//
// One object per display tool; its counter lives as long as the object (the tool keeps it for
// the whole run of the program). Main thread only. A value the tool's controls cannot hold, or
// a text GBK cannot carry, raises TProtocolError before anything is built (the counter is then
// unchanged).
class TDisplayCommands final
{
public:
    // The counter, for hand-made frames and for tests.
    TFrameBuilder &Builder() { return m_builder; }

    std::string ReadDeviceInfo();                          // 02 00
    std::string SetVolume(int level, TVoiceModule module); // D2 02 volume
    std::string SetLane(int index);          // D2 09: list "入口" (01), "出口" (02)
    std::string SetExpiryReminder(int days); // D2 0A: days 0 to 100
    std::string SetShowSpaces(int index);    // D2 0B: list "不显示" (00), "显示" (01)
    std::string SetLineColour(int line, int colourIndex, TScreenColourType type); // D2 0C-0F
    std::string SetLineType(int index); // D2 10: "两行屏", "四行屏", "竖屏"
    std::string SetField(int index);    // D2 12: "内场" (00), "外场" (01)
    std::string SetScreenColourType(TScreenColourType type); // D2 25
    std::string SetFillLevel(int intensity);                 // D2 2B: 0 to 50
    // D2 2C. The controller gets the hour of each time twice (switch-on hour, switch-on hour,
    // switch-off hour, switch-off hour), as the tool has always sent it; minutes are checked
    // but not sent.
    std::string SetFillTime(int onHour, int onMinute, int offHour, int offMinute);
    std::string Speak(std::string_view text);                                 // D3: text-to-speech
    std::string SetTime(const std::tm &localTime);                            // D4
    std::string ShowText(int line, TDisplayMode mode, std::string_view text); // D5
    std::string Idle();                                                       // D6
    std::string SetSignalLamp(int index);                  // D7: "绿灯" (00), "红灯" (01)
    std::string PlayPhrases(std::string_view phraseCodes); // DA: codes as frame text
    // DA with the phrase codes of a voice text (TVoiceChangeUtils); the payload is empty when
    // nothing in the text is a phrase, and the frame is still built. A text GBK cannot carry
    // is refused, as for D3.
    std::string PlayVoiceText(std::string_view text);
    // "设置音量": D2 02 with the volume byte, D3 speaking VolumeAnnouncement(level), and DA
    // with the phrase codes of that announcement (09 and the level's digit).
    std::vector<std::string> SetVolumeFrames(int level, TVoiceModule module);
    std::string ShowQrCode(int type, std::string_view text); // DB: type 0 or 1 ("00", "01")

    // The text spoken after a volume change: "设置音量成功音量," + level in decimal.
    static std::string VolumeAnnouncement(int level);

private:
    std::string D2(std::string_view sub, std::string_view value);

    TFrameBuilder m_builder;
};
