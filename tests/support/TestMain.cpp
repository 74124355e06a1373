#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

#if defined(__SANITIZE_THREAD__)
// glibc guards its time-zone state with an internal lock that ThreadSanitizer cannot see, so
// local-time conversions on two threads at once (log stamps, time texts in log lines) are
// reported as races inside tzset.
extern "C" const char *__tsan_default_suppressions()
{
    return "race:tzset_internal\n";
}

// Tests start programs (parksim, ledctl) with QProcess while worker threads run; the child only
// execs, which ThreadSanitizer's default would refuse ("starting new threads after
// multi-threaded fork").
extern "C" const char *__tsan_default_options()
{
    return "die_after_fork=0";
}
#endif
