/*
 * Tests the shared-memory flag calls KQ_ShareMemWrite, KQ_ShareMemRead and KQ_ShareMemDele against
 * real POSIX shared memory. The raw helpers go around the library: RawSegment shows the bytes a
 * write really left, and MakeForeignSegment plants contents the library would not produce itself.
 * Segments get their names from the fixture, which remembers them and unlinks them after the test,
 * even when an assertion ends it early. The closing tests bring in other processes, first forked
 * children racing on one segment, then a separately started example program.
 */
#include "sharemem/KqShareMem.h"

#include "support/TestEnv.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Bytes of a segment as the shared memory facility holds it; false when it does not exist.
bool RawSegment(const std::string &name, std::vector<unsigned char> *bytes)
{
    // Without O_CREAT, so checking that a segment is absent cannot bring it into being.
    const int fd = ::shm_open(("/" + name).c_str(), O_RDONLY, 0);
    if (fd < 0)
        return false;
    struct stat info
    {
    };
    ::fstat(fd, &info);
    bytes->assign(static_cast<std::size_t>(info.st_size), 0);
    if (!bytes->empty()) {
        // A fatal ASSERT needs a void function; this one returns bool, so a short read is recorded
        // and the test goes on.
        EXPECT_EQ(::pread(fd, bytes->data(), bytes->size(), 0), info.st_size);
    }
    ::close(fd);
    return true;
}

// A segment made by some other program, of any size.
void MakeForeignSegment(const std::string &name, const std::vector<unsigned char> &bytes)
{
    const int fd = ::shm_open(("/" + name).c_str(), O_CREAT | O_RDWR | O_TRUNC, 0600);
    // A fatal failure here leaves only this helper; the calling test carries on.
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(bytes.size())), 0);
    // Empty input still leaves an existing segment of size 0, which is a different case from a
    // missing one.
    if (!bytes.empty()) {
        ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    }
    ::close(fd);
}

class KqShareMemTest : public ::testing::Test
{
protected:
    // Names unique to this process and test, so parallel runs never meet.
    std::string Name(const std::string &suffix = "flag")
    {
        // The suffix separates segments within one test. In DeleteRemovesTheSegmentOnce, process
        // 4711 gets "kqtest_4711_DeleteRemovesTheSegmentOnce_flag".
        const std::string name = "kqtest_" + std::to_string(::getpid()) + "_" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                                 "_" + suffix;
        m_names.push_back(name);
        return name;
    }

    void TearDown() override
    {
        // Names already deleted, or never written, make shm_unlink fail; the result is ignored
        // because only the absence of the segment matters.
        for (const std::string &name : m_names)
            ::shm_unlink(("/" + name).c_str());
    }

    static int32_t Flag(const std::string &name)
    {
        // -7 is neither flag value, so a read that reports success without storing a flag shows up
        // in the caller's comparison.
        int32_t flag = -7;
        EXPECT_EQ(KQ_ShareMemRead(name.c_str(), &flag), 0);
        return flag;
    }

private:
    std::vector<std::string> m_names;
};

TEST_F(KqShareMemTest, WriteStoresTheLowByteInFourBytesAndReadTestsForOnes)
{
    struct Case
    {
        int32_t value;
        unsigned char stored;
        int32_t flag;
    };
    // Only the low byte counts: 257 is 0x101, so 0x01 is stored four times and reads as 1, while
    // 255 stores 0xFF and reads as 0. -255 is 0xFFFFFF01 and so also reads as 1.
    const Case cases[] = {
        {1, 0x01, 1},   {0, 0x00, 0},    {2, 0x02, 0},  {257, 0x01, 1},
        {255, 0xFF, 0}, {-255, 0x01, 1}, {-1, 0xFF, 0}, {0x7FFFFF01, 0x01, 1},
    };
    const std::string name = Name();
    // All cases share one name, so each write after the first must replace what the previous one
    // left.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        ASSERT_EQ(KQ_ShareMemWrite(name.c_str(), c.value), 0);
        std::vector<unsigned char> bytes;
        ASSERT_TRUE(RawSegment(name, &bytes));
        EXPECT_EQ(bytes, std::vector<unsigned char>(4, c.stored));
        EXPECT_EQ(Flag(name), c.flag);
    }
}

