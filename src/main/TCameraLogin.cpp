/*
 * Reads and writes the camera user name and password as two keys of an INI file. Load and Save
 * fall back to the same SettingsFile() path when none is given.
 */
#include "main/TCameraLogin.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {

const QString UserKey = QStringLiteral("camera/user");
const QString PasswordKey = QStringLiteral("camera/password");
constexpr QFile::Permissions OwnerOnly = QFile::ReadOwner | QFile::WriteOwner;

} // namespace

QString TCameraLogin::SettingsFile()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("ledconf/ledconf.ini"));
}

TCameraLogin TCameraLogin::Load(const QString &file)
{
    const QSettings settings(file.isEmpty() ? SettingsFile() : file, QSettings::IniFormat);
    TCameraLogin login;
    // A missing key keeps the member's default, so a file holding only the user name still yields
    // the default password.
    login.user = settings.value(UserKey, login.user).toString();
    login.password = settings.value(PasswordKey, login.password).toString();
    return login;
}

bool TCameraLogin::Save(const QString &file) const
{
    const QString path = file.isEmpty() ? SettingsFile() : file;
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Made owner-only before the password goes in, and again after the settings rewrote it.
    if (!QFileInfo::exists(path)) {
        QFile create(path);
        if (!create.open(QIODevice::WriteOnly))
            return false;
        create.setPermissions(OwnerOnly);
    } else {
        QFile::setPermissions(path, OwnerOnly);
    }
    {
        QSettings settings(path, QSettings::IniFormat);
        settings.setValue(UserKey, user);
        settings.setValue(PasswordKey, password);
        // Writes the file now, so that status() can report a failure before Save returns.
        settings.sync();
        if (settings.status() != QSettings::NoError)
            return false;
    }
    // A failure to narrow the mode also makes Save return false, although the login is already
    // stored.
    return QFile::setPermissions(path, OwnerOnly);
}
