/*
 * Checks a daily log writer by its files: a test queues lines with Add, waits with Flush, then
 * compares file names and contents byte for byte. The fixture supplies a temporary root, a log
 * folder path below it and a hand-set clock, so stamps, file names and roll times can be written
 * out as literals. The cases cover day changes, rolling by size, fallback folders, environment
 * variables, clean-up of old files, shutdown and many threads at once. Tests that move the clock
 * flush first, so that a line's stamp is settled before the time changes.
 */
#include "infra/TLogUtil.h"
#include "infra/TManualClock.h"
#include "infra/WriteLog.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Binary mode keeps the "\r\n" endings visible to the comparisons. A file that cannot be opened
// gives an empty string, so a missing log shows up as a content mismatch.
std::string ReadAll(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const fs::path &path, const std::string &content)
{
    std::ofstream out(path, std::ios::binary);
    out << content;
}

// A file of the given size without writing its bytes (sparse).
void MakeFileOfSize(const fs::path &path, off_t size)
{
    // ASSERT_ macros need a function returning void, and a failure here leaves only this helper:
    // the calling test runs on.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
}

std::vector<std::string> FileNames(const fs::path &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no defined order, so the names are sorted to compare with literal
    // lists. '-' sorts before '.', which puts "2021-05-18-09-03-07.txt" ahead of "2021-05-18.txt".
    std::sort(names.begin(), names.end());
    return names;
}

// Sets an environment variable for the life of the object, then restores it.
class TScopedEnv
{
public:
    TScopedEnv(const char *name, const std::string &value) : m_name(name)
    {
        // The old value is copied into a string before setenv, because the pointer from getenv may
        // no longer be valid after the change.
        if (const char *old = std::getenv(name))
            m_old = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~TScopedEnv()
    {
        // A variable that was unset before must be removed again, not left empty, since code can
        // tell the two apart.
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char *m_name;
    std::optional<std::string> m_old;
};

class TLogUtilTest : public ::testing::Test
{
protected:
    // Runs before each test body; a failed ASSERT here keeps the body from running. The log folder
    // is only named, not created, so the writer has to make it unless a test does so first.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        root = m_dir.path().toStdString();
        folder = root / "LogRecord";
        clock->SetLocalTime(2021, 5, 18, 9, 3, 7, 45);
    }

    // The clock is shared with the writer, so a later SetLocalTime or Advance in a test changes
    // the stamps of lines added afterwards. A smaller sizeLimit lets a test reach rolling with a
    // few short lines.
    TLogOptions Options(std::uintmax_t sizeLimit = TLogUtil::kSizeLimit)
    {
        TLogOptions options;
        options.folder = folder;
        options.fallbackFolder = root / "fallback";
        options.clock = clock;
        options.sizeLimit = sizeLimit;
        return options;
    }

    QTemporaryDir m_dir;
    fs::path root;
    fs::path folder;
    std::shared_ptr<TManualClock> clock = std::make_shared<TManualClock>();
};

} // namespace

TEST_F(TLogUtilTest, LinesCarryTheTimeOfWritingInTheDailyFile)
{
    TLogUtil log(Options());
    log.Add("Bind UDP Port: 11271");
    log.Add(""); // an empty text still gives a stamped line
    log.Add("收到数据: AA55");
    ASSERT_TRUE(log.Flush());
    // The clock goes back from 09:03 to midnight, and later from 23:59 to 13:04. The date stays
    // the same, so the lines must stay in the order they were added, not in the order of their
    // stamps.
    clock->SetLocalTime(2021, 5, 18, 0, 0, 0, 0);
    log.Add("midnight");
    ASSERT_TRUE(log.Flush());
    clock->SetLocalTime(2021, 5, 18, 23, 59, 59, 999);
    log.Add("last");
    ASSERT_TRUE(log.Flush());
    clock->SetLocalTime(2021, 5, 18, 13, 4, 5, 6);
    log.Add("afternoon");
    ASSERT_TRUE(log.Flush());

    // One name in the folder proves that no time of day, midnight and the last millisecond
    // included, opens a second file. The text below also fixes the 24-hour clock and the padding:
    // 6 ms is written as 006.
    EXPECT_EQ(FileNames(folder), std::vector<std::string>{"2021-05-18.txt"});
    EXPECT_EQ(ReadAll(folder / "2021-05-18.txt"),
              "2021-05-18 09:03:07:045:  Bind UDP Port: 11271\r\n"
              "2021-05-18 09:03:07:045:  \r\n"
              "2021-05-18 09:03:07:045:  收到数据: AA55\r\n"
              "2021-05-18 00:00:00:000:  midnight\r\n"
              "2021-05-18 23:59:59:999:  last\r\n"
              "2021-05-18 13:04:05:006:  afternoon\r\n");
}

