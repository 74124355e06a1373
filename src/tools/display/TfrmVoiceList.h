#pragma once

#include <QDialog>
#include <QPointer>

#include <memory>

class QLineEdit;

namespace Ui {
class TfrmVoiceList;
}

// The phrase picker of the display tool ("播报语音选择"): the phrases of the voice table as a
// check list (TVoicePickList). "确定" replaces the text of the target voice text box with the
// ticked phrases in list order, joined with ","; when nothing is ticked the box keeps its text.
// Either button closes the window. Each picker starts with nothing ticked.
//
// GUI thread only. The target may be deleted while the picker is open (nothing is written then).
class TfrmVoiceList final : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmVoiceList(QLineEdit *target, QWidget *parent = nullptr);
    ~TfrmVoiceList() override;

    // Ticks or unticks the entry at a list position (for callers that pick by position).
    void SetTicked(int position, bool ticked);

private:
    void btnOKClick();

    std::unique_ptr<Ui::TfrmVoiceList> ui;
    QPointer<QLineEdit> m_target;
};
