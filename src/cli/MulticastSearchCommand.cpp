// ledctl search without --ip: the multicast search in the program itself (no Qt, no module),
// one line per device as its answer comes, or one JSON array at the end.
#include "cli/TCliSearch.h"

#include "cli/TDeviceListJson.h"
#include "net/TMulticastSearch.h"
#include "net/TNetInterfaces.h"

#include "cli/TStopSignalFd.h"

#include <ostream>

namespace {

// Answers kept for the JSON list; the rest are counted and said on stderr.
constexpr std::size_t MaxListed = 65536;


} // namespace

void WriteDeviceLine(std::ostream &out, std::string_view ip, std::string_view type,
                     std::string_view mac, std::string_view gateway, int port,
                     std::string_view editionAndLane)
{
    const auto orDash = [](std::string_view text) { return text.empty() ? "-" : text; };
    out << ip << '\t' << orDash(type) << '\t' << orDash(mac) << '\t' << orDash(gateway) << '\t'
        << port << '\t' << orDash(editionAndLane) << '\n';
}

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
    TStopSignalFd stop;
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
            WriteDeviceLine(out, d.ipAddress, d.typeName, d.macAddress, d.gateway, d.port,
                            d.edition + d.laneState);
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
