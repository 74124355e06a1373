#pragma once

#include <QString>
#include <vector>

// The bits behind the base dialog's check boxes: the trigger mask ("输出结果") and the
// plate-type mask ("识别类型"). A box stands for one or two bits; on reading it is ticked when
// any of its bits is set, on writing the value is built afresh from the ticked boxes, so an
// unticked box clears its bits.
class TBaseCfgMasks final
{
public:
    struct TBox
    {
        QString name;    // control name
        QString caption; // caption of the box
        int bits;
    };

    static const std::vector<TBox> &TriggerBoxes();
    static const std::vector<TBox> &PlateTypeBoxes();

    static bool IsTicked(int mask, int bits) { return (mask & bits) != 0; }
    // `ticked[i]` says whether box i of `boxes` is ticked.
    static int Compose(const std::vector<TBox> &boxes, const std::vector<bool> &ticked);
};
