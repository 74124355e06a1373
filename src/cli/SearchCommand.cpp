// ledctl search in the search module: the search by address (TUnicastSearch), one line per
// device as its answer comes, or one JSON array at the end. The multicast search is the
// program's own (MulticastSearchCommand.cpp, in kq_cli_core); the program runs it without
// loading this module, and a caller of the module's entry gets the same.
#include "cli/TCliContext.h"
#include "cli/TCliEventLoop.h"
#include "cli/TCliSearch.h"
#include "field/TAddressRange.h"
#include "field/TFoundDevice.h"
#include "field/TUnicastSearch.h"

#include <QCoreApplication>

#include <algorithm>
#include <ostream>

namespace {

QString Q(const std::string &text)
{
    return QString::fromStdString(text);
}
std::string U(const QString &text)
{
    return text.toStdString();
}

} // namespace

int RunSearch(TCliContext &ctx)
{
    if (ctx.WantsHelp()) {
        PrintSearchHelp(ctx);
        return CliOk;
    }
    const TSearchOptions taken = TSearchOptions::Take(ctx);
    QStringList given;
    for (const std::string &text : taken.addresses)
        given << Q(text);
    if (!given.isEmpty()) {
        QString error;
        const auto addresses = TAddressRange::ParseList(given.join(QLatin1Char(',')), &error);
        if (!addresses)
            TCliContext::Fail(U(error));
        TEventLoop loop;
        loop.StopOnSignals();
        TUnicastSearch search;
        TFoundDevices found;
        QObject::connect(&search, &TUnicastSearch::DeviceFound, &search,
                         [&](const TDeviceInfo &info, const QString &foundBy) {
                             found << TFoundDevice::FromInfo(info, foundBy);
                             if (taken.json)
                                 return;
                             WriteDeviceLine(ctx.Out(), U(info.ipAddress), U(info.typeName),
                                             U(info.macAddress), U(info.gateway), info.port,
                                             U(info.edition + info.laneState));
                         });
        QObject::connect(&search, &TUnicastSearch::Finished, &search,
                         [] { QCoreApplication::exit(0); });
        TUnicastSearch::TOptions options;
        options.ratePerSecond = taken.rate;
        options.waitMs = std::min(taken.timeoutMs, 60000);
        if (!search.Start(*addresses, QStringLiteral("按地址 ") + given.join(QLatin1Char(',')),
                          options)) {
            ctx.Err() << "ledctl: 通讯初始化失败 (no socket for the search)\n";
            return CliFailed;
        }
        loop.Run();
        if (taken.json)
            ctx.Out() << TDeviceExport::Json(found).toStdString();
        return found.isEmpty() ? CliFailed : CliOk;
    }

    // The multicast search: the program's own (it runs there for the program; here for a caller
    // of the module's entry).
    return RunMulticastSearch(ctx, taken);
}