TEST_F(TLogUtilTest, ALineAfterMidnightGoesToTheNewDaysFile)
{
    TLogUtil log(Options());
    clock->SetLocalTime(2021, 12, 31, 23, 59, 59, 990);
    log.Add("before");
    ASSERT_TRUE(log.Flush());
    // 23:59:59.990 plus 20 ms is 00:00:00.010 on the next day, here also in the next month and
    // year, so the file name must change in all three parts.
    clock->Advance(20ms);
    log.Add("after");
    ASSERT_TRUE(log.Flush());

    EXPECT_EQ(ReadAll(folder / "2021-12-31.txt"), "2021-12-31 23:59:59:990:  before\r\n");
    EXPECT_EQ(ReadAll(folder / "2022-01-01.txt"), "2022-01-01 00:00:00:010:  after\r\n");
}

TEST_F(TLogUtilTest, LinesAreAppendedToAnExistingDailyFile)
{
    fs::create_directories(folder);
    WriteFile(folder / "2021-05-18.txt", "earlier\r\n");
    TLogUtil log(Options());
    log.Add("later");
    ASSERT_TRUE(log.Flush());
    EXPECT_EQ(ReadAll(folder / "2021-05-18.txt"), "earlier\r\n2021-05-18 09:03:07:045:  later\r\n");
}

TEST_F(TLogUtilTest, ADailyFileOverThirtyMebibytesIsRolledBeforeTheNextLine)
{
    // The limit itself is still allowed: 30 * 1024 * 1024 = 31457280 bytes stays, and one byte
    // more is rolled.
    const struct
    {
        off_t size;
        bool rolled;
    } cases[] = {{31457280, false}, {31457281, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.size);
        // Each case starts with an empty folder, as the list of file names is compared in full.
        fs::remove_all(folder);
        fs::create_directories(folder);
        MakeFileOfSize(folder / "2021-05-18.txt", c.size);
        TLogUtil log(Options());
        // Moving the clock one second on after the writer is made separates the two moments: the
        // rolled file is named with second 07, while the line is stamped with second 08.
        clock->SetLocalTime(2021, 5, 18, 9, 3, 8, 0);
        log.Add("next");
        ASSERT_TRUE(log.Flush());
        const std::string line = "2021-05-18 09:03:08:000:  next\r\n";
        if (c.rolled) {
            // Rolled when the writer was prepared (09:03:07), so the new line starts a new file.
            EXPECT_EQ(FileNames(folder),
                      (std::vector<std::string>{"2021-05-18-09-03-07.txt", "2021-05-18.txt"}));
            EXPECT_EQ(fs::file_size(folder / "2021-05-18-09-03-07.txt"), c.size);
            EXPECT_EQ(ReadAll(folder / "2021-05-18.txt"), line);
        } else {
            EXPECT_EQ(FileNames(folder), std::vector<std::string>{"2021-05-18.txt"});
            // The new line is 32 bytes, so the file that was not rolled ends at 31457280 + 32 =
            // 31457312 bytes. That is over the limit, but the size counts only before the next
            // line.
            EXPECT_EQ(fs::file_size(folder / "2021-05-18.txt"), c.size + line.size());
        }
        // The next case must prepare its writer at 09:03:07 again; left at 09:03:08, the clock
        // would give the rolled file another name than the one expected.
        clock->SetLocalTime(2021, 5, 18, 9, 3, 7, 45);
    }
}

