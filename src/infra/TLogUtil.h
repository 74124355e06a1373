#pragma once

#include "infra/TClock.h"
#include "infra/TThreadBase.h"
#include "infra/WriteLog.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

// Where and how TLogUtil writes. The defaults are the program's.
struct TLogOptions
{
    // Log folder. Empty: the environment variable KQ_LOG_DIR when set, else the folder
    // "LogRecord" in the data folder (TDataFolder: KQ_DATA_DIR, the setting DataFolder, else
    // the per-user data folder); never beside the program.
    std::filesystem::path folder;
    // Used when the folder above cannot be created or written. Empty: "LogRecord" in the
    // per-user data folder (QStandardPaths::AppDataLocation).
    std::filesystem::path fallbackFolder;
    // Source of the time stamps and file names. Empty: the system clock.
    std::shared_ptr<const TClock> clock;
    // A daily file larger than this is rolled before the next line.
    std::uintmax_t sizeLimit = 31457280;
    // At start, log files (daily and rolled) whose date is more than this many days before
    // today are deleted; 0 keeps them all. Negative: the environment variable
    // KQ_LOG_KEEP_DAYS, else the setting LogKeepDays, else 30.
    int keepDays = -1;
};

// The program's background log writer. Callers queue lines (Add, or the global WriteLog once
// the writer is installed); the writer thread stamps each line with the time of writing and
// appends "yyyy-mm-dd hh:mm:ss:zzz:  text" + CR LF to the daily file "yyyy-mm-dd.txt" of the
// log folder. The date is taken for every line, so lines after midnight go to the new day's
// file. A daily file larger than the size limit is first renamed to
// "yyyy-mm-dd-hh-mm-ss.txt" (the time of rolling). Texts are written as given (UTF-8).
//
// Folder: the configured folder when it can be created and written, else the fallback
// folder; decided again for every line.
//
// Threading: Add, Flush and WriteLog from any thread; only the writer thread touches files.
// Lines reach the file in the order they were queued.
//
// Errors: none are reported. A line that cannot be written (no folder, file not writable) is
// dropped and the writer goes on.
class TLogUtil final : public TThreadBase, public TLogSink
{
public:
    static constexpr std::uintmax_t kSizeLimit = 31457280;

    // Starts the writer thread.
    explicit TLogUtil(TLogOptions options = {});
    // Writes the lines still queued, then stops the writer; uninstalls it when installed.
    ~TLogUtil() override;

    // Queues one line (UTF-8). Never blocks on the disk.
    void Add(std::string text) override;
    // Waits until every line queued before the call has been written (or dropped). Returns
    // false when that did not happen within the timeout.
    bool Flush(std::chrono::milliseconds timeout = std::chrono::seconds(30));

    // The folder the next line would go to (created when missing), or empty when neither
    // folder can be used.
    std::filesystem::path CurrentFolder() const;

    // Deletes from `folder` the log files ("yyyy-mm-dd.txt" and rolled
    // "yyyy-mm-dd-hh-mm-ss[-n].txt") dated more than keepDays days before `today`; other files
    // are never touched. keepDays 0 deletes nothing. Returns the number deleted.
    static int DeleteOldFiles(const std::filesystem::path &folder, int keepDays,
                              TClock::WallTime today);
    // The keepDays that a negative option stands for (see TLogOptions::keepDays).
    static int DefaultKeepDays();

    // Makes `log` the program's writer, the target of WriteLog (nullptr: none).
    static void Install(TLogUtil *log);
    // Queues a line on the installed writer; false when none is installed.
    static bool AddToProgramLog(std::string_view text);
    // True while a program log writer is installed.
    static bool HasProgramLog();

private:
    void BeforeRun() override;
    void DoWork() override;
    void AfterRun() override;

    void WriteBatch();
    void WriteLine(const std::string &text);
    void RollIfNeeded(const std::filesystem::path &dailyFile, TClock::WallTime now) const;

    std::filesystem::path m_folder;
    std::filesystem::path m_fallbackFolder;
    std::shared_ptr<const TClock> m_clock;
    std::uintmax_t m_sizeLimit;
    int m_keepDays;

    std::mutex m_queueLock;
    std::condition_variable m_progress;
    std::deque<std::string> m_incoming; // guarded by m_queueLock
    std::uint64_t m_queued = 0;         // guarded by m_queueLock
    std::uint64_t m_done = 0;           // guarded by m_queueLock
    std::deque<std::string> m_work;     // writer thread only
    TClock::WallTime m_startTime;
};
