// ledctl search: the multicast device search (or the search by address) over the UDP
// transport, one line per device as its answer comes, or one JSON array at the end.
#include "cli/TCliContext.h"
#include "cli/TCliEventLoop.h"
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
        ctx.Out()
            << "Usage: " << ctx.Path() << " [--timeout MS] [--json]\n"
            << "Multicasts the device search (224.211.6.29, port 5000) through every network\n"
               "card and lists the devices that answer within MS milliseconds (3000 when\n"
               "omitted): one line per reply, tab-separated: IP, type, MAC, gateway, port,\n"
               "edition and lane state (\"-\" when empty); with --json one array at the end,\n"
               "whose \"foundBy\" names the network card (or address list) that found each.\n"
               "With --ip ADDR|RANGE|CIDR (repeatable: 10.0.2.7, 10.0.2.1-40, 10.0.0.0/22)\n"
               "the search goes by unicast to each of those addresses instead, at most RATE\n"
               "requests a second (--rate, default 2000), for devices on other subnets.\n"
               "Exit status 1 when no device answered.\n";
        return CliOk;
    }
    const int timeout =
        cli::ParseInt(ctx.TakeOption("timeout").value_or("3000"), 1, 600000, "timeout");
    const bool json = ctx.TakeFlag("json");
    QStringList given;
    while (const auto text = ctx.TakeOption("ip"))
        given << Q(*text);
    const int rate = cli::ParseInt(ctx.TakeOption("rate").value_or("2000"), 1, 100000, "rate");
    ctx.Done();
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
