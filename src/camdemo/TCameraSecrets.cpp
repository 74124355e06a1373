/*
 * Reads and writes the login of one camera as a group of an INI file, with Group turning the
 * address into the group's name. Load fills each missing value from Defaults, and Store puts its
 * write between two MakePrivate calls. Just the path is kept between calls; each call opens its
 * own QSettings.
 */
#include "camdemo/TCameraSecrets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TCameraSecrets::TLogin TCameraSecrets::Defaults()
{
    return {QStringLiteral("admin"), QStringLiteral("vetra"), QStringLiteral("860294713")};
}

QString TCameraSecrets::DefaultFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/camdemo/camdemo.ini");
}

TCameraSecrets::TCameraSecrets(QString file)
    : m_file(std::move(file))
{
}

QString TCameraSecrets::Group(const QString &address)
{
    // Addresses are typed by the user: keep the key to characters a settings key holds as is.
    QString key;
    // QSettings takes '/' as a separator of groups, so it must not pass: " gate 1/a " is trimmed
    // and becomes "camera_gate_1_a".
    for (const QChar c : address.trimmed())
        key += (c.isLetterOrNumber() && c.unicode() < 128) || c == QLatin1Char('.')
                       || c == QLatin1Char(':') || c == QLatin1Char('-')
                   ? c
                   : QLatin1Char('_');
    return QStringLiteral("camera_") + key;
}

TCameraSecrets::TLogin TCameraSecrets::Load(const QString &address) const
{
    const TLogin defaults = Defaults();
    if (!QFileInfo::exists(m_file))
        return defaults;
    QSettings settings(m_file, QSettings::IniFormat);
    settings.beginGroup(Group(address));
    // Each key has its own default, so a group that lacks one still yields the other stored
    // values.
    return {settings.value(QStringLiteral("user"), defaults.user).toString(),
            settings.value(QStringLiteral("loginPassword"), defaults.password).toString(),
            settings.value(QStringLiteral("userPassword"), defaults.userPassword).toString()};
}

bool TCameraSecrets::MakePrivate() const
{
    // Made with 0600 before the first write; the settings writer keeps the permissions of the
    // file it replaces, and the mode is set again after every write.
    if (!QDir().mkpath(QFileInfo(m_file).absolutePath()))
        return false;
    const QByteArray path = QFile::encodeName(m_file);
    // Without O_TRUNC, so logins already in the file survive. The mode given here counts only when
    // the file is created; fchmod covers a file that existed before.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool ok = ::fchmod(fd, 0600) == 0;
    ::close(fd);
    return ok;
}

bool TCameraSecrets::Store(const QString &address, const TLogin &login)
{
    if (!MakePrivate())
        return false;
    {
        // The scope ends this object before the last MakePrivate, so no write of its destructor
        // can come after the mode is set.
        QSettings settings(m_file, QSettings::IniFormat);
        settings.beginGroup(Group(address));
        settings.setValue(QStringLiteral("user"), login.user);
        settings.setValue(QStringLiteral("loginPassword"), login.password);
        settings.setValue(QStringLiteral("userPassword"), login.userPassword);
        settings.endGroup();
        // Writes now, so that status() tells whether the write worked; setValue alone reports
        // nothing.
        settings.sync();
        if (settings.status() != QSettings::NoError)
            return false;
    }
    return MakePrivate();
}