TEST_F(KqShareMemTest, MissingOrEmptyNamesAreRefused)
{
    // The cast gives both list elements the same type; nullptr beside a string literal would not
    // deduce.
    for (const char *name : {static_cast<const char *>(nullptr), ""}) {
        EXPECT_EQ(KQ_ShareMemWrite(name, 1), -1);
        int32_t flag = -7;
        EXPECT_EQ(KQ_ShareMemRead(name, &flag), -1);
        EXPECT_EQ(flag, 1) << "the flag is set to 1 before the name is checked";
        EXPECT_EQ(KQ_ShareMemDele(name), -1);
    }
    // No place to put the flag: refused instead of writing through a null pointer.
    const std::string name = Name();
    // The segment exists and the name is valid, so the -1 below can only come from the null output
    // pointer.
    ASSERT_EQ(KQ_ShareMemWrite(name.c_str(), 1), 0);
    EXPECT_EQ(KQ_ShareMemRead(name.c_str(), nullptr), -1);
}

TEST_F(KqShareMemTest, NeverWrittenNameReadsClearAndCannotBeDeleted)
{
    const std::string name = Name();
    // A missing segment is a successful read of 0, whereas deleting it is an error.
    EXPECT_EQ(Flag(name), 0);
    EXPECT_EQ(KQ_ShareMemDele(name.c_str()), -1);
    std::vector<unsigned char> bytes;
    EXPECT_FALSE(RawSegment(name, &bytes)) << "reading must not create the segment";
}

TEST_F(KqShareMemTest, DeleteRemovesTheSegmentOnce)
{
    const std::string name = Name();
    ASSERT_EQ(KQ_ShareMemWrite(name.c_str(), 1), 0);
    ASSERT_EQ(Flag(name), 1);
    EXPECT_EQ(KQ_ShareMemDele(name.c_str()), 0);
    EXPECT_EQ(Flag(name), 0);
    EXPECT_EQ(KQ_ShareMemDele(name.c_str()), -1);
    // A new write after a delete starts a fresh segment.
    EXPECT_EQ(KQ_ShareMemWrite(name.c_str(), 1), 0);
    EXPECT_EQ(Flag(name), 1);
}

