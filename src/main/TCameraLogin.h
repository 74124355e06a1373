#pragma once

#include <QString>

// The login of "004相机" cameras: user name and password, "admin" and "vetra" unless the
// operator changed them ("相机登录设置", a right-click on a camera row). Kept in the program's
// settings file (QSettings, INI in the user's configuration folder), which is made readable by
// its owner only (mode 0600). The password is never logged and never shown in clear.
//
// GUI thread (QSettings of the application).
struct TCameraLogin final
{
    QString user = QStringLiteral("admin");
    QString password = QStringLiteral("vetra");

    // The stored login, or the defaults. `file`: the settings file (the program's when empty).
    static TCameraLogin Load(const QString &file = {});
    // Stores it and narrows the file's mode to 0600. False when the file could not be written.
    bool Save(const QString &file = {}) const;
    // The program's settings file.
    static QString SettingsFile();
};