TEST_F(TLogUtilTest, RollingWhileRunningKeepsEveryLine)
{
    // Lines of 34 bytes and a limit of 70: the file is rolled when a fourth line would follow
    // three (102 > 70). Two rolls in one second must not overwrite each other.
    TLogUtil log(Options(70));
    std::string expectedAll;
    // The file grows 34, 68, 102: at 68 the third line still goes in, at 102 the fourth causes a
    // roll. Seven lines therefore split into 0 to 2, 3 to 5 and 6.
    for (int i = 0; i < 7; ++i) {
        const std::string text = "line " + std::to_string(i);
        log.Add(text);
        ASSERT_TRUE(log.Flush());
        expectedAll += "2021-05-18 09:03:07:045:  " + text + "\r\n";
    }
    EXPECT_EQ(FileNames(folder), (std::vector<std::string>{"2021-05-18-09-03-07-1.txt",
                                                           "2021-05-18-09-03-07.txt",
                                                           "2021-05-18.txt"}));
    // The files are joined in the order they were rolled, not in name order: the one without a
    // number is the first of that second, "-1" the next. Joined this way they must give back the
    // whole log with no line lost, doubled or moved.
    const std::string first = ReadAll(folder / "2021-05-18-09-03-07.txt");
    const std::string second = ReadAll(folder / "2021-05-18-09-03-07-1.txt");
    const std::string current = ReadAll(folder / "2021-05-18.txt");
    EXPECT_EQ(first.size(), 102u);
    EXPECT_EQ(first + second + current, expectedAll);
}

TEST_F(TLogUtilTest, AnUnwritableFolderFallsBackToTheUserFolder)
{
    // A folder below a plain file cannot be created, not even by root.
    WriteFile(root / "plain", "x");
    TLogOptions options = Options();
    options.folder = root / "plain" / "LogRecord";
    TLogUtil log(options);
    // The choice of folder is already visible after construction, before a line has been added.
    EXPECT_EQ(log.CurrentFolder(), root / "fallback");
    log.Add("here");
    ASSERT_TRUE(log.Flush());
    EXPECT_EQ(ReadAll(root / "fallback" / "2021-05-18.txt"), "2021-05-18 09:03:07:045:  here\r\n");
}

TEST_F(TLogUtilTest, TheDefaultFallbackIsThePerUserDataFolder)
{
    // Set before the options and the writer are made, so that it is in place whichever of them
    // looks up the default.
    TScopedEnv dataHome("XDG_DATA_HOME", (root / "home").string());
    WriteFile(root / "plain", "x");
    TLogOptions options;
    options.folder = root / "plain" / "LogRecord";
    options.clock = clock;
    TLogUtil log(options);
    const fs::path used = log.CurrentFolder();
    EXPECT_EQ(used.filename(), "LogRecord");
    // rfind with position 0 can match only at the start, so this tests for a prefix. The added "/"
    // keeps a sibling such as "home2" from passing as "home".
    EXPECT_EQ(used.string().rfind((root / "home").string() + "/", 0), 0u) << used;
    log.Add("user");
    ASSERT_TRUE(log.Flush());
    EXPECT_TRUE(fs::exists(used / "2021-05-18.txt"));
}

