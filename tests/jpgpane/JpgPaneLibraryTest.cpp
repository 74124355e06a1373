// libJpgPane.so as an outside program uses it: only the three exported functions.
// clang-format off
// Qt first: Xlib defines names (Status, Bool, CursorShape) that Qt headers use.
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include "TTestWindow.h"
// clang-format on

#include "jpgpane/JpgPane.h"
#include "support/TestEnv.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// The library's calls of the drawing set-up land here first (this program exports these
// names), are counted and passed on to libdraw.
namespace {
std::atomic<int> g_drawInits{0};
std::atomic<int> g_drawFinis{0};

int CallNext(const char *name)
{
    void *next = dlsym(RTLD_NEXT, name);
    if (next == nullptr)
        return 0;
    int (*function)();
    static_assert(sizeof function == sizeof next);
    std::memcpy(&function, &next, sizeof next);
    return function();
}
} // namespace

extern "C" __attribute__((visibility("default"))) int draw_init(void)
{
    ++g_drawInits;
    return CallNext("draw_init");
}

extern "C" __attribute__((visibility("default"))) int draw_fini(void)
{
    ++g_drawFinis;
    return CallNext("draw_fini");
}

namespace {

TEST(JpgPaneLibraryTest, InitAndReleaseTakeAndGiveBackTheDrawingSetUpOnce)
{
    const int inits = g_drawInits, finis = g_drawFinis;
    JpgPaneContext *first = JpgPane_Init();
    JpgPaneContext *second = JpgPane_Init();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(g_drawInits, inits + 2);
    EXPECT_EQ(g_drawFinis, finis);
    JpgPane_Release(first);
    EXPECT_EQ(g_drawFinis, finis + 1);
    JpgPane_Release(second);
    EXPECT_EQ(g_drawFinis, finis + 2);
    EXPECT_EQ(g_drawInits, inits + 2);
}

TEST(JpgPaneLibraryTest, CallsWithoutAContext)
{
    const int inits = g_drawInits, finis = g_drawFinis;
    JpgPane_Release(nullptr);
    const auto jpeg = MakeJpeg(16, 16, Solid({1, 2, 3}));
    EXPECT_EQ(JpgPane_showPic(nullptr, jpeg.data(), static_cast<int32_t>(jpeg.size()), 0), 0);
    EXPECT_EQ(g_drawInits, inits);
    EXPECT_EQ(g_drawFinis, finis) << "releasing no context must not call draw_fini";
}

TEST(JpgPaneLibraryTest, ContextThatCannotBeAllocatedIsNull)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "an address-space limit cannot be combined with a sanitizer's shadow memory";
#endif
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Leave the child a few megabytes of address space: less than one pixel buffer.
        long pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        const rlim_t limit =
            static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (4u << 20);
        const rlimit cap{limit, limit};
        if (setrlimit(RLIMIT_AS, &cap) != 0)
            _exit(3);
        const int inits = g_drawInits, finis = g_drawFinis;
        JpgPaneContext *context = JpgPane_Init();
        if (context != nullptr)
            _exit(1);
        // The set-up reference taken for the failed context is given back.
        _exit(g_drawInits - inits == 1 && g_drawFinis - finis == 1 ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "1: got a context anyway, 2: draw_init/draw_fini unbalanced, 3: no address limit";
}

TEST(JpgPaneLibraryTest, PaintsThroughTheSharedLibrary)
{
    KQ_OPEN_TEST_WINDOW(window, 0, 0, 333, 201);
    JpgPaneContext *context = JpgPane_Init();
    ASSERT_NE(context, nullptr);
    const TRgb teal{20, 160, 170};
    const auto jpeg = MakeJpeg(200, 100, Solid(teal));
    EXPECT_EQ(
        JpgPane_showPic(context, jpeg.data(), static_cast<int32_t>(jpeg.size()), window->Id()), 1);
    JpgPane_Release(context);
    // What was painted stays after the release.
    auto snapshot = window->Grab();
    ASSERT_TRUE(snapshot);
    for (auto [x, y] : {std::pair{0, 0}, {166, 100}, {332, 200}})
        EXPECT_TRUE(Near(snapshot->At(x, y), teal, 12)) << "at (" << x << "," << y << ")";
}

TEST(JpgPaneLibraryTest, ExampleProgramLoadsTheLibraryAndPaintsAFile)
{
    // Held open while the example runs: an X server that resets when its last client leaves
    // would otherwise refuse the example for a moment.
    Display *probe = OpenTestDisplay();
    if (probe == nullptr)
        GTEST_SKIP() << "no X display can be opened; run the tests under xvfb-run";
    char path[] = "/tmp/jpgpane_example_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const auto jpeg = MakeJpeg(320, 180, Gradient(320, 180));
    ASSERT_EQ(write(fd, jpeg.data(), jpeg.size()), static_cast<ssize_t>(jpeg.size()));
    close(fd);

    QProcess example;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("JPGPANE_LIB"), QStringLiteral(JPGPANE_LIB_PATH));
    example.setProcessEnvironment(environment);
    example.start(QString::fromStdString(kqtest::BinDir() + "/jpgpane_example"),
                  {QStringLiteral("--once"), QString::fromUtf8(path)});
    EXPECT_TRUE(example.waitForFinished(60000));
    EXPECT_EQ(example.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(example.exitCode(), 0) << example.readAllStandardError().toStdString();
    unlink(path);
    XCloseDisplay(probe);
}

} // namespace
