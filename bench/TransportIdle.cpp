// CPU time and voluntary context switches of a process that holds one open sender with
// heartbeat and otherwise idles (with the program log writer running, as in ledconf).
//
//   bench_TransportIdle [--seconds N] [--device ADDRESS] [--echo]
//
// Without --device the heartbeats go to a loopback address where nothing listens. With --echo
// a child process plays the device and answers every heartbeat (its own costs are not
// counted), so the receive path and the online flag are part of the figure.
// Prints one line: seconds, heartbeats expected, CPU ms, voluntary switches, switches per
// second, then the switches per thread.
#include "infra/TLogUtil.h"
#include "transport/TUDPService.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>

namespace {

struct TUsage
{
    double cpuMs = 0;
    long voluntary = 0;
};

TUsage Now()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    TUsage r;
    r.cpuMs = (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 +
              (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
    r.voluntary = u.ru_nvcsw;
    return r;
}

// Voluntary switches per thread (by thread name).
std::map<std::string, long> PerThread()
{
    std::map<std::string, long> result;
    DIR *dir = ::opendir("/proc/self/task");
    if (!dir)
        return result;
    while (dirent *e = ::readdir(dir)) {
        if (e->d_name[0] == '.')
            continue;
        const std::string base = std::string("/proc/self/task/") + e->d_name;
        std::ifstream status(base + "/status");
        std::string line, name;
        long count = 0;
        while (std::getline(status, line)) {
            if (line.rfind("Name:", 0) == 0)
                name = line.substr(6);
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                count = std::stol(line.substr(24));
        }
        result[name + "/" + e->d_name] = count;
    }
    ::closedir(dir);
    return result;
}

// The echoing device: answers every datagram with the same bytes.
pid_t StartEcho(const char *address)
{
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_port = htons(5000);
    ::inet_pton(AF_INET, address, &sin.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&sin), sizeof(sin)) != 0)
        ::_exit(1);
    for (;;) {
        std::uint8_t buffer[2048];
        sockaddr_in from{};
        socklen_t len = sizeof(from);
        const ssize_t got =
            ::recvfrom(fd, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr *>(&from), &len);
        if (got > 0)
            ::sendto(fd, buffer, static_cast<size_t>(got), 0, reinterpret_cast<sockaddr *>(&from),
                     len);
    }
}

} // namespace

int main(int argc, char **argv)
{
    int seconds = 10;
    std::string device = "127.77.200.1";
    bool echo = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc)
            seconds = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--device") && i + 1 < argc)
            device = argv[++i];
        else if (!std::strcmp(argv[i], "--echo"))
            echo = true;
    }
    const pid_t child = echo ? StartEcho(device.c_str()) : 0;

    QCoreApplication app(argc, argv);
    QTemporaryDir logDir;
    TLogOptions options;
    options.folder = logDir.path().toStdString();
    TLogUtil log(options);
    TLogUtil::Install(&log);

    TFrameReceiver owner;
    TUDPService service(&owner);
    bool opened = false;
    for (int hint = 1; hint < 100 && !opened; ++hint)
        opened = service.OpenSender(QString::fromStdString(device), hint, TSocketType::Unicast);
    if (!opened) {
        std::fprintf(stderr, "could not open a sender\n");
        return 1;
    }
    // Settle (first heartbeat, thread start-up) before counting.
    QTimer::singleShot(1000, &app, [&] {
        const TUsage before = Now();
        const auto threadsBefore = PerThread();
        QTimer::singleShot(seconds * 1000, &app, [&, before, threadsBefore] {
            const TUsage after = Now();
            const long switches = after.voluntary - before.voluntary;
            std::printf("seconds %d heartbeats %d online %d cpu_ms %.1f voluntary %ld per_s %.2f |",
                        seconds, seconds * 1000 / 2000,
                        service.IsOnline(QString::fromStdString(device)) ? 1 : 0,
                        after.cpuMs - before.cpuMs, switches,
                        static_cast<double>(switches) / seconds);
            for (const auto &[name, count] : PerThread()) {
                const auto it = threadsBefore.find(name);
                std::printf(" %s=%ld", name.c_str(),
                            count - (it == threadsBefore.end() ? 0 : it->second));
            }
            std::printf("\n");
            app.quit();
        });
    });
    const int rc = app.exec();
    if (child > 0) {
        ::kill(child, SIGTERM);
        ::waitpid(child, nullptr, 0);
    }
    TLogUtil::Install(nullptr);
    return rc;
}