TEST_F(TLogUtilTest, NoUsableFolderDropsLinesQuietly)
{
    WriteFile(root / "plain", "x");
    TLogOptions options = Options();
    options.folder = root / "plain" / "a";
    options.fallbackFolder = root / "plain" / "b";
    TLogUtil log(options);
    EXPECT_TRUE(log.CurrentFolder().empty());
    log.Add("lost");
    // Flush succeeds although the line went nowhere: true means that nothing is left waiting, not
    // that the text is on disk.
    EXPECT_TRUE(log.Flush());
    // The writer goes on: once a folder is usable again lines arrive.
    fs::remove(root / "plain");
    // With the plain file gone, "plain/a" can be created, and the writer tries its folders again
    // for this line.
    log.Add("found");
    ASSERT_TRUE(log.Flush());
    // The file holds just the new line: a dropped line is not kept and written later. The line is
    // in "a", so the main folder is preferred again over the fallback.
    EXPECT_EQ(ReadAll(root / "plain" / "a" / "2021-05-18.txt"),
              "2021-05-18 09:03:07:045:  found\r\n");
}

TEST_F(TLogUtilTest, TheEnvironmentVariableChoosesTheDefaultFolder)
{
    TScopedEnv logDir("KQ_LOG_DIR", (root / "fromenv").string());
    TLogOptions options;
    options.clock = clock;
    TLogUtil log(options);
    EXPECT_EQ(log.CurrentFolder(), root / "fromenv");
    log.Add("env");
    ASSERT_TRUE(log.Flush());
    EXPECT_EQ(ReadAll(root / "fromenv" / "2021-05-18.txt"), "2021-05-18 09:03:07:045:  env\r\n");
}

TEST_F(TLogUtilTest, LinesQueuedBeforeShutdownAreStillWritten)
{
    {
        // No Flush here: leaving the block destroys the writer, and the destructor has to write
        // what is still queued before the file is read.
        TLogUtil log(Options());
        for (int i = 0; i < 100; ++i)
            log.Add(std::to_string(i));
    }
    std::istringstream lines(ReadAll(folder / "2021-05-18.txt"));
    std::string line;
    int expected = 0;
    // getline removes only "\n", so the "\r" remains and is part of the expected text. If the file
    // were missing the loop would not run, and the count after it would fail.
    while (std::getline(lines, line))
        EXPECT_EQ(line, "2021-05-18 09:03:07:045:  " + std::to_string(expected++) + "\r");
    EXPECT_EQ(expected, 100);
}

TEST_F(TLogUtilTest, ManyThreadsLoggingAtOnceLoseNothingAndKeepTheirOrder)
{
    // Without an installed writer the call reports false instead of failing. This has to come
    // before Install.
    EXPECT_FALSE(TLogUtil::AddToProgramLog("no writer installed yet"));
    constexpr int kThreads = 8;
    constexpr int kLines = 2000;
    {
        // No clock is set, so real time is used. The stamps are therefore matched by pattern only,
        // and the lines may spread over two daily files if midnight passes during the run.
        TLogOptions options;
        options.folder = folder;
        options.fallbackFolder = root / "fallback";
        TLogUtil log(options);
        // The writer is installed by address, so it has to outlive its users: the threads are
        // joined before the block ends and destroys it.
        TLogUtil::Install(&log);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([t] {
                for (int i = 0; i < kLines; ++i)
                    WriteLog("thread " + std::to_string(t) + " line " + std::to_string(i));
            });
        WriteLog(QStringLiteral("from a QString: 车牌"));
        for (auto &thread : threads)
            thread.join();
    } // uninstalls itself and writes what is queued

    EXPECT_FALSE(TLogUtil::AddToProgramLog("writer gone"));
    // Group 2 is the thread number and group 3 the line number; both stay unmatched for the one
    // line that came from a QString.
    const std::regex format(
        R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}:\d{3}:  (thread (\d+) line (\d+)|from a QString: 车牌)\r)");
    // next[t] is the line number expected next from thread t. Lines of different threads may mix
    // freely, but within one thread the numbers must rise by one. After a mismatch counting
    // resumes from the number found, so one gap is reported once.
    std::vector<int> next(kThreads, 0);
    int total = 0;
    for (const auto &name : FileNames(folder)) {
        std::istringstream lines(ReadAll(folder / name));
        std::string line;
        while (std::getline(lines, line)) {
            std::smatch match;
            ASSERT_TRUE(std::regex_match(line, match, format)) << line;
            ++total;
            if (!match[2].matched)
                continue;
            const int t = std::stoi(match[2]);
            EXPECT_EQ(std::stoi(match[3]), next[t]) << "thread " << t;
            next[t] = std::stoi(match[3]) + 1;
        }
    }
    // 8 * 2000 lines from the threads and one from the main thread make 16001.
    EXPECT_EQ(total, kThreads * kLines + 1);
}

