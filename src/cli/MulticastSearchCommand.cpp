// ledctl search without --ip and --json: the multicast search in the program itself (no Qt, no
// module), one line per device as its answer comes.
#include "cli/TCliSearch.h"

#include "net/TMulticastSearch.h"

#include <csignal>
#include <ostream>

#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

std::string_view OrDash(std::string_view text)
{
    return text.empty() ? std::string_view("-") : text;
}

// SIGINT and SIGTERM end the search instead of the process (the sockets close cleanly and the
// exit status says whether a device answered): blocked, and read through a descriptor the
// search watches.
class TStopSignals final
{
public:
    TStopSignals()
    {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        sigaddset(&set, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
        m_fd = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    }
    ~TStopSignals()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    TStopSignals(const TStopSignals &) = delete;
    TStopSignals &operator=(const TStopSignals &) = delete;
    int Fd() const { return m_fd; }

private:
    int m_fd = -1;
};

} // namespace

int RunMulticastSearch(TCliContext &ctx)
{
    if (ctx.WantsHelp()) {
        PrintSearchHelp(ctx);
        return CliOk;
    }
    const TSearchOptions options = TSearchOptions::Take(ctx);
    if (options.json || !options.addresses.empty())
        return CliInModule;

    TStopSignals stop;
    TMulticastSearch search;
    std::string why;
    if (!search.Start(&why)) {
        ctx.Err() << "ledctl: 通讯初始化失败 (the search sender could not be made)\n";
        return CliFailed;
    }
    std::size_t found = 0;
    std::ostream &out = ctx.Out();
    search.Run(
        options.timeoutMs, stop.Fd(),
        [&](const TDeviceRecord &d) {
            ++found;
            out << d.ipAddress << '\t' << OrDash(d.typeName) << '\t' << OrDash(d.macAddress)
                << '\t' << OrDash(d.gateway) << '\t' << d.port << '\t'
                << OrDash(d.edition + d.laneState) << '\n';
        },
        // The lines of one burst of answers leave together, none waits for the next answer.
        [&] { out.flush(); });
    out.flush();
    return found == 0 ? CliFailed : CliOk;
}
