/*
 * Turns queued text lines into daily log files on one background thread. Add puts a line into
 * m_incoming under the lock and wakes the thread; WriteBatch swaps that queue into m_work and
 * hands each line to WriteLine, which picks the folder, rolls an oversized file and appends. The
 * counters m_queued and m_done link both sides: Flush waits until the second reaches the value the
 * first had at the call. Old files are deleted when the thread starts, before queued lines are
 * written.
 */
#include "infra/TLogUtil.h"

#include "infra/TDataFolder.h"
#include "infra/WriteLog.h"

#include <QCoreApplication>
#include <QSettings>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <regex>
#include <system_error>

namespace fs = std::filesystem;

namespace {

std::tm LocalFields(TClock::WallTime time)
{
    // Rounding down, not towards zero, keeps the second in step with FormatLine's milliseconds
    // before 1970: -250 ms becomes second -1 and 750 ms.
    const std::time_t seconds =
        std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(time));
    std::tm fields{};
    localtime_r(&seconds, &fields);
    return fields;
}

// "yyyy-mm-dd"
std::string DateText(const std::tm &f)
{
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", f.tm_year + 1900, f.tm_mon + 1, f.tm_mday);
    return text;
}

// "hh:mm:ss" (separator ':') or "hh-mm-ss" (separator '-')
std::string ClockText(const std::tm &f, char separator)
{
    char text[32];
    std::snprintf(text, sizeof text, "%02d%c%02d%c%02d", f.tm_hour, separator, f.tm_min, separator,
                  f.tm_sec);
    return text;
}

// "yyyy-mm-dd hh:mm:ss:zzz:  " + text + CR LF
std::string FormatLine(TClock::WallTime time, const std::string &text)
{
    const auto sinceEpoch =
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    const int millis = static_cast<int>(((sinceEpoch % 1000) + 1000) % 1000);
    char stamp[8];
    std::snprintf(stamp, sizeof stamp, ":%03d", millis);
    const std::tm fields = LocalFields(time);
    std::string line = DateText(fields) + ' ' + ClockText(fields, ':');
    line += stamp;
    line += ":  ";
    line += text;
    line += "\r\n";
    return line;
}

fs::path ProgramFolder()
{
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path() : program.parent_path();
}

// A variable that is set but empty counts as unset. An empty result makes CanUseFolder refuse the
// folder, so the fallback is used.
fs::path DefaultFolder()
{
    if (const char *fromEnvironment = std::getenv("KQ_LOG_DIR"); fromEnvironment && *fromEnvironment)
        return fs::path(fromEnvironment);
    const QString data = TDataFolder::Base();
    return data.isEmpty() ? fs::path() : fs::path(data.toStdString()) / "LogRecord";
}

// Equal locations mean that Qt had no name to append, and different programs would then share one
// folder; the executable's file name keeps them apart.
fs::path DefaultFallbackFolder()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QString generic = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty() || base == generic) {
        // No application name known yet: use the program's file name.
        const fs::path program = ProgramFolder().empty()
                                     ? fs::path()
                                     : fs::read_symlink("/proc/self/exe").filename();
        if (generic.isEmpty() || program.empty())
            return fs::path();
        base = generic + QLatin1Char('/') + QString::fromStdString(program.string());
    }
    return fs::path(base.toStdString()) / "LogRecord";
}

