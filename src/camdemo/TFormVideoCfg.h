#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class TFormVideoCfg;
}

// "视频配置": the main stream's encoding ("主码流", written by "确定") and the picture source
// ("视频源", each change written at once). Reads the camera when made; stays open.
class TFormVideoCfg final : public QDialog
{
    Q_OBJECT
public:
    TFormVideoCfg(int device, QWidget *parent = nullptr);
    ~TFormVideoCfg() override;

private:
    void ReadMainStream();
    void ReadSource();
    void SaveMainStream();
    void SendPicture();
    void RestoreDefaults();
    void EncodeChanged();
    void RateControlChanged();

    std::unique_ptr<Ui::TFormVideoCfg> ui;
    int m_device;
};