TEST_F(TLogUtilTest, AtStartLogFilesOlderThanTheKeptDaysAreDeletedAndNothingElse)
{
    // Today is 2021-05-18 (the fixture's clock); 30 days kept: 2021-04-18 is the oldest kept.
    fs::create_directories(folder);
    struct TCase
    {
        const char *name;
        bool kept;
    };
    // All these files are created moments before the writer starts, so their age can come only
    // from the date in the name, not from their modification time. A rolled file's age is likewise
    // judged by its date part.
    const TCase cases[] = {
        {"2021-05-18.txt", true},
        {"2021-04-18.txt", true},
        {"2021-04-17.txt", false},
        {"2020-12-31.txt", false},
        {"2021-04-17-10-11-12.txt", false},   // rolled
        {"2021-04-17-10-11-12-3.txt", false}, // rolled twice in one second
        {"2021-04-20-10-11-12.txt", true},
        {"2001-01-01-notes.txt", true},       // not a log file's name
        {"2001-01-01.txt.bak", true},
        {"readme.txt", true},
    };
    for (const TCase &c : cases)
        WriteFile(folder / c.name, "x");
    fs::create_directories(folder / "2001-01-02.txt"); // a folder of that name stays too

    TLogOptions options = Options();
    options.keepDays = 30;
    {
        TLogUtil log(options);
        log.Add("started");
        ASSERT_TRUE(log.Flush());
    }
    // Checked after the writer is gone, so its start-up clean-up can no longer be under way.
    for (const TCase &c : cases)
        EXPECT_EQ(fs::exists(folder / c.name), c.kept) << c.name;
    EXPECT_TRUE(fs::is_directory(folder / "2001-01-02.txt"));

    // 0 keeps everything.
    WriteFile(folder / "1999-01-01.txt", "x");
    options.keepDays = 0;
    {
        TLogUtil log(options);
        // Nothing was added, so this also shows that flushing an empty queue succeeds.
        ASSERT_TRUE(log.Flush());
    }
    EXPECT_TRUE(fs::exists(folder / "1999-01-01.txt"));
}

TEST_F(TLogUtilTest, TheKeptDaysComeFromTheVariableElseThirty)
{
    {
        TScopedEnv days("KQ_LOG_KEEP_DAYS", "7");
        EXPECT_EQ(TLogUtil::DefaultKeepDays(), 7);
    }
    // Unusable values give the default and are not pulled to the nearest allowed number: -3
    // becomes 30, not 0, which would mean keeping everything.
    for (const char *bad : {"", "-3", "seven", "99999999"}) {
        TScopedEnv days("KQ_LOG_KEEP_DAYS", bad);
        EXPECT_EQ(TLogUtil::DefaultKeepDays(), 30) << bad;
    }
}

TEST_F(TLogUtilTest, WithoutAFolderNamedTheLogGoesToTheDataFolderNeverBesideTheProgram)
{
    TScopedEnv logDir("KQ_LOG_DIR", "");
    TScopedEnv dataDir("KQ_DATA_DIR", (root / "data").string());
    TLogOptions options;
    options.clock = clock;
    TLogUtil log(options);
    // The log gets its own "LogRecord" folder below the data folder instead of writing into the
    // data folder directly.
    EXPECT_EQ(log.CurrentFolder(), root / "data" / "LogRecord");
}
