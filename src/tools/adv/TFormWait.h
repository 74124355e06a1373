#pragma once

#include "ui/TFramelessWindow.h"

#include <memory>

namespace Ui {
class TFormWait;
}

// The progress window of an upload: its second label names the file, its bar counts in units
// of 100 bytes. Shown (not modal) while one file is uploaded; the advertising tool stays usable.
class TFormWait final : public TFramelessWindow
{
    Q_OBJECT

public:
    explicit TFormWait(QWidget *parent = nullptr);
    ~TFormWait() override;

    void SetFile(const QString &path);
    void SetProgress(qint64 written, qint64 total);

private:
    std::unique_ptr<Ui::TFormWait> ui;
};
