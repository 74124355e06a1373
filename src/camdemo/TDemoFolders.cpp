/*
 * Finds the data folder, makes folders in it and creates files under names not yet taken. Ensure
 * returns an empty path on failure, and CreateUniqueFile answers an empty folder with null, so the
 * two can be chained with one check at the end. The environment variable is read anew on each call
 * and nothing is cached.
 */
#include "camdemo/TDemoFolders.h"

#include "infra/TDataFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace {

QString WithSlash(const QString &dir)
{
    return dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
}

} // namespace

QString TDemoFolders::BaseDir()
{
    const QString fromEnv = qEnvironmentVariable("KQ_CAMDEMO_DATA_DIR");
    if (!fromEnv.isEmpty())
        return WithSlash(fromEnv);
    return WithSlash(TDataFolder::Base());
}

QString TDemoFolders::CheckAtStart()
{
    const QString fromEnv = qEnvironmentVariable("KQ_CAMDEMO_DATA_DIR");
    const QString what = QStringLiteral("pictures, recordings and query results are not saved");
    // Without the variable, TDataFolder does the check and words the message; `what` is the
    // consequence both messages end with.
    if (fromEnv.isEmpty())
        return TDataFolder::CheckAtStart(what);
    QString reason;
    if (TDataFolder::MakeWritable(fromEnv, &reason))
        return {};
    return QCoreApplication::applicationName() + QStringLiteral(": the data folder ") + fromEnv +
           QStringLiteral(" (KQ_CAMDEMO_DATA_DIR) cannot be used: ") + reason +
           QStringLiteral("; ") + what;
}

QString TDemoFolders::Ensure(const QString &name)
{
    const QString dir = BaseDir() + name + QLatin1Char('/');
    return QDir().mkpath(dir) ? dir : QString();
}

QString TDemoFolders::SafeName(const QString &text)
{
    constexpr qsizetype MaxLength = 32;
    QString safe;
    for (const QChar c : text) {
        // Counts the characters kept, not those read: dropped ones use up none of the 32.
        if (safe.size() >= MaxLength)
            break;
        if (c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_'))
            safe += c;
    }
    return safe;
}

std::unique_ptr<QFile> TDemoFolders::CreateUniqueFile(const QString &dir, const QString &stem, const QString &ext)
{
    if (dir.isEmpty())
        return nullptr;
    qsizetype first = 0;
    // Skips to the first letter or digit: "_-A12" gives "A12", and "--" gives "picture".
    while (first < stem.size() && !stem.at(first).isLetterOrNumber())
        ++first;
    const QString start = first < stem.size() ? stem.mid(first) : QStringLiteral("picture");
    // The first try has no number, then come _1 to _9999; after 10000 taken names the result is
    // null.
    for (int n = 0; n < 10000; ++n) {
        const QString path = WithSlash(dir) + start
                             + (n == 0 ? QString() : QLatin1Char('_') + QString::number(n)) + ext;
        auto file = std::make_unique<QFile>(path);
        // NewOnly fails on an existing name, so testing and creating are one step, and two threads
        // cannot both get the same file.
        if (file->open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return file;
        if (!file->exists())
            return nullptr; // not a collision: the folder cannot be written
    }
    return nullptr;
}

QString TDemoFolders::DescriptorPath(const QFile &file)
{
    // The path is good only while `file` stays open, since it names the descriptor and not the
    // file.
    return QStringLiteral("/proc/self/fd/") + QString::number(file.handle());
}
