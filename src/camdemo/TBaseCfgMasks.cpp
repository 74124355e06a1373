#include "camdemo/TBaseCfgMasks.h"

const std::vector<TBaseCfgMasks::TBox> &TBaseCfgMasks::TriggerBoxes()
{
    static const std::vector<TBox> boxes{
        {QStringLiteral("chkStableTrigger"), QStringLiteral("稳定识别触发"), 0x01},
        {QStringLiteral("chkLoopTrigger"), QStringLiteral("虚拟线圈触发"), 0x02},
        {QStringLiteral("chkIO1Trigger"), QStringLiteral("IO输入1触发"), 0x10},
        {QStringLiteral("chkIO2Trigger"), QStringLiteral("IO输入2触发"), 0x20},
        {QStringLiteral("chkIO3Trigger"), QStringLiteral("IO输入3触发"), 0x40},
    };
    return boxes;
}

const std::vector<TBaseCfgMasks::TBox> &TBaseCfgMasks::PlateTypeBoxes()
{
    static const std::vector<TBox> boxes{
        {QStringLiteral("chkBlue"), QStringLiteral("蓝牌"), 0x0002},
        {QStringLiteral("chkYellow"), QStringLiteral("黄牌"), 0x0018},
        {QStringLiteral("chkBlack"), QStringLiteral("黑牌"), 0x0004},
        {QStringLiteral("chkCoach"), QStringLiteral("教练"), 0x2000},
        {QStringLiteral("chkPolice"), QStringLiteral("警牌"), 0x0020},
        {QStringLiteral("chkArmedPolice"), QStringLiteral("武警"), 0x0040},
        {QStringLiteral("chkMilitary"), QStringLiteral("军牌"), 0x0300},
        {QStringLiteral("chkHkMacao"), QStringLiteral("港澳"), 0x4800},
        {QStringLiteral("chkEmbassy"), QStringLiteral("使领馆"), 0x0400},
    };
    return boxes;
}

int TBaseCfgMasks::Compose(const std::vector<TBox> &boxes, const std::vector<bool> &ticked)
{
    int mask = 0;
    for (size_t i = 0; i < boxes.size() && i < ticked.size(); ++i)
        if (ticked[i])
            mask |= boxes[i].bits;
    return mask;
}
