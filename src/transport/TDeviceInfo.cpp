#include "transport/TDeviceInfo.h"

#include <QtGlobal>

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

QString NameText(const TName &name, bool english)
{
    return QString::fromUtf8(english ? name.english : name.chinese);
}

QString TypeName(const QString &typeCode, bool english)
{
    const QString code = typeCode.toUpper();
    for (const TName &name : TypeNames) {
        if (code == QLatin1String(name.code))
            return NameText(name, english);
    }
    return {};
}

QString Edition(const QString &typeCode, const QString &editionCode, bool english)
{
    const QString type = typeCode.toUpper();
    const QString code = editionCode.toUpper();
    if (code == QLatin1String(Unlicensed.code) && type >= QLatin1String("00") &&
        type <= QLatin1String("03") && type.size() == 2)
        return NameText(Unlicensed, english);
    for (const TEdition &edition : Editions) {
        if (type == QLatin1String(edition.type) && code == QLatin1String(edition.name.code))
            return NameText(edition.name, english);
    }
    return {};
}

QString LaneText(const QString &code, bool english)
{
    for (const TName &name : LaneTexts) {
        if (code == QLatin1String(name.code))
            return NameText(name, english);
    }
    return {};
}

QString LaneState(const QString &laneStateCode, bool english)
{
    const QString code = laneStateCode.toUpper();
    const QString first = code.mid(2, 2);
    const QString second = code.mid(6, 2);
    if (first == QLatin1String("00") && second == QLatin1String("00"))
        return NameText(Uninitialised, english);
    return LaneText(first, english) + LaneText(second, english);
}

} // namespace

QString TDeviceInfo::TypeNameOf(const QString &typeCode)
{
    return TypeName(typeCode, false);
}

QString TDeviceInfo::EditionOf(const QString &typeCode, const QString &editionCode)
{
    return Edition(typeCode, editionCode, false);
}

QString TDeviceInfo::LaneStateOf(const QString &laneStateCode)
{
    return LaneState(laneStateCode, false);
}

QString TDeviceInfo::TypeNameEnOf(const QString &typeCode)
{
    return TypeName(typeCode, true);
}

QString TDeviceInfo::EditionEnOf(const QString &typeCode, const QString &editionCode)
{
    return Edition(typeCode, editionCode, true);
}

QString TDeviceInfo::LaneStateEnOf(const QString &laneStateCode)
{
    return LaneState(laneStateCode, true);
}
