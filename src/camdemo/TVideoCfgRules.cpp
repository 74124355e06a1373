/*
 * Fills the lists of the video dialog, converts between list positions and camera values, and
 * checks a typed bit rate. Position and value differ for several lists, so the order of their
 * entries is part of the mapping and must change together with the conversion functions.
 * Translated labels are looked up on each call and so follow the language installed at that
 * moment.
 */
#include "camdemo/TVideoCfgRules.h"

#include <QCoreApplication>

#include "camdemo/TNumberText.h"

QStringList TVideoCfgRules::FrameSizes()
{
    return {QStringLiteral("352x288"), QStringLiteral("704x576"), QStringLiteral("1280x720"),
            QStringLiteral("1920x1080")};
}

int TVideoCfgRules::FrameSizeIndexOf(int position)
{
    switch (position) {
    case 0: return 1;
    case 1: return 0;
    case 2: return 2;
    case 3: return 3;
    default: return -1;
    }
}

int TVideoCfgRules::FrameSizePositionOf(int index)
{
    // Searches FrameSizeIndexOf, so the swap of the first two sizes is written in one place: index
    // 0 is found at p = 1. The bound 4 has to match the number of entries in FrameSizes.
    for (int p = 0; p < 4; ++p)
        if (FrameSizeIndexOf(p) == index)
            return p;
    return -1;
}

QStringList TVideoCfgRules::FrameRates()
{
    QStringList rates;
    for (int r = 1; r <= 25; ++r)
        rates << QString::number(r);
    return rates;
}

int TVideoCfgRules::FrameRatePositionOf(int rate)
{
    // The inverse of FrameRateOf: 25 gives position 24, the last entry. A longer list in
    // FrameRates needs the same upper limit here.
    return rate >= 1 && rate <= 25 ? rate - 1 : -1;
}

QStringList TVideoCfgRules::EncodeTypes()
{
    // EncodeTypeOf tests for position 1, so "JPEG" has to stay second.
    return {QStringLiteral("H264"), QStringLiteral("JPEG")};
}

QStringList TVideoCfgRules::RateControls()
{
    return {QCoreApplication::translate("TVideoCfgRules", "定码流"), QCoreApplication::translate("TVideoCfgRules", "变码流")};
}

QStringList TVideoCfgRules::Qualities()
{
    return {QCoreApplication::translate("TVideoCfgRules", "最流畅"), QCoreApplication::translate("TVideoCfgRules", "较流畅"), QCoreApplication::translate("TVideoCfgRules", "流畅"),
            QCoreApplication::translate("TVideoCfgRules", "中等"),   QCoreApplication::translate("TVideoCfgRules", "清晰"),   QCoreApplication::translate("TVideoCfgRules", "较清晰"),
            QCoreApplication::translate("TVideoCfgRules", "最清晰")};
}

TVideoCfgRules::TBitRate TVideoCfgRules::CheckBitRate(const QString &text, int *value)
{
    const std::optional<int> rate = TNumberText::ToInt(text);
    if (!rate)
        return TBitRate::NotNumber;
    // Both limits are accepted: 1 and 4096 pass, 0 and 4097 do not. On either failure *value keeps
    // what it held.
    if (*rate < 1 || *rate > 4096)
        return TBitRate::OutOfRange;
    // A caller that wants just the verdict may pass null.
    if (value)
        *value = *rate;
    return TBitRate::Ok;
}

QStringList TVideoCfgRules::Frequencies()
{
    return {QStringLiteral("MaxOrZero"), QStringLiteral("50Hz"), QStringLiteral("60Hz")};
}

QStringList TVideoCfgRules::Shutters()
{
    return {QCoreApplication::translate("TVideoCfgRules", "0~8ms 停车场推荐"), QStringLiteral("0~4ms "),
            QCoreApplication::translate("TVideoCfgRules", "0~2ms 卡口推荐")};
}

int TVideoCfgRules::ShutterOf(int position)
{
    // Position 1 gives 3, which is DefaultShutter. The 0 for other positions lies outside 2..4, so
    // ShutterPositionOf turns it back into -1.
    return position >= 0 && position <= 2 ? position + 2 : 0;
}

int TVideoCfgRules::ShutterPositionOf(int value)
{
    return value >= 2 && value <= 4 ? value - 2 : -1;
}

QStringList TVideoCfgRules::Flips()
{
    return {QCoreApplication::translate("TVideoCfgRules", "原始图像"), QCoreApplication::translate("TVideoCfgRules", "上下翻转"), QCoreApplication::translate("TVideoCfgRules", "左右翻转"),
            QCoreApplication::translate("TVideoCfgRules", "中心翻转")};
}
