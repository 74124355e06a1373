/*
 * Shows a camera's on-screen date, time and text settings for editing and writes them back,
 * optionally with a new clock setting. The constructor reads the record into m_osd and fills the
 * controls from it. Save works on a copy, so a refused number or text leaves the camera and m_osd
 * as they were and the dialog open. Once the input passes, the record goes out first, then the
 * clock if asked for, and the dialog closes whatever the camera answered.
 */
#include "camdemo/TFormOSDSet.h"

#include "camdemo/TDemoMessage.h"
#include "camdemo/TKqApi.h"
#include "camdemo/TNumberText.h"
#include "camdemo/TPlateText.h"
#include "ui_TFormOSDSet.h"

#include <QDateTime>

TFormOSDSet::TFormOSDSet(int device, QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TFormOSDSet>())
    , m_device(device)
{
    ui->setupUi(this);
    ui->cbbDateFormat->addItems({QStringLiteral("YYYY/MM/DD"), QStringLiteral("MM/DD/YYYY"),
                                 QStringLiteral("DD/MM/YYYY")});
    ui->cbbTimeFormat->addItems({QStringLiteral("12Hrs"), QStringLiteral("24Hrs")});
    // A failed read leaves the record zero-filled: the boxes then show zeros.
    KQ(KqLPRClient_GetOsdParam)(m_device, &m_osd);
    ui->chkDate->setChecked(m_osd.dateShown != 0);
    ui->chkTime->setChecked(m_osd.timeShown != 0);
    ui->chkText->setChecked(m_osd.textShown != 0);
    ui->edtDateX->setText(QString::number(m_osd.dateX));
    ui->edtDateY->setText(QString::number(m_osd.dateY));
    ui->edtTimeX->setText(QString::number(m_osd.timeX));
    ui->edtTimeY->setText(QString::number(m_osd.timeY));
    ui->edtTextX->setText(QString::number(m_osd.textX));
    ui->edtTextY->setText(QString::number(m_osd.textY));
    // The list position is the camera's own value, so the order of the entries matters. A value
    // outside the list, such as 3, shows as position 0, and a later Save writes that 0.
    ui->cbbDateFormat->setCurrentIndex(m_osd.dateFormat >= 0 && m_osd.dateFormat <= 2 ? m_osd.dateFormat : 0);
    ui->cbbTimeFormat->setCurrentIndex(m_osd.timeFormat == 0 || m_osd.timeFormat == 1 ? m_osd.timeFormat : 0);
    ui->edtText->setText(TPlateText::Field(m_osd.text, sizeof m_osd.text));
    // The clock boxes take this computer's time once, as the dialog opens, and do not run on.
    const QDateTime now = QDateTime::currentDateTime();
    ui->dtpDate->setDate(now.date());
    ui->dtpTime->setTime(now.time());

    connect(ui->btnSave, &QPushButton::clicked, this, &TFormOSDSet::Save);
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::close);
}

TFormOSDSet::~TFormOSDSet() = default;

void TFormOSDSet::Save()
{
    KqLPROsdParam osd = m_osd; // the bytes these controls do not show go back as they were read
    struct TNumberBox
    {
        QLineEdit *box;
        int32_t *field;
    };
    // Each box is paired with its field in the local copy, so the loop may stop at a bad number
    // with earlier fields already filled and nothing sent.
    const TNumberBox numbers[] = {{ui->edtDateX, &osd.dateX}, {ui->edtDateY, &osd.dateY},
                                  {ui->edtTimeX, &osd.timeX}, {ui->edtTimeY, &osd.timeY},
                                  {ui->edtTextX, &osd.textX}, {ui->edtTextY, &osd.textY}};
    for (const TNumberBox &number : numbers) {
        const std::optional<int> value = TNumberText::ToInt(number.box->text());
        if (!value) {
            TDemoMessage::Show(this, TNumberText::NotANumberMessage(number.box->text()));
            return;
        }
        *number.field = *value;
    }
    if (!TPlateText::ToField(ui->edtText->text(), osd.text, sizeof osd.text)) {
        TDemoMessage::Show(this, tr("OSD文字不能超过15个字节!"));
        return;
    }
    osd.dateShown = ui->chkDate->isChecked() ? 1 : 0;
    osd.timeShown = ui->chkTime->isChecked() ? 1 : 0;
    osd.textShown = ui->chkText->isChecked() ? 1 : 0;
    osd.dateFormat = ui->cbbDateFormat->currentIndex();
    osd.timeFormat = ui->cbbTimeFormat->currentIndex();

    const bool osdOk = KQ(KqLPRClient_SetOsdParam)(m_device, &osd) == 0;
    // The clock is sent even when the record was refused; the success message then needs both
    // calls to return 0.
    if (ui->chkUpdateTime->isChecked()) {
        const QDate date = ui->dtpDate->date();
        const QTime time = ui->dtpTime->time();
        const KqLPRDateTime clock{date.year(), date.month(), date.day(),
                                  time.hour(), time.minute(), time.second()};
        const bool clockOk = KQ(KqLPRClient_SetDateTime)(m_device, &clock) == 0;
        // The message hangs on the parent because this dialog closes right after it.
        TDemoMessage::Show(parentWidget(), osdOk && clockOk ? tr("修改成功!")
                                                            : tr("修改失败!"));
    } else {
        TDemoMessage::Show(parentWidget(), osdOk ? tr("OSD参数修改成功!")
                                                 : tr("OSD参数修改失败!"));
    }
    close();
}
