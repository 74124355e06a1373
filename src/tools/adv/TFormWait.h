#pragma once

#include "ui/TFramelessWindow.h"

#include <QTimer>

#include <memory>

namespace Ui {
class TFormWait;
}

// The progress window of an upload: its second label names the file, its bar counts in units
// of 100 bytes. Shown (not modal) while one file is uploaded; the advertising tool stays usable.
// When no byte moved for StallNoticeMs, its first label says that the board stopped taking data.
class TFormWait final : public TFramelessWindow
{
    Q_OBJECT

public:
    explicit TFormWait(QWidget *parent = nullptr);
    ~TFormWait() override;

    void SetFile(const QString &path);
    void SetProgress(qint64 written, qint64 total);
    static constexpr int StallNoticeMs = 5000;
    QString WaitText() const;

private:
    std::unique_ptr<Ui::TFormWait> ui;
    QTimer m_stall;
    QString m_waitText;
    qint64 m_lastWritten = -1;
};
