#include "protocol/TDeviceNames.h"

#include "protocol/THexText.h"

// The protocol library is plain C++: the mark for the windows' translation (read by lupdate)
// is only a mark here.
#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(context, text) text
#endif

namespace {

// Every text of a device-information reply, Chinese (as the list shows it, marked for the
// windows' translation under the context "TDeviceInfo") and English (for ledctl's JSON).
struct TName final
{
    const char *code;
    const char *chinese;
    const char *english;
};

constexpr TName TypeNames[] = {
    {"00", QT_TRANSLATE_NOOP("TDeviceInfo", "停车场主板"), "parking board"},
    {"01", QT_TRANSLATE_NOOP("TDeviceInfo", "门禁主板"), "access control board"},
    {"02", QT_TRANSLATE_NOOP("TDeviceInfo", "注册机主板"), "registration board"},
    {"03", QT_TRANSLATE_NOOP("TDeviceInfo", "显示屏主板"), "display board"},
    {"04", QT_TRANSLATE_NOOP("TDeviceInfo", "广告机主板"), "advertising board"},
    {"05", QT_TRANSLATE_NOOP("TDeviceInfo", "机器人"), "robot"},
};

// Edition texts by type code and edition code ("FF" of types 00 to 03 apart).
constexpr TName Unlicensed{"FF", QT_TRANSLATE_NOOP("TDeviceInfo", "未授权版"), "unlicensed edition"};
struct TEdition final
{
    const char *type;
    TName name;
};
constexpr TEdition Editions[] = {
    {"00", {"01", QT_TRANSLATE_NOOP("TDeviceInfo", "专业版"), "professional edition"}},
    {"00", {"02", QT_TRANSLATE_NOOP("TDeviceInfo", "简易IC版"), "basic IC edition"}},
    {"00", {"04", QT_TRANSLATE_NOOP("TDeviceInfo", "简易IC与ID版"), "basic IC and ID edition"}},
    {"00", {"08", QT_TRANSLATE_NOOP("TDeviceInfo", "注册机"), "registration unit"}},
    {"01", {"01", QT_TRANSLATE_NOOP("TDeviceInfo", "专业版"), "professional edition"}},
    {"02", {"08", QT_TRANSLATE_NOOP("TDeviceInfo", "已授权版"), "licensed edition"}},
    {"03", {"01", QT_TRANSLATE_NOOP("TDeviceInfo", "已授权版-两行屏"), "licensed edition, two-line screen"}},
    {"03", {"02", QT_TRANSLATE_NOOP("TDeviceInfo", "已授权版-四行屏"), "licensed edition, four-line screen"}},
    {"03", {"03", QT_TRANSLATE_NOOP("TDeviceInfo", "已授权版-竖屏"), "licensed edition, vertical screen"}},
};

constexpr TName LaneTexts[] = {
    {"01", QT_TRANSLATE_NOOP("TDeviceInfo", "-入口"), "-entrance"},
    {"02", QT_TRANSLATE_NOOP("TDeviceInfo", "-出口"), "-exit"},
    {"0F", QT_TRANSLATE_NOOP("TDeviceInfo", "-测试状态"), "-test mode"},
};
constexpr TName Uninitialised{"", QT_TRANSLATE_NOOP("TDeviceInfo", "未初始化"), "not initialised"};

std::string NameText(const TName &name, bool english)
{
    return english ? name.english : name.chinese;
}

// The board types whose edition byte may say "unlicensed".
bool IsBoardType(std::string_view type)
{
    return type.size() == 2 && type[0] == '0' && type[1] >= '0' && type[1] <= '3';
}

std::string LaneText(std::string_view code, bool english)
{
    for (const TName &name : LaneTexts) {
        if (code == name.code)
            return NameText(name, english);
    }
    return {};
}

// Up to `count` characters from `at` (fewer, or none, past the end).
std::string_view Part(std::string_view text, std::size_t at, std::size_t count)
{
    return at < text.size() ? text.substr(at, count) : std::string_view();
}

} // namespace

std::string TDeviceNames::TypeName(std::string_view typeCode, bool english)
{
    const std::string code = THexText::Upper(typeCode);
    for (const TName &name : TypeNames) {
        if (code == name.code)
            return NameText(name, english);
    }
    return {};
}

std::string TDeviceNames::Edition(std::string_view typeCode, std::string_view editionCode,
                                  bool english)
{
    const std::string type = THexText::Upper(typeCode);
    const std::string code = THexText::Upper(editionCode);
    if (code == Unlicensed.code && IsBoardType(type))
        return NameText(Unlicensed, english);
    for (const TEdition &edition : Editions) {
        if (type == edition.type && code == edition.name.code)
            return NameText(edition.name, english);
    }
    return {};
}

std::string TDeviceNames::LaneState(std::string_view laneStateCode, bool english)
{
    const std::string code = THexText::Upper(laneStateCode);
    const std::string_view first = Part(code, 2, 2);
    const std::string_view second = Part(code, 6, 2);
    if (first == "00" && second == "00")
        return NameText(Uninitialised, english);
    return LaneText(first, english) + LaneText(second, english);
}
