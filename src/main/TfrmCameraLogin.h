#pragma once

#include "main/TCameraLogin.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TfrmCameraLogin;
}

// "相机登录设置": the operator's user name and password for "004相机" cameras. The password
// edit never shows the text. "确定" stores the login (TCameraLogin::Save) and closes.
class TfrmCameraLogin final : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmCameraLogin(const QString &settingsFile = {}, QWidget *parent = nullptr);
    ~TfrmCameraLogin() override;

    TCameraLogin Login() const;

public slots:
    void accept() override;

private:
    std::unique_ptr<Ui::TfrmCameraLogin> ui;
    QString m_file;
};
