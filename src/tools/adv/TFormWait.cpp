#include "tools/adv/TFormWait.h"

#include "ui/TAccessibleNames.h"
#include "ui_TFormWait.h"

TFormWait::TFormWait(QWidget *parent) : TFramelessWindow(parent), ui(new Ui::TFormWait)
{
    ui->setupUi(this);
    AddDragHandle(ui->Label1);
    TAccessibleNames::Apply(this);
}

TFormWait::~TFormWait() = default;

void TFormWait::SetFile(const QString &path)
{
    ui->Label2->setText(tr("文件:") + path);
}

void TFormWait::SetProgress(qint64 written, qint64 total)
{
    const qint64 maximum = std::max<qint64>(1, total / 100);
    ui->ProgressBar1->setMaximum(static_cast<int>(std::min<qint64>(maximum, INT_MAX)));
    ui->ProgressBar1->setValue(static_cast<int>(std::min<qint64>(written / 100, maximum)));
}
