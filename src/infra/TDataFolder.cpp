/*
 * Picks the folder for a program's own files and proves that it can be written. Base and Origin go
 * through the same sources in the same order, so a change to one needs the same change in the
 * other. CheckAtStart joins them with MakeWritable into a single line for the user.
 */
#include "infra/TDataFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace {

QString SettingFolder()
{
    const QSettings settings(QSettings::NativeFormat, QSettings::UserScope,
                             QStringLiteral("ledconf"), QCoreApplication::applicationName());
    return settings.value(QStringLiteral("DataFolder")).toString();
}

QString Clean(const QString &folder)
{
    // An empty path stays empty, which MakeWritable reports as a folder that was not named.
    return folder.isEmpty() ? folder : QDir::cleanPath(folder);
}

} // namespace

QString TDataFolder::Base()
{
    const QString fromEnvironment = qEnvironmentVariable("KQ_DATA_DIR");
    if (!fromEnvironment.isEmpty())
        return Clean(fromEnvironment);
    const QString fromSetting = SettingFolder();
    if (!fromSetting.isEmpty())
        return Clean(fromSetting);
    return Clean(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

QString TDataFolder::Origin()
{
    if (!qEnvironmentVariable("KQ_DATA_DIR").isEmpty())
        return QStringLiteral("KQ_DATA_DIR");
    if (!SettingFolder().isEmpty())
        return QStringLiteral("setting DataFolder");
    return QStringLiteral("per-user data folder");
}

bool TDataFolder::MakeWritable(const QString &folder, QString *reason)
{
    auto fail = [reason](const QString &why) {
        if (reason)
            *reason = why;
        return false;
    };
    if (folder.isEmpty())
        return fail(QStringLiteral("no folder is named (no home folder?)"));
    // Asked before mkpath so that a plain file in the way gets its own reason instead of a general
    // failure.
    const QFileInfo info(folder);
    if (info.exists() && !info.isDir())
        return fail(QStringLiteral("it is not a folder"));
    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("it cannot be made"));
    // Creating a real file also catches a read-only or full file system. The X's become a unique
    // name, so programs starting together do not collide, and the file is removed when probe goes
    // out of scope.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".write-probe-XXXXXX")));
    if (!probe.open())
        return fail(QStringLiteral("it cannot be written (") + probe.errorString() +
                    QLatin1Char(')'));
    return true;
}

QString TDataFolder::CheckAtStart(const QString &whatIsNotSaved)
{
    const QString folder = Base();
    QString reason;
    if (MakeWritable(folder, &reason))
        return {};
    return QCoreApplication::applicationName() + QStringLiteral(": the data folder ") +
           (folder.isEmpty() ? QStringLiteral("-") : folder) + QStringLiteral(" (") + Origin() +
           QStringLiteral(") cannot be used: ") + reason + QStringLiteral("; ") + whatIsNotSaved;
}
