// kq_rawsearchd [ADAPTER...]: captures the raw Ethernet search replies of "005相机" cameras and
// sends one search frame per adapter (all Ethernet adapters that are up, or those named), then
// reports on standard output, one line each:
//   log TEXT        a line for the program log
//   denied ERROR    no right to capture (the capability is missing)
//   sent N          the frames are out (N adapters); always the last line of the start
//   found IP MAC    a camera answered
// It ends when its standard input closes or the process that started it ends.
#include "discovery/TRawSearch.h"

#include "kq_version.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

std::mutex g_outLock;

void Say(const std::string &line)
{
    std::string clean = line;
    for (char &c : clean)
        if (c == '\n' || c == '\r')
            c = ' ';
    std::lock_guard guard(g_outLock);
    std::fputs((clean + '\n').c_str(), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<std::string> only;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--version") {
            std::printf("kq_rawsearchd %s\n", KQ_VERSION);
            return 0;
        }
        if (arg == "--help" || arg == "-h") {
            std::printf("Usage: kq_rawsearchd [ADAPTER...]\n"
                        "The raw Ethernet camera search of ledconf and ledctl; they run it.\n");
            return 0;
        }
        // Names of adapters that are up; anything else is refused.
        bool known = false;
        for (const TRawSearch::TAdapter &adapter : TRawSearch::Adapters())
            known = known || adapter.name == arg;
        if (!known) {
            std::fprintf(stderr, "kq_rawsearchd: '%s' is no Ethernet adapter that is up\n", argv[i]);
            Say("sent 0");
            return 2;
        }
        only.push_back(arg);
    }
    // Ends with its parent; a parent gone already ends it now.
    const pid_t parent = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent)
        return 0;
    std::signal(SIGPIPE, SIG_DFL);

    TRawSearch search;
    search.SetInProcess(true);
    search.SetLogSink([](const QString &text) { Say("log " + text.toStdString()); });
    QObject::connect(&search, &TRawSearch::CaptureDenied, &search,
                     [](const QString &error) { Say("denied " + error.toStdString()); },
                     Qt::DirectConnection);
    QObject::connect(&search, &TRawSearch::CameraFound, &search,
                     [](const QString &ip, const QString &mac) {
                         Say("found " + ip.toStdString() + ' ' + mac.toStdString());
                     },
                     Qt::DirectConnection);
    const int sent = search.Start(only);
    Say("sent " + std::to_string(sent));
    if (sent == 0)
        return 0;
    // Until standard input closes.
    char buffer[256];
    while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
    search.Close();
    return 0;
}
