#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

// Voice module type of a display controller (list "E6", "C4" beside the volume level).
enum class TVoiceModule {
    E6,
    C4,
};

// Screen colour type, in the order of the tool's list "多彩屏", "三色屏" (its index is sent).
enum class TScreenColourType {
    Full = 0, // "多彩屏"
    Tri = 1,  // "三色屏"
};

// Display mode of a line text (command D5).
enum class TDisplayMode {
    Fixed = 0x25,     // "固定显示"
    Temporary = 0x52, // "临时显示"
    Advert = 0x51,    // "广告词设置" / "广告词"
};

// The parameter encodings shared by the commands of the display tool and the advertising tool:
// volume tables, colour lists and bytes, fill-lamp level, clock bytes and text bytes. Results
// are frame text (two upper-case hex digits per byte). Pure functions, any thread. A value
// outside what the tools offer raises TProtocolError.
class TCommandValues final
{
public:
    // Volume byte for a level 0 to 9: first table (E6, and always on advertising boards)
    // 00 03 06 09 0C 10 14 18 1C 20; second table (C4) 00 to 09.
    static std::string VolumeByte(int level, TVoiceModule module);

    // The colour list the display tool shows for a screen colour type (UTF-8):
    // tri-colour "红,绿,黄"; full-colour "红,绿,黄,橙,青,蓝,紫,白".
    static const std::vector<std::string> &DisplayColourNames(TScreenColourType type);
    // The colour byte of the entry at `index` of that list (tri-colour: the index itself;
    // full-colour: 3-3-2 colours 07 38 3F 0F F8 C0 C7 FF).
    static std::string DisplayColourByte(TScreenColourType type, int index);
    // The advertising tool's colour list "红,橙,黄,绿,青,蓝,紫"; the byte is the index.
    static const std::vector<std::string> &AdvColourNames();
    // Position of `name` in a list, or -1.
    static int IndexOf(const std::vector<std::string> &list, std::string_view name);

    // Fill-lamp level byte: 100 minus the intensity, intensities above 50 counted as 50
    // (0 gives 64, 50 gives 32). A negative intensity is refused.
    static std::string FillLevelByte(int intensity);

    // The seven clock bytes: second, minute, hour, day, month, weekday (0 Sunday), year % 100.
    // Uses tm_sec, tm_min, tm_hour, tm_mday, tm_mon, tm_wday and tm_year as std::tm holds them.
    static std::string TimeBytes(const std::tm &localTime);

    // The GBK bytes of a UTF-8 text, as frame text, exactly as typed (no trimming). Raises
    // TProtocolError for a character GBK lacks or bytes that are not UTF-8.
    static std::string TextBytes(std::string_view utf8);

    // Two hex digits of a value 0 to 255 (checked).
    static std::string Byte(int value, const char *what);
};
