#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class TFormPlayVoice;
}

// "语音播放": speaks a text on the camera's speaker.
class TFormPlayVoice final : public QDialog
{
    Q_OBJECT
public:
    TFormPlayVoice(int device, QWidget *parent = nullptr);
    ~TFormPlayVoice() override;

private:
    std::unique_ptr<Ui::TFormPlayVoice> ui;
    int m_device;
};
