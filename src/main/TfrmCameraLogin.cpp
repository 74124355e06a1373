/*
 * Fills two edits from the login stored in the settings file and writes them back when the dialog
 * is accepted. A failed save shows a warning and leaves the dialog open, so the typed values are
 * not lost.
 */
#include "main/TfrmCameraLogin.h"

#include "ui/TAccessibleNames.h"
#include "ui_TfrmCameraLogin.h"

#include <QMessageBox>
#include <QPushButton>

TfrmCameraLogin::TfrmCameraLogin(const QString &settingsFile, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TfrmCameraLogin>()), m_file(settingsFile)
{
    ui->setupUi(this);
    ui->btnBox->button(QDialogButtonBox::Ok)->setText(tr("确定"));
    ui->btnBox->button(QDialogButtonBox::Cancel)->setText(tr("取消"));
    const TCameraLogin login = TCameraLogin::Load(m_file);
    ui->edtUser->setText(login.user);
    ui->edtPassword->setText(login.password);
    TAccessibleNames::Apply(this);
}

TfrmCameraLogin::~TfrmCameraLogin() = default;

TCameraLogin TfrmCameraLogin::Login() const
{
    TCameraLogin login;
    // Blanks around the user name are dropped; the password is kept exactly as typed, since a
    // blank can belong to it.
    login.user = ui->edtUser->text().trimmed();
    login.password = ui->edtPassword->text();
    return login;
}

void TfrmCameraLogin::accept()
{
    if (!Login().Save(m_file)) {
        QMessageBox::warning(this, tr("提示信息"), tr("保存设置失败."));
        return;
    }
    QDialog::accept();
}
