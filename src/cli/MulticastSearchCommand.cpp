// ledctl search without --ip: the multicast search in the program itself (no Qt, no module),
// one line per device as its answer comes, or one JSON array at the end.
#include "cli/TCliSearch.h"

#include "cli/TDeviceListJson.h"
#include "net/TMulticastSearch.h"
#include "net/TNetInterfaces.h"

#include <csignal>
#include <ostream>

#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

// Answers kept for the JSON list; the rest are counted and said on stderr.
constexpr std::size_t MaxListed = 65536;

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

int RunSearchInProgram(TCliContext &ctx)
{
    if (ctx.WantsHelp()) {
        PrintSearchHelp(ctx);
        return CliOk;
    }
    const TSearchOptions options = TSearchOptions::Take(ctx);
    if (!options.addresses.empty())
        return CliInModule;
    return RunMulticastSearch(ctx, options);
}

int RunMulticastSearch(TCliContext &ctx, const TSearchOptions &options)
{
    TStopSignals stop;
    TMulticastSearch search;
    std::string why;
    if (!search.Start(&why)) {
        ctx.Err() << "ledctl: 通讯初始化失败 (the search sender could not be made)\n";
        return CliFailed;
    }
    std::size_t found = 0;
    std::vector<TDeviceListEntry> listed;
    std::ostream &out = ctx.Out();
    search.Run(
        options.timeoutMs, stop.Fd(),
        [&](const TDeviceRecord &d) {
            ++found;
            if (options.json) {
                if (listed.size() < MaxListed)
                    listed.push_back({d, {}});
                return;
            }
            out << d.ipAddress << '\t' << OrDash(d.typeName) << '\t' << OrDash(d.macAddress)
                << '\t' << OrDash(d.gateway) << '\t' << d.port << '\t'
                << OrDash(d.edition + d.laneState) << '\n';
        },
        // The lines of one burst of answers leave together, none waits for the next answer.
        [&] { out.flush(); });
    if (options.json) {
        // The network card whose subnet holds each device, as the list is written.
        for (TDeviceListEntry &entry : listed)
            entry.foundBy = TNetInterfaces::AdapterFor(entry.device.ipAddress);
        out << DeviceListJson(listed);
        if (found > listed.size())
            ctx.Err() << "ledctl: " << found - listed.size() << " further answers not listed (at most "
                      << MaxListed << " are kept)\n";
    }
    out.flush();
    return found == 0 ? CliFailed : CliOk;
}
