#include "transport/TDeviceInfo.h"

namespace {

QString LaneText(const QString &code)
{
    if (code == QLatin1String("01"))
        return QStringLiteral("-入口");
    if (code == QLatin1String("02"))
        return QStringLiteral("-出口");
    if (code == QLatin1String("0F"))
        return QStringLiteral("-测试状态");
    return {};
}

} // namespace

QString TDeviceInfo::TypeNameOf(const QString &typeCode)
{
    const QString code = typeCode.toUpper();
    if (code == QLatin1String("00"))
        return QStringLiteral("停车场主板");
    if (code == QLatin1String("01"))
        return QStringLiteral("门禁主板");
    if (code == QLatin1String("02"))
        return QStringLiteral("注册机主板");
    if (code == QLatin1String("03"))
        return QStringLiteral("显示屏主板");
    if (code == QLatin1String("04"))
        return QStringLiteral("广告机主板");
    if (code == QLatin1String("05"))
        return QStringLiteral("机器人");
    return {};
}

QString TDeviceInfo::EditionOf(const QString &typeCode, const QString &editionCode)
{
    const QString type = typeCode.toUpper();
    const QString code = editionCode.toUpper();
    if (code == QLatin1String("FF") && type >= QLatin1String("00") && type <= QLatin1String("03") &&
        type.size() == 2)
        return QStringLiteral("未授权版");
    if (type == QLatin1String("00")) {
        if (code == QLatin1String("01"))
            return QStringLiteral("专业版");
        if (code == QLatin1String("02"))
            return QStringLiteral("简易IC版");
        if (code == QLatin1String("04"))
            return QStringLiteral("简易IC与ID版");
        if (code == QLatin1String("08"))
            return QStringLiteral("注册机");
    } else if (type == QLatin1String("01")) {
        if (code == QLatin1String("01"))
            return QStringLiteral("专业版");
    } else if (type == QLatin1String("02")) {
        if (code == QLatin1String("08"))
            return QStringLiteral("已授权版");
    } else if (type == QLatin1String("03")) {
        if (code == QLatin1String("01"))
            return QStringLiteral("已授权版-两行屏");
        if (code == QLatin1String("02"))
            return QStringLiteral("已授权版-四行屏");
        if (code == QLatin1String("03"))
            return QStringLiteral("已授权版-竖屏");
    }
    return {};
}

QString TDeviceInfo::LaneStateOf(const QString &laneStateCode)
{
    const QString code = laneStateCode.toUpper();
    const QString first = code.mid(2, 2);
    const QString second = code.mid(6, 2);
    if (first == QLatin1String("00") && second == QLatin1String("00"))
        return QStringLiteral("未初始化");
    return LaneText(first) + LaneText(second);
}
