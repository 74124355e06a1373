/*
 * Edits a camera's main stream encoding and its picture source, which follow two different rules.
 * The encoding controls only change the dialog until SaveMainStream checks the bit rate and sends
 * the values one after another, stopping at the first refusal. The picture controls write to the
 * camera as soon as they change. The constructor therefore fills the lists, reads the camera and
 * only then connects the signals. RestoreDefaults covers the picture source alone and holds the
 * signals back while it sets the controls.
 */
#include "camdemo/TFormVideoCfg.h"

#include "camdemo/TDemoMessage.h"
#include "camdemo/TKqApi.h"
#include "camdemo/TNumberText.h"
#include "camdemo/TVideoCfgRules.h"
#include "ui_TFormVideoCfg.h"

#include <QSignalBlocker>

TFormVideoCfg::TFormVideoCfg(int device, QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TFormVideoCfg>())
    , m_device(device)
{
    ui->setupUi(this);
    ui->cbbFrameSize->addItems(TVideoCfgRules::FrameSizes());
    ui->cbbFrameRate->addItems(TVideoCfgRules::FrameRates());
    ui->cbbEncodeType->addItems(TVideoCfgRules::EncodeTypes());
    ui->cbbRateControl->addItems(TVideoCfgRules::RateControls());
    ui->cbbQuality->addItems(TVideoCfgRules::Qualities());
    ui->cbbFrequency->addItems(TVideoCfgRules::Frequencies());
    ui->cbbShutter->addItems(TVideoCfgRules::Shutters());
    ui->cbbFlip->addItems(TVideoCfgRules::Flips());
    // Both reads must come before the connections below; otherwise showing the camera's values
    // would send them straight back to it.
    ReadMainStream();
    ReadSource();

    connect(ui->cbbEncodeType, &QComboBox::currentIndexChanged, this, &TFormVideoCfg::EncodeChanged);
    connect(ui->cbbRateControl, &QComboBox::currentIndexChanged, this,
            &TFormVideoCfg::RateControlChanged);
    connect(ui->btnOK, &QPushButton::clicked, this, &TFormVideoCfg::SaveMainStream);
    // The four sliders share one slot because the camera takes their values together.
    for (QSlider *slider : {ui->trkBrightness, ui->trkContrast, ui->trkSaturation, ui->trkDefinition})
        connect(slider, &QSlider::valueChanged, this, &TFormVideoCfg::SendPicture);
    connect(ui->cbbFrequency, &QComboBox::currentIndexChanged, this,
            [this](int position) { KQ(KqLPRClient_SetFrequency)(m_device, position); });
    connect(ui->cbbShutter, &QComboBox::currentIndexChanged, this, [this](int position) {
        // The shutter list position is not the camera's value, so it is translated here and back
        // in ReadSource. Frequency and flip send the position as it is.
        KQ(KqLPRClient_SetShutter)(m_device, TVideoCfgRules::ShutterOf(position));
    });
    connect(ui->cbbFlip, &QComboBox::currentIndexChanged, this,
            [this](int position) { KQ(KqLPRClient_SetFlip)(m_device, position); });
    connect(ui->btnDefault, &QPushButton::clicked, this, &TFormVideoCfg::RestoreDefaults);
}

TFormVideoCfg::~TFormVideoCfg() = default;

