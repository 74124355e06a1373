#pragma once

#include "sdk/kqlpr/KqLPRSDK.h"

#include <QDialog>
#include <memory>

namespace Ui {
class TFormOSDSet;
}

// "OSD配置": the camera's on-screen date, time and text, and its clock. Reads the camera when
// made; "保存" writes and closes.
class TFormOSDSet final : public QDialog
{
    Q_OBJECT
public:
    TFormOSDSet(int device, QWidget *parent = nullptr);
    ~TFormOSDSet() override;

private:
    void Save();

    std::unique_ptr<Ui::TFormOSDSet> ui;
    int m_device;
    KqLPROsdParam m_osd{};
};
