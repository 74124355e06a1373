/*
 * Fills the dialog from three device settings when it is built and writes all three back in Save.
 * The check boxes are looked up once by the names in the TBaseCfgMasks tables and kept in table
 * order, so Tick and Compose can match box to bits by index. The draw mode read at the start is
 * kept too, as the base of what Save sends.
 */
#include "camdemo/TFormBaseCfg.h"

#include "camdemo/TBaseCfgMasks.h"
#include "camdemo/TDemoMessage.h"
#include "camdemo/TKqApi.h"
#include "ui_TFormBaseCfg.h"

namespace {

// A name the form does not have gives a null entry, which Tick and Compose would dereference, so
// each name in the tables must exist in the form.
std::vector<QCheckBox *> Boxes(QWidget *form, const std::vector<TBaseCfgMasks::TBox> &boxes)
{
    std::vector<QCheckBox *> found;
    for (const TBaseCfgMasks::TBox &box : boxes)
        found.push_back(form->findChild<QCheckBox *>(box.name));
    return found;
}

void Tick(const std::vector<QCheckBox *> &checks, const std::vector<TBaseCfgMasks::TBox> &boxes,
          int mask)
{
    for (size_t i = 0; i < boxes.size(); ++i)
        checks[i]->setChecked(TBaseCfgMasks::IsTicked(mask, boxes[i].bits));
}

int Compose(const std::vector<QCheckBox *> &checks, const std::vector<TBaseCfgMasks::TBox> &boxes)
{
    std::vector<bool> ticked;
    for (QCheckBox *check : checks)
        ticked.push_back(check->isChecked());
    return TBaseCfgMasks::Compose(boxes, ticked);
}

} // namespace

TFormBaseCfg::TFormBaseCfg(int device, QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TFormBaseCfg>())
    , m_device(device)
{
    ui->setupUi(this);
    // Hidden but still in m_typeBoxes, so its bit 0x0004 is ticked as read and written back
    // unchanged.
    ui->chkBlack->setVisible(false);
    // Must follow setupUi, which creates the children that findChild looks for.
    m_triggerBoxes = Boxes(this, TBaseCfgMasks::TriggerBoxes());
    m_typeBoxes = Boxes(this, TBaseCfgMasks::PlateTypeBoxes());

    // Reads are not checked: a failed one leaves zeros, so the boxes show unticked.
    KQ(KqLPRClient_GetDrawMode)(m_device, &m_mode);
    // Only the value 1 counts as on; another value shows unticked and is saved as 0.
    ui->chkRealResult->setChecked(m_mode.showResult == 1);
    ui->chkLoopArea->setChecked(m_mode.showLoop == 1);
    ui->chkPlatePos->setChecked(m_mode.showPlateRect == 1);
    int32_t trigger = 0;
    int32_t types = 0;
    KQ(KqLPRClient_GetPlateTrigType)(m_device, &trigger);
    KQ(KqLPRClient_GetPlateRecType)(m_device, &types);
    Tick(m_triggerBoxes, TBaseCfgMasks::TriggerBoxes(), trigger);
    // For example, types 0x0012 ticks the boxes for 0x0002 and 0x0018, and saving untouched sends
    // 0x001A. Bits that belong to no box are not sent back.
    Tick(m_typeBoxes, TBaseCfgMasks::PlateTypeBoxes(), types);

    connect(ui->btnOK, &QPushButton::clicked, this, &TFormBaseCfg::Save);
}

TFormBaseCfg::~TFormBaseCfg() = default;

void TFormBaseCfg::Save()
{
    KqLPRDrawMode mode = m_mode; // the bytes after the three flags go back as read
    mode.showResult = ui->chkRealResult->isChecked() ? 1 : 0;
    mode.showLoop = ui->chkLoopArea->isChecked() ? 1 : 0;
    mode.showPlateRect = ui->chkPlatePos->isChecked() ? 1 : 0;
    // The three writes do not depend on each other: after a failure the rest are still sent, and
    // each failure gets its own message.
    const bool modeOk = KQ(KqLPRClient_SetDrawMode)(m_device, &mode) == 0;
    const bool triggerOk = KQ(KqLPRClient_SetPlateTrigType)(
                               m_device, Compose(m_triggerBoxes, TBaseCfgMasks::TriggerBoxes()))
                           == 0;
    const bool typesOk = KQ(KqLPRClient_SetPlateRecType)(
                             m_device, Compose(m_typeBoxes, TBaseCfgMasks::PlateTypeBoxes()))
                         == 0;
    // The messages belong to the parent because this dialog closes right below, whatever the
    // outcome, while they stay open.
    QWidget *owner = parentWidget();
    if (!modeOk)
        TDemoMessage::Show(owner, tr("设置实时显示失败! "));
    if (!triggerOk)
        TDemoMessage::Show(owner, tr("设置输出结果失败!"));
    if (!typesOk)
        TDemoMessage::Show(owner, tr("设置车牌类型失败!"));
    if (modeOk && triggerOk && typesOk)
        TDemoMessage::Show(owner, tr("基本配置设置成功! "));
    close();
}