void TFormVideoCfg::ReadMainStream()
{
    int32_t value = 0;
    // value is reused for several reads and is looked at only after a call that returned 0, so a
    // failed read leaves its list as it was.
    if (KQ(KqLPRClient_GetVideoFrameSizeIndex)(m_device, &value) == 0)
        ui->cbbFrameSize->setCurrentIndex(TVideoCfgRules::FrameSizePositionOf(value));
    if (KQ(KqLPRClient_GetVideoFrameRate)(m_device, &value) == 0)
        ui->cbbFrameRate->setCurrentIndex(TVideoCfgRules::FrameRatePositionOf(value));
    if (KQ(KqLPRClient_GetVideoEncodeType)(m_device, &value) == 0)
        ui->cbbEncodeType->setCurrentIndex(TVideoCfgRules::EncodePositionOf(value));
    // Stays -1 when the read fails, which matches no mode and leaves the bit rate box disabled
    // further down.
    int32_t rateControl = -1;
    if (KQ(KqLPRClient_GetVideoCompressMode)(m_device, &rateControl) == 0)
        ui->cbbRateControl->setCurrentIndex(rateControl == 0 || rateControl == 1 ? rateControl : -1);
    // A value with no entry in the list becomes -1, which shows no selection instead of a wrong
    // one.
    if (KQ(KqLPRClient_GetVideoVBR)(m_device, &value) == 0)
        ui->cbbQuality->setCurrentIndex(value >= 0 && value < ui->cbbQuality->count() ? value : -1);
    int32_t bitRate = 0;
    int32_t maxBitRate = 0;
    // The result is not tested: a read that writes nothing leaves 0 in the box. The maximum is
    // fetched because the call returns both, but it is not shown.
    KQ(KqLPRClient_GetVideoCBR)(m_device, &bitRate, &maxBitRate);
    ui->edtBitRate->setText(QString::number(bitRate));
    ui->edtBitRate->setEnabled(rateControl == 0);
    // Only the first encoding in the list leaves the rate control open to change; EncodeChanged
    // applies the same test later.
    ui->cbbRateControl->setEnabled(ui->cbbEncodeType->currentIndex() == 0);
}

void TFormVideoCfg::ReadSource()
{
    int32_t brightness = 0, contrast = 0, saturation = 0, definition = 0;
    if (KQ(KqLPRClient_GetVideoPara)(m_device, &brightness, &contrast, &saturation, &definition)
        == 0) {
        const int values[] = {brightness, contrast, saturation, definition};
        QSlider *sliders[] = {ui->trkBrightness, ui->trkContrast, ui->trkSaturation,
                              ui->trkDefinition};
        for (int i = 0; i < 4; ++i)
            sliders[i]->setValue(values[i]);
    }
    int32_t value = 0;
    // The list position equals the camera's value, from 0 to 2. A 3, for instance, leaves nothing
    // selected.
    if (KQ(KqLPRClient_GetFrequency)(m_device, &value) == 0)
        ui->cbbFrequency->setCurrentIndex(value >= 0 && value <= 2 ? value : -1);
    if (KQ(KqLPRClient_GetShutter)(m_device, &value) == 0)
        ui->cbbShutter->setCurrentIndex(TVideoCfgRules::ShutterPositionOf(value));
    if (KQ(KqLPRClient_GetFlip)(m_device, &value) == 0)
        ui->cbbFlip->setCurrentIndex(value >= 0 && value <= 3 ? value : -1);
}

void TFormVideoCfg::EncodeChanged()
{
    ui->cbbRateControl->setEnabled(ui->cbbEncodeType->currentIndex() == 0);
}

void TFormVideoCfg::RateControlChanged()
{
    // The bit rate can be edited only with the first rate control entry chosen and that list
    // itself enabled.
    ui->edtBitRate->setEnabled(ui->cbbRateControl->isEnabled()
                               && ui->cbbRateControl->currentIndex() == 0);
}

