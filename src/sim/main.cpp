// parksim: a simulated car park with display boards, for trying the tools without hardware.
#include "sim/TSimPark.h"
#include "sim/TSimRawCam.h"

#include "kq_version.h"

#include <csignal>
#include <cstdio>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    TSimParkOptions options;
    bool help = false;
    std::string error;
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "--version") {
        if (args.size() > 1) {
            std::fprintf(stderr, "parksim: --version takes nothing after it\n%s%s",
                         TSimParkOptions::Usage(), TSimRawCams::Usage());
            return 2;
        }
        std::printf("parksim %s\n", KQ_VERSION);
        return 0;
    }
    std::vector<TSimRawCamConfig> rawCams;
    if (!TSimRawCams::TakeOptions(&args, &rawCams, &error) ||
        !TSimParkOptions::Parse(args, &options, &help, &error)) {
        std::fprintf(stderr, "parksim: %s\n%s%s", error.c_str(), TSimParkOptions::Usage(),
                     TSimRawCams::Usage());
        return 2;
    }
    if (help) {
        std::fputs(TSimParkOptions::Usage(), stdout);
        std::fputs(TSimRawCams::Usage(), stdout);
        return 0;
    }

    // SIGTERM and SIGINT end the loop through a descriptor; a closed stdout is not fatal.
    std::signal(SIGPIPE, SIG_IGN);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
    const int stopFd = signalfd(-1, &stopSignals, SFD_CLOEXEC | SFD_NONBLOCK);
    if (options.exitWithParent) {
        // The signal comes through the same descriptor; a parent already gone ends it at once.
        const pid_t parent = getppid();
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            return 0;
    }

    TSimRawCams cams(std::move(rawCams), [](const std::string &line) {
        std::fputs((line + "\n").c_str(), stdout);
        std::fflush(stdout);
    });
    if (!cams.Start(&error)) {
        std::fprintf(stderr, "parksim: %s\n", error.c_str());
        return 1;
    }
    TSimPark park(std::move(options));
    if (!park.Open(&error)) {
        std::fprintf(stderr, "parksim: %s\n", error.c_str());
        return 1;
    }
    return park.Run(stopFd);
}