// Creates the folder as a side effect; one that already exists is no error. Adding a file needs
// both write and search permission on the folder.
bool CanUseFolder(const fs::path &folder)
{
    if (folder.empty())
        return false;
    std::error_code error;
    fs::create_directories(folder, error);
    if (error || !fs::is_directory(folder, error))
        return false;
    return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

// One write may take only part of the data: if 60 of 100 bytes go out, the next call sends 40 from
// offset 60. A call interrupted by a signal is repeated.
bool WriteAll(int fd, const std::string &data)
{
    std::size_t written = 0;
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.data() + written, data.size() - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

// Defaults are resolved here, on the constructing thread, so a later change of the environment or
// settings does not reach a running writer.
TLogUtil::TLogUtil(TLogOptions options)
    : TThreadBase(false), m_folder(std::move(options.folder)),
      m_fallbackFolder(std::move(options.fallbackFolder)), m_clock(std::move(options.clock)),
      m_sizeLimit(options.sizeLimit),
      m_keepDays(options.keepDays < 0 ? DefaultKeepDays() : options.keepDays)
{
    if (m_folder.empty())
        m_folder = DefaultFolder();
    if (m_fallbackFolder.empty())
        m_fallbackFolder = DefaultFallbackFolder();
    if (!m_clock)
        m_clock = TClock::System();
    // Comes last because the thread uses the folders, clock and limits set above.
    Start();
}

TLogUtil::~TLogUtil()
{
    // The sink goes first, so that WriteLog no longer targets this object while it shuts down. The
    // thread is stopped here, while the queues that AfterRun drains still exist.
    RemoveLogSink(this);
    Stop();
}

void TLogUtil::Add(std::string text)
{
    bool wasEmpty = false;
    {
        std::lock_guard lock(m_queueLock);
        wasEmpty = m_incoming.empty();
        m_incoming.push_back(std::move(text));
        ++m_queued;
    }
    // Only the line that finds the queue empty has to wake the writer. WriteBatch leaves only
    // after seeing m_incoming empty under the same lock, so a later line either joins the current
    // pass or wakes a new one.
    if (wasEmpty)
        Wake();
}

bool TLogUtil::Flush(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_queueLock);
    // Fixing the target keeps other threads from prolonging the wait: with 12 queued and 9 done,
    // it ends at 12 even if more lines arrive.
    const std::uint64_t target = m_queued;
    if (m_done >= target)
        return true;
    lock.unlock();
    Wake();
    lock.lock();
    return m_progress.wait_for(lock, timeout, [&] { return m_done >= target; });
}

fs::path TLogUtil::CurrentFolder() const
{
    if (CanUseFolder(m_folder))
        return m_folder;
    if (CanUseFolder(m_fallbackFolder))
        return m_fallbackFolder;
    return fs::path();
}

void TLogUtil::Install(TLogUtil *log)
{
    InstallLogSink(log);
}

bool TLogUtil::HasProgramLog()
{
    return LogInstalled();
}

bool TLogUtil::AddToProgramLog(std::string_view text)
{
    return AddToLogSink(text);
}

void TLogUtil::BeforeRun()
{
    SetInterval(40);
    // Queued lines wake the writer; an idle writer sleeps.
    SetPauseUntilWoken(true);
    // One time serves both the deletion and the roll, so they agree on the day even at midnight.
    m_startTime = m_clock->WallNow();
    try {
        const fs::path folder = CurrentFolder();
        if (!folder.empty()) {
            DeleteOldFiles(folder, m_keepDays, m_startTime);
            RollIfNeeded(folder / (DateText(LocalFields(m_startTime)) + ".txt"),
                         m_startTime);
        }
    } catch (...) {
        // The writer reports nothing; the next line tries again.
    }
}

void TLogUtil::DoWork()
{
    WriteBatch();
}

void TLogUtil::AfterRun()
{
    // Lines queued up to the stop are still written, so the last words of a program that
    // shuts down reach the file.
    WriteBatch();
}

void TLogUtil::WriteBatch()
{
    for (;;) {
        if (m_work.empty()) {
            std::lock_guard lock(m_queueLock);
            if (m_incoming.empty())
                return;
            // The swap keeps the lock short however many lines wait, and no disk work happens
            // under it. m_work is empty here, so m_incoming becomes empty and the next Add wakes
            // the thread again.
            m_work.swap(m_incoming);
        }
        while (!m_work.empty()) {
            try {
                WriteLine(m_work.front());
            } catch (...) {
                // A line that cannot be written is dropped.
            }
            m_work.pop_front();
            {
                // Dropped lines count too; otherwise one unwritable line would make Flush run into
                // its timeout.
                std::lock_guard lock(m_queueLock);
                ++m_done;
            }
            m_progress.notify_all();
        }
    }
}

void TLogUtil::WriteLine(const std::string &text)
{
    // The same time picks the file and stamps the line, so a line taken at 23:59:59:999 stays in
    // that day's file.
    const TClock::WallTime now = m_clock->WallNow();
    const fs::path folder = CurrentFolder();
    if (folder.empty())
        return;
    const fs::path dailyFile = folder / (DateText(LocalFields(now)) + ".txt");
    RollIfNeeded(dailyFile, now);

    // Opening the file for each line means a roll never leaves a descriptor on the renamed file;
    // the next line creates a fresh one.
    const int fd = ::open(dailyFile.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    WriteAll(fd, FormatLine(now, text));
    ::close(fd);
}

void TLogUtil::RollIfNeeded(const fs::path &dailyFile, TClock::WallTime now) const
{
    struct stat info{};
    if (::stat(dailyFile.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return;
    // The size is tested before the line is added: a file exactly at the limit still takes one
    // more line and is renamed before the next.
    if (static_cast<std::uintmax_t>(info.st_size) <= m_sizeLimit)
        return;
    const std::tm fields = LocalFields(now);
    // A roll at 14:05:09 gives a name ending in 14-05-09.txt; a second one in that second ends in
    // 14-05-09-1.txt.
    const std::string stem = DateText(fields) + '-' + ClockText(fields, '-');
    fs::path rolled = dailyFile.parent_path() / (stem + ".txt");
    // Never overwrite an earlier rolled file of the same second.
    for (int n = 1; ::access(rolled.c_str(), F_OK) == 0 && n < 1000; ++n)
        rolled = dailyFile.parent_path() / (stem + "-" + std::to_string(n) + ".txt");
    ::rename(dailyFile.c_str(), rolled.c_str());
}

int TLogUtil::DefaultKeepDays()
{
    constexpr int kDefault = 30;
    // Leaves the target untouched on failure, so the next source gets its turn: "45" is accepted,
    // "-1", "abc" and "40000" are not. 0 is valid and turns deletion off.
    auto parse = [](const QString &text, int *days) {
        bool ok = false;
        const int value = text.trimmed().toInt(&ok);
        if (!ok || value < 0 || value > 36500)
            return false;
        *days = value;
        return true;
    };
    int days = kDefault;
    if (parse(qEnvironmentVariable("KQ_LOG_KEEP_DAYS"), &days))
        return days;
    // The settings are looked up by application name, so they are read only once an application
    // object exists.
    if (QCoreApplication::instance()) {
        const QSettings settings(QSettings::NativeFormat, QSettings::UserScope,
                                 QStringLiteral("ledconf"), QCoreApplication::applicationName());
        if (parse(settings.value(QStringLiteral("LogKeepDays")).toString(), &days))
            return days;
    }
    return kDefault;
}

// Age is judged by the date in the file name, not by the file's time stamps.
int TLogUtil::DeleteOldFiles(const fs::path &folder, int keepDays, TClock::WallTime today)
{
    if (keepDays <= 0 || folder.empty())
        return 0;
    // The oldest date kept, as "yyyy-mm-dd" (text order is date order).
    const std::string oldestKept =
        DateText(LocalFields(today - std::chrono::hours(24) * keepDays));
    static const std::regex logName(R"((\d{4}-\d{2}-\d{2})(-\d{2}-\d{2}-\d{2}(-\d{1,4})?)?\.txt)");
    int deleted = 0;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        std::smatch match;
        // With 30 days kept on 31 May the oldest date is 1 May: files of that day stay, those of
        // 30 April go.
        if (!std::regex_match(name, match, logName) || match[1].str() >= oldestKept)
            continue;
        // A separate error code, so that trouble with one file does not end the scan as a folder
        // error does.
        std::error_code typeError;
        if (!it->is_regular_file(typeError))
            continue;
        if (fs::remove(it->path(), typeError))
            ++deleted;
    }
    return deleted;
}