void TFormVideoCfg::SaveMainStream()
{
    // The bit rate is checked before anything is sent, so a refused rate changes nothing.
    int bitRate = 0;
    switch (TVideoCfgRules::CheckBitRate(ui->edtBitRate->text(), &bitRate)) {
    case TVideoCfgRules::TBitRate::NotNumber:
        TDemoMessage::Show(this, TNumberText::NotANumberMessage(ui->edtBitRate->text()));
        return;
    case TVideoCfgRules::TBitRate::OutOfRange:
        TDemoMessage::Show(this, tr("码流范围为0-4096，请重新输入!"));
        return;
    case TVideoCfgRules::TBitRate::Ok:
        break;
    }
    struct TStep
    {
        TKqSlot slot;
        int value;
        const char *failure;
    };
    // The order here is the order of sending. If the encoding type is refused, the frame size and
    // frame rate before it have already been written and are not taken back.
    std::vector<TStep> steps{
        {Slot_KqLPRClient_SetVideoFrameSizeIndex,
         TVideoCfgRules::FrameSizeIndexOf(ui->cbbFrameSize->currentIndex()), QT_TR_NOOP("设置分辨率失败，请重试!")},
        {Slot_KqLPRClient_SetVideoFrameRate,
         TVideoCfgRules::FrameRateOf(ui->cbbFrameRate->currentIndex()), QT_TR_NOOP("设置帧率失败，请重试!")},
        {Slot_KqLPRClient_SetVideoEncodeType,
         TVideoCfgRules::EncodeTypeOf(ui->cbbEncodeType->currentIndex()), QT_TR_NOOP("设置编码方式失败，请重试!")},
    };
    // A disabled rate control list adds no step, so the camera is not sent a mode the user could
    // not choose.
    if (ui->cbbRateControl->isEnabled())
        steps.push_back({Slot_KqLPRClient_SetVideoCompressMode, ui->cbbRateControl->currentIndex(),
                         QT_TR_NOOP("设置码流控制失败，请重试!")});
    steps.push_back({Slot_KqLPRClient_SetVideoVBR, ui->cbbQuality->currentIndex(),
                     QT_TR_NOOP("设置图像质量失败，请重试!")});
    for (const TStep &step : steps) {
        // Every Set of the main stream takes (device, value).
        const auto set = TKqApi::Get<decltype(&::KqLPRClient_SetVideoFrameRate)>(step.slot);
        if (set(m_device, step.value) != 0) {
            // The table holds the plain literals marked by QT_TR_NOOP, and the translation happens
            // only here.
            TDemoMessage::Show(this, tr(step.failure));
            return;
        }
    }
    // Sent last, after the mode and quality, and only while the box is open to editing.
    if (ui->edtBitRate->isEnabled() && KQ(KqLPRClient_SetVideoCBR)(m_device, bitRate) != 0) {
        TDemoMessage::Show(this, tr("设置码流上限失败，请重试!"));
        return;
    }
    TDemoMessage::Show(this, tr("设置成功 !"));
}

// Sends all four values even if one slider moved: a change of contrast repeats the current
// brightness, saturation and definition.
void TFormVideoCfg::SendPicture()
{
    KQ(KqLPRClient_SetVideoPara)(m_device, ui->trkBrightness->value(), ui->trkContrast->value(),
                                 ui->trkSaturation->value(), ui->trkDefinition->value());
}

void TFormVideoCfg::RestoreDefaults()
{
    {
        // Without the blockers each setValue could call SendPicture, and the camera would get the
        // new brightness with the old contrast, and so on. They end with this block, so the
        // controls respond again afterwards.
        const QSignalBlocker b1(ui->trkBrightness), b2(ui->trkContrast), b3(ui->trkSaturation),
            b4(ui->trkDefinition), b5(ui->cbbFrequency), b6(ui->cbbShutter), b7(ui->cbbFlip);
        ui->trkBrightness->setValue(TVideoCfgRules::DefaultBrightness);
        ui->trkContrast->setValue(TVideoCfgRules::DefaultContrast);
        ui->trkSaturation->setValue(TVideoCfgRules::DefaultSaturation);
        ui->trkDefinition->setValue(TVideoCfgRules::DefaultDefinition);
        ui->cbbFrequency->setCurrentIndex(TVideoCfgRules::DefaultFrequency);
        ui->cbbShutter->setCurrentIndex(TVideoCfgRules::ShutterPositionOf(TVideoCfgRules::DefaultShutter));
        ui->cbbFlip->setCurrentIndex(TVideoCfgRules::DefaultFlip);
    }
    // The blocked controls sent nothing, so the defaults are written here explicitly, also where a
    // control already showed its default.
    KQ(KqLPRClient_SetVideoPara)(m_device, TVideoCfgRules::DefaultBrightness,
                                 TVideoCfgRules::DefaultContrast, TVideoCfgRules::DefaultSaturation,
                                 TVideoCfgRules::DefaultDefinition);
    KQ(KqLPRClient_SetFrequency)(m_device, TVideoCfgRules::DefaultFrequency);
    // The camera gets the shutter value itself, while the list above needed its position.
    KQ(KqLPRClient_SetShutter)(m_device, TVideoCfgRules::DefaultShutter);
    KQ(KqLPRClient_SetFlip)(m_device, TVideoCfgRules::DefaultFlip);
}