TEST_F(KqShareMemTest, ForeignSegmentsOfOtherSizesReadAsSetOnlyWhenAllBytesAreOne)
{
    struct Case
    {
        const char *what;
        std::vector<unsigned char> bytes;
        int32_t flag;
    };
    // The nine-byte case has its only wrong byte at the very end, so a reader that checks just the
    // first four or eight bytes would fail it. Zero bytes must read as clear, although no byte
    // differs from 1.
    const std::vector<Case> cases = {
        {"empty", {}, 0},
        {"one byte 1", {1}, 1},
        {"seven bytes 1", std::vector<unsigned char>(7, 1), 1},
        {"seven bytes, one 0", {1, 1, 0, 1, 1, 1, 1}, 0},
        {"last byte 2", {1, 1, 1, 1, 1, 1, 1, 1, 2}, 0},
        {"two pages of 1", std::vector<unsigned char>(8192, 1), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Size alone would clash: the two seven-byte cases become "7_1" and "7_0".
        const std::string name =
            Name(std::to_string(c.bytes.size()) + "_" + std::to_string(c.flag));
        MakeForeignSegment(name, c.bytes);
        EXPECT_EQ(Flag(name), c.flag);
        // The next write makes it a 4-byte flag again, growing or shrinking it.
        ASSERT_EQ(KQ_ShareMemWrite(name.c_str(), 1), 0);
        std::vector<unsigned char> bytes;
        ASSERT_TRUE(RawSegment(name, &bytes));
        EXPECT_EQ(bytes, std::vector<unsigned char>(4, 1));
    }
}

TEST_F(KqShareMemTest, NamesTheFacilityRejectsFailCleanly)
{
    // "/" + name must not be another way to reach name.
    const std::string name = Name();
    ASSERT_EQ(KQ_ShareMemWrite(name.c_str(), 1), 0);
    for (const std::string &bad :
         {std::string("kqtest/with/slashes"), std::string(400, 'n'), "/" + name}) {
        SCOPED_TRACE(bad);
        // Writes 0 while the good segment holds 1, so a write that slipped through to it would
        // show in the final check, as would a delete.
        EXPECT_EQ(KQ_ShareMemWrite(bad.c_str(), 0), -1);
        EXPECT_EQ(Flag(bad), 0);
        EXPECT_EQ(KQ_ShareMemDele(bad.c_str()), -1);
    }
    EXPECT_EQ(Flag(name), 1);
}

// Runs body in a child process until it returns (its result is the exit status) or is killed.
pid_t Spawn(const std::function<int()> &body)
{
    // The child must end in _exit: returning would run the rest of the tests a second time, and
    // the fixture's TearDown would unlink the segment under the other processes. A failed fork
    // gives -1, which the caller checks.
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(body());
    return pid;
}

TEST_F(KqShareMemTest, ReadSurvivesAnotherProcessShrinkingTheSegment)
{
    // A maker keeps making the segment 1 MiB of ones, a writer keeps cutting it to 4 bytes (a
    // flag write) or to nothing; a reader reads all the while and must neither die nor fail.
    const std::string name = Name();
    // Created before the forks, because maker and writer open it without O_CREAT.
    MakeForeignSegment(name, std::vector<unsigned char>(4, 1));
    const std::string path = "/" + name;
    const pid_t maker = Spawn([&] {
        const std::vector<unsigned char> ones(1 << 20, 1);
        const int fd = ::shm_open(path.c_str(), O_RDWR, 0);
        for (;;) {
            // Writing through pwrite rather than a mapping keeps the maker itself clear of SIGBUS
            // when the writer cuts the segment in between.
            if (::ftruncate(fd, static_cast<off_t>(ones.size())) != 0 ||
                ::pwrite(fd, ones.data(), ones.size(), 0) < 0)
                return 3;
        }
    });
    const pid_t writer = Spawn([&] {
        const int fd = ::shm_open(path.c_str(), O_RDWR, 0);
        for (unsigned i = 0;; ++i) {
            // Even rounds write the flag through the library, odd rounds cut the segment to 0
            // bytes. The conditional picks which failure test applies.
            if (i % 2 ? ::ftruncate(fd, 0) != 0 : KQ_ShareMemWrite(name.c_str(), 1) != 0)
                return 3;
        }
    });
    const pid_t reader = Spawn([&] {
        for (int i = 0; i < 20000; ++i) {
            int32_t flag = -7;
            // Either flag is right, since the contents change constantly; only a failed call or a
            // third value counts as an error.
            if (KQ_ShareMemRead(name.c_str(), &flag) != 0 || (flag != 0 && flag != 1))
                return 4;
        }
        return 0;
    });
    ASSERT_GT(maker, 0);
    ASSERT_GT(writer, 0);
    ASSERT_GT(reader, 0);
    int status = 0;
    // The reader is the only child that finishes by itself, so it is awaited while the other two
    // are still racing.
    ASSERT_EQ(::waitpid(reader, &status, 0), reader);
    for (const pid_t pid : {maker, writer}) {
        int other = 0;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &other, 0);
        // Death by SIGKILL proves the process was still looping; an exit with status 3 would mean
        // the race had stopped early.
        EXPECT_TRUE(WIFSIGNALED(other) && WTERMSIG(other) == SIGKILL)
            << "maker or writer stopped by itself: " << other;
    }
    // Checked first because WEXITSTATUS has meaning only after a normal exit.
    ASSERT_FALSE(WIFSIGNALED(status)) << "the reader died of signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Runs the example program (another process, loading the library by itself) and returns what
// it printed.
std::string RunExample(const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KQSHAREMEM_LIB"), QStringLiteral(KQSHAREMEM_LIB_PATH));
    process.setProcessEnvironment(environment);
    process.start(QString::fromStdString(kqtest::BinDir() + "/kqsharemem_example"), arguments);
    EXPECT_TRUE(process.waitForFinished(60000)) << process.errorString().toStdString();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.readAllStandardError().toStdString(), "");
    // Trimming drops the trailing newline, so callers can compare the whole output exactly.
    return process.readAllStandardOutput().trimmed().toStdString();
}

TEST_F(KqShareMemTest, AnotherProcessSeesWritesAndDeletes)
{
    const std::string name = Name();
    const QString qname = QString::fromStdString(name);

    EXPECT_EQ(RunExample({QStringLiteral("read"), qname}), "result=0 flag=0");
    ASSERT_EQ(KQ_ShareMemWrite(name.c_str(), 1), 0);
    EXPECT_EQ(RunExample({QStringLiteral("read"), qname}), "result=0 flag=1");
    ASSERT_EQ(KQ_ShareMemDele(name.c_str()), 0);
    EXPECT_EQ(RunExample({QStringLiteral("read"), qname}), "result=0 flag=0");

    // And the other way round: the other process writes and deletes, this one reads.
    EXPECT_EQ(RunExample({QStringLiteral("write"), qname, QStringLiteral("257")}), "result=0");
    EXPECT_EQ(Flag(name), 1);
    EXPECT_EQ(RunExample({QStringLiteral("dele"), qname}), "result=0");
    // This process read the flag as 1 just before, so a 0 here shows that the read follows the
    // other process's delete and keeps no stale view.
    EXPECT_EQ(Flag(name), 0);
    EXPECT_EQ(RunExample({QStringLiteral("dele"), qname}), "result=-1");
}

} // namespace
