// ledctl search in the search module: the search by address, and the multicast device search
// over the UDP transport for a caller of the module's entry (the program runs the multicast
// search itself, the same on the wire and in its output: MulticastSearchCommand.cpp), one line
// per device as its answer comes, or one JSON array at the end.
#include "cli/TCliContext.h"
#include "cli/TCliEventLoop.h"
#include "cli/TCliSearch.h"
#include "field/TAddressRange.h"
#include "field/TFoundDevice.h"
#include "field/TUnicastSearch.h"
#include "transport/TDeviceService.h"
#include "transport/TFrameReceiver.h"
#include "transport/TUDPConsts.h"
#include "transport/TUDPService.h"

#include <QCoreApplication>
#include <QTimer>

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

std::string OrDash(const QString &text)
{
    return text.isEmpty() ? "-" : U(text);
}

} // namespace

int RunSearch(TCliContext &ctx)
{
    if (ctx.WantsHelp()) {
        PrintSearchHelp(ctx);
        return CliOk;
    }
    const TSearchOptions taken = TSearchOptions::Take(ctx);
    const int timeout = taken.timeoutMs;
    const bool json = taken.json;
    const int rate = taken.rate;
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
                             if (json)
                                 return;
                             ctx.Out() << U(info.ipAddress) << '\t' << OrDash(info.typeName)
                                       << '\t' << OrDash(info.macAddress) << '\t'
                                       << OrDash(info.gateway) << '\t' << info.port << '\t'
                                       << OrDash(info.edition + info.laneState) << '\n';
                         });
        QObject::connect(&search, &TUnicastSearch::Finished, &search,
                         [] { QCoreApplication::exit(0); });
        TUnicastSearch::TOptions options;
        options.ratePerSecond = rate;
        options.waitMs = std::min(timeout, 60000);
        if (!search.Start(*addresses, QStringLiteral("按地址 ") + given.join(QLatin1Char(',')),
                          options)) {
            ctx.Err() << "ledctl: 通讯初始化失败 (no socket for the search)\n";
            return CliFailed;
        }
        loop.Run();
        if (json)
            ctx.Out() << TDeviceExport::Json(found).toStdString();
        return found.isEmpty() ? CliFailed : CliOk;
    }

    TEventLoop loop;
    loop.StopOnSignals();
    TFrameReceiver receiver;
    TUDPService service(&receiver);
    TDeviceService devices;
    QObject::connect(
        &receiver, &TFrameReceiver::FrameReceived, &receiver, [&](const TDeviceFrame &frame) {
            const auto info = devices.DecodeForward(frame);
            if (!info || json)
                return;
            ctx.Out() << U(info->ipAddress) << '\t' << OrDash(info->typeName) << '\t'
                      << OrDash(info->macAddress) << '\t' << OrDash(info->gateway) << '\t'
                      << info->port << '\t' << OrDash(info->edition + info->laneState) << '\n';
        });
    if (!service.SendAuto(TDeviceService::QueryBody(), TProtocolConsts::SearchGroupText(), 0,
                          QStringLiteral("查找通道控制板"), &receiver)) {
        ctx.Err() << "ledctl: 通讯初始化失败 (the search sender could not be made)\n";
        return CliFailed;
    }
    QTimer::singleShot(timeout, &receiver, [] { QCoreApplication::exit(0); });
    loop.Run();

    if (json) {
        TFoundDevices found;
        for (const TDeviceInfo &d : devices.Devices())
            found << TFoundDevice::FromInfo(d, TDeviceExport::AdapterFor(d.ipAddress));
        ctx.Out() << TDeviceExport::Json(found).toStdString();
    }
    return devices.Devices().empty() ? CliFailed : CliOk;
}
