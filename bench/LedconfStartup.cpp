// Start to first window: from starting the program until its window is mapped on the X
// display, for ledconf and, side by side, for a bare Qt program that opens one empty window
// (this program itself with --bare). Alternating runs, medians. Needs an X display (run under
// xvfb-run when there is none); ledconf starts without searching, so nothing goes on a network.
// With REFERENCE (another build's ledconf) that program runs in turn too, for before and after
// side by side in one run.
//   bench_LedconfStartup [RUNS] [REFERENCE]
#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

double NowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

bool HasMappedWindow(Display *display, Window window, const char *title, int depth = 0)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return false;
    bool found = false;
    for (unsigned i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display, children[i], &attributes) ||
            attributes.map_state != IsViewable)
            continue;
        XTextProperty name{};
        if (XGetTextProperty(display, children[i], &name, XInternAtom(display, "_NET_WM_NAME", False)) &&
            name.value) {
            found = std::strcmp(reinterpret_cast<const char *>(name.value), title) == 0;
            XFree(name.value);
        }
        if (!found && depth < 2)
            found = HasMappedWindow(display, children[i], title, depth + 1);
    }
    if (children)
        XFree(children);
    return found;
}

// Milliseconds from spawning argv until a viewable window titled `title` exists; -1 on failure.
double TimeToWindow(Display *display, const std::vector<std::string> &args, const char *title)
{
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    const double start = NowMs();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    double found = -1;
    while (NowMs() - start < 20000) {
        if (HasMappedWindow(display, DefaultRootWindow(display), title)) {
            found = NowMs() - start;
            break;
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return -1;
        usleep(500);
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return found;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--bare") == 0) {
        QApplication app(argc, argv);
        QWidget window;
        window.setWindowTitle(QStringLiteral("bare Qt window"));
        window.resize(680, 476);
        window.show();
        return QApplication::exec();
    }
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fputs("bench_LedconfStartup: no X display (run it under xvfb-run -a)\n", stderr);
        return 77;
    }
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string dir(self, n > 0 ? static_cast<std::size_t>(n) : 0);
    dir = dir.substr(0, dir.rfind('/'));
    char logs[] = "/tmp/kq-startup-XXXXXX";
    if (mkdtemp(logs))
        setenv("KQ_LOG_DIR", logs, 1);

    const std::string reference = argc > 2 ? argv[2] : "";
    const char *title = "Orvel显示屏配置工具v20210518.1.0";
    std::vector<double> ledconf, bare, before;
    for (int run = 0; run < runs; ++run) {
        ledconf.push_back(TimeToWindow(display, {dir + "/ledconf"}, title));
        bare.push_back(TimeToWindow(display, {std::string(self), "--bare"}, "bare Qt window"));
        std::printf("run %d: ledconf %.1f ms, bare Qt window %.1f ms", run + 1, ledconf.back(),
                    bare.back());
        if (!reference.empty()) {
            before.push_back(TimeToWindow(display, {reference}, title));
            std::printf(", reference ledconf %.1f ms", before.back());
        }
        std::printf("\n");
    }
    std::printf("median of %d: ledconf %.1f ms, bare Qt window %.1f ms, difference %.1f ms, "
                "ratio %.2f\n",
                runs, Median(ledconf), Median(bare), Median(ledconf) - Median(bare),
                Median(ledconf) / Median(bare));
    if (!reference.empty())
        std::printf("reference ledconf %.1f ms, ratio %.2f\n", Median(before),
                    Median(before) / Median(bare));
    XCloseDisplay(display);
    return 0;
}
