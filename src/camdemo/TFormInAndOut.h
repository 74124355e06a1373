#pragma once

#include "sdk/kqlpr/KqLPRSDK.h"

#include <QDialog>
#include <memory>

namespace Ui {
class TFormInAndOut;
}
class QButtonGroup;

// "输入输出配置": which events drive which outputs (output matrix), the trigger delay, the
// white-list check and fuzzy matching, and the serial parameters of the two RS-485 ports.
// Reads the camera when made; each tab's "设置" writes its part.
class TFormInAndOut final : public QDialog
{
    Q_OBJECT
public:
    TFormInAndOut(int device, QWidget *parent = nullptr);
    ~TFormInAndOut() override;

    static constexpr int EventRows = 7;
    static constexpr int OutputColumns = 8;
    // The three input rows have no RS485 columns.
    static bool HasBox(int row, int column) { return row < 4 || column < 6; }

private:
    void BuildOutputGrid();
    void SelectFuzzyMode(int mode);
    void ReadSerial(int port);
    void SetOutput();
    void SetDelay();
    void SetWLCheck();
    void SetFuzzy();
    void SetSerial();

    std::unique_ptr<Ui::TFormInAndOut> ui;
    int m_device;
    KqLPROutputConfig m_matrix{};
    QButtonGroup *m_checkGroup;
    QButtonGroup *m_modeGroup;
    QButtonGroup *m_lengthGroup;
};
