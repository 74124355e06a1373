/*
 * Ties the check boxes of the base dialog to mask bits through two fixed tables, and builds a mask
 * from the ticked ones. Each table is made on its first call and then returned by reference, so
 * its captions keep the language in force at that moment. Boxes and ticks are paired by index
 * alone, so callers must keep the order of the table.
 */
#include "camdemo/TBaseCfgMasks.h"

#include <QCoreApplication>

const std::vector<TBaseCfgMasks::TBox> &TBaseCfgMasks::TriggerBoxes()
{
    static const std::vector<TBox> boxes{
        {QStringLiteral("chkStableTrigger"), QCoreApplication::translate("TBaseCfgMasks", "稳定识别触发"), 0x01},
        {QStringLiteral("chkLoopTrigger"), QCoreApplication::translate("TBaseCfgMasks", "虚拟线圈触发"), 0x02},
        {QStringLiteral("chkIO1Trigger"), QCoreApplication::translate("TBaseCfgMasks", "IO输入1触发"), 0x10},
        {QStringLiteral("chkIO2Trigger"), QCoreApplication::translate("TBaseCfgMasks", "IO输入2触发"), 0x20},
        {QStringLiteral("chkIO3Trigger"), QCoreApplication::translate("TBaseCfgMasks", "IO输入3触发"), 0x40},
    };
    return boxes;
}

const std::vector<TBaseCfgMasks::TBox> &TBaseCfgMasks::PlateTypeBoxes()
{
    // Some boxes carry two bits: 0x0018 is 0x0008 | 0x0010, so a mask holding just 0x0008 ticks
    // that box, and composing it again sets both bits.
    static const std::vector<TBox> boxes{
        {QStringLiteral("chkBlue"), QCoreApplication::translate("TBaseCfgMasks", "蓝牌"), 0x0002},
        {QStringLiteral("chkYellow"), QCoreApplication::translate("TBaseCfgMasks", "黄牌"), 0x0018},
        {QStringLiteral("chkBlack"), QCoreApplication::translate("TBaseCfgMasks", "黑牌"), 0x0004},
        {QStringLiteral("chkCoach"), QCoreApplication::translate("TBaseCfgMasks", "教练"), 0x2000},
        {QStringLiteral("chkPolice"), QCoreApplication::translate("TBaseCfgMasks", "警牌"), 0x0020},
        {QStringLiteral("chkArmedPolice"), QCoreApplication::translate("TBaseCfgMasks", "武警"), 0x0040},
        {QStringLiteral("chkMilitary"), QCoreApplication::translate("TBaseCfgMasks", "军牌"), 0x0300},
        {QStringLiteral("chkHkMacao"), QCoreApplication::translate("TBaseCfgMasks", "港澳"), 0x4800},
        {QStringLiteral("chkEmbassy"), QCoreApplication::translate("TBaseCfgMasks", "使领馆"), 0x0400},
    };
    return boxes;
}

int TBaseCfgMasks::Compose(const std::vector<TBox> &boxes, const std::vector<bool> &ticked)
{
    int mask = 0;
    // Stops at the shorter list, so boxes without a tick entry count as unticked. With the trigger
    // boxes, {true, false, true} gives 0x01 | 0x10 = 0x11.
    for (size_t i = 0; i < boxes.size() && i < ticked.size(); ++i)
        if (ticked[i])
            mask |= boxes[i].bits;
    return mask;
}
