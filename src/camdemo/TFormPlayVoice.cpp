/*
 * Converts the typed text to GBK and has the camera speak it on each click, provided the device
 * handle is positive; the converted bytes live until the call returns.
 */
#include "camdemo/TFormPlayVoice.h"

#include "camdemo/TKqApi.h"
#include "camdemo/TPlateText.h"
#include "ui_TFormPlayVoice.h"

TFormPlayVoice::TFormPlayVoice(int device, QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TFormPlayVoice>())
    , m_device(device)
{
    ui->setupUi(this);
    connect(ui->btnPlay, &QPushButton::clicked, this, [this] {
        if (m_device > 0)
            KQ(KqLPRClient_PlayVoice)(m_device, TPlateText::ToGbk(ui->edtVoiceText->text()).constData(),
                                      0, 100, 1);
    });
}

TFormPlayVoice::~TFormPlayVoice() = default;
