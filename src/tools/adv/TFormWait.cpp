/*
 * Shows one file's upload progress and notices stalls. The single-shot timer starts with the
 * window and restarts whenever SetProgress sees a new byte count, so it fires only after
 * StallNoticeMs without movement.
 */
#include "tools/adv/TFormWait.h"

#include "ui/TAccessibleNames.h"
#include "ui_TFormWait.h"

TFormWait::TFormWait(QWidget *parent) : TFramelessWindow(parent), ui(new Ui::TFormWait)
{
    ui->setupUi(this);
    AddDragHandle(ui->Label1);
    TAccessibleNames::Apply(this);
    m_waitText = ui->Label1->text();
    // A board that stops taking data: said after StallNoticeMs, until bytes move again (the
    // upload itself gives up after the stream's stall limit).
    m_stall.setSingleShot(true);
    m_stall.setInterval(StallNoticeMs);
    connect(&m_stall, &QTimer::timeout, this, [this] {
        ui->Label1->setText(tr("广告机暂停接收数据, 正在等待 (30秒后放弃)..."));
    });
    m_stall.start();
}

TFormWait::~TFormWait() = default;

void TFormWait::SetFile(const QString &path)
{
    ui->Label2->setText(tr("文件:") + path);
}

void TFormWait::SetProgress(qint64 written, qint64 total)
{
    // At least 1, since a total below 100 bytes would give the range 0 to 0, which QProgressBar
    // shows as a busy indicator. A total of 250 gives maximum 2, and 250 written gives value 2.
    const qint64 maximum = std::max<qint64>(1, total / 100);
    ui->ProgressBar1->setMaximum(static_cast<int>(std::min<qint64>(maximum, INT_MAX)));
    ui->ProgressBar1->setValue(static_cast<int>(std::min<qint64>(written / 100, maximum)));
    if (written != m_lastWritten) {
        m_lastWritten = written;
        ui->Label1->setText(m_waitText);
        m_stall.start();
    }
}

QString TFormWait::WaitText() const
{
    return ui->Label1->text();
}
