#pragma once

#include "sdk/kqlpr/KqLPRSDK.h"

#include <QDialog>
#include <memory>
#include <vector>

namespace Ui {
class TFormBaseCfg;
}
class QCheckBox;

// "基本配置": what the video shows (draw mode), what triggers a result (trigger mask) and
// which plate types are recognised (plate-type mask). "确定" writes all three and closes.
class TFormBaseCfg final : public QDialog
{
    Q_OBJECT
public:
    TFormBaseCfg(int device, QWidget *parent = nullptr);
    ~TFormBaseCfg() override;

private:
    void Save();

    std::unique_ptr<Ui::TFormBaseCfg> ui;
    int m_device;
    KqLPRDrawMode m_mode{};
    std::vector<QCheckBox *> m_triggerBoxes;
    std::vector<QCheckBox *> m_typeBoxes;
};
