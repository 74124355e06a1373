/*
 * Decides whether a command line is one to log, renders it with its exit status as a single line
 * of text, and appends that line with a time stamp to a file that is rolled over by size. Append
 * uses Describe for the text but does not ask Changes, so the caller has to do that first.
 * Failures to reach the folder or open the file go to stderr and come back as false.
 */
#include "cli/TChangeLog.h"

#include "infra/TDataFolder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

// Compared with "greater than" before a line is added, so the file can end up past the limit by
// the last line written.
constexpr qint64 kRollBytes = 5 * 1024 * 1024;

// A status outside 0 to 3 reads as "failed".
const char *StatusWord(int status)
{
    switch (status) {
    case 0: return "done";
    case 1: return "no";
    case 2: return "bad input";
    case 3: return "refused";
    default: return "failed";
    }
}

} // namespace

bool TChangeLog::Changes(const std::vector<std::string> &args)
{
    if (args.empty())
        return false;
    for (const std::string &arg : args)
        if (arg == "--help" || arg == "-h")
            return false; // a usage text changes nothing
    const std::string &command = args[0];
    if (command == "send" || command == "upload" || command == "whitelist")
        return true;
    // Other camera subcommands are not logged; the size check protects args[1] when "camera"
    // stands alone.
    return command == "camera" && args.size() > 1 && args[1] == "send485";
}

std::string TChangeLog::Describe(const std::vector<std::string> &args, int status)
{
    std::string line = "ledctl";
    for (const std::string &arg : args) {
        std::string shown;
        for (const char c : arg) // one line, whatever the argument holds
            shown += (c == '\n' || c == '\r' || c == '\t') ? ' ' : c;
        // An empty argument is shown as "" so that it stays visible. Quotes and backslashes are
        // escaped only inside quotes: say "hi" becomes "say \"hi\"", while a\b stays as it is.
        if (shown.empty() || shown.find(' ') != std::string::npos || shown.find('"') != std::string::npos) {
            std::string quoted = "\"";
            for (const char c : shown) {
                if (c == '"' || c == '\\')
                    quoted += '\\';
                quoted += c;
            }
            shown = quoted + '"';
        }
        line += ' ' + shown;
    }
    return line + "  -> status " + std::to_string(status) + " (" + StatusWord(status) + ")";
}

bool TChangeLog::Append(const std::vector<std::string> &args, int status)
{
    // The default data folder ends in ledconf/ledctl, so both names are set before Base is asked
    // for it.
    QCoreApplication::setApplicationName(QStringLiteral("ledctl"));
    QCoreApplication::setOrganizationName(QStringLiteral("ledconf"));
    const QString folder = TDataFolder::Base();
    QString reason;
    if (!TDataFolder::MakeWritable(folder, &reason)) {
        std::fprintf(stderr, "ledctl: the data folder %s (%s) cannot be used: %s; the change log is not written\n",
                     folder.toLocal8Bit().constData(), TDataFolder::Origin().toLocal8Bit().constData(),
                     reason.toLocal8Bit().constData());
        return false;
    }
    const QString path = QDir(folder).filePath(QStringLiteral("changes.log"));
    // The size of a file that does not exist is 0, so a first run does not roll.
    if (QFileInfo(path).size() > kRollBytes) {
        // QFile::rename does not overwrite, so the older roll has to go first.
        QFile::remove(path + QStringLiteral(".1"));
        QFile::rename(path, path + QStringLiteral(".1"));
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        std::fprintf(stderr, "ledctl: %s cannot be written: %s; the change log is not written\n",
                     path.toLocal8Bit().constData(), file.errorString().toLocal8Bit().constData());
        return false;
    }
    const QByteArray line =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toUtf8() + "  " +
        QByteArray::fromStdString(Describe(args, status)) + '\n';
    return file.write(line) == line.size();
}
