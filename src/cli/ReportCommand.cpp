// ledctl report: finds the devices (the multicast search and, with --ip, the search by address),
// reads back each display board's information (command 02) and writes the found devices as CSV
// and JSON and the commissioning report as one HTML file.
#include "cli/TCliContext.h"
#include "cli/TCliEventLoop.h"
#include "field/TAddressRange.h"
#include "field/TCommissioningReport.h"
#include "field/TFoundDevice.h"
#include "field/TUnicastSearch.h"
#include "transport/TDeviceService.h"
#include "transport/TFrameReceiver.h"
#include "transport/TUDPConsts.h"
#include "transport/TUDPService.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTimer>

#include <ostream>

namespace {

std::string U(const QString &text)
{
    return text.toStdString();
}

// The device list goes through the text of TDeviceExport::Json and is parsed back, so the
// "devices" member keeps the form that export writes instead of being built a second time here.
QByteArray ReportJson(const TReportData &data)
{
    QJsonDocument devices = QJsonDocument::fromJson(TDeviceExport::Json(data.devices));
    QJsonArray readBack;
    for (const TFoundDevice &d : data.devices) {
        if (!d.IsDisplayBoard())
            continue;
        // RunReport puts in an entry for each board that stayed silent before it calls this, so
        // the note written below for an unanswered board is the one set there.
        const TReadBack r = data.readBack.value(d.ip);
        QJsonObject o{{QStringLiteral("ip"), d.ip}, {QStringLiteral("answered"), r.answered}};
        if (r.answered) {
            o.insert(QStringLiteral("typeName"), r.info.typeName);
            o.insert(QStringLiteral("edition"), r.info.edition);
            o.insert(QStringLiteral("laneState"), r.info.laneState);
            o.insert(QStringLiteral("mac"), r.info.macAddress);
            o.insert(QStringLiteral("mask"), r.info.subnetMask);
            o.insert(QStringLiteral("gateway"), r.info.gateway);
            o.insert(QStringLiteral("port"), r.info.port);
        } else {
            o.insert(QStringLiteral("note"), r.note);
        }
        readBack.append(o);
    }
    const QJsonObject report{
        {QStringLiteral("made"), data.made.toString(Qt::ISODate)},
        {QStringLiteral("devices"), devices.array()},
        {QStringLiteral("readBack"), readBack},
    };
    return QJsonDocument(report).toJson(QJsonDocument::Indented);
}

} // namespace

// Options are checked first, then one event loop runs both searches and the read-back, and files
// are written only after the loop has ended. The lambdas hold references to the locals of this
// function, so they rely on the loop running inside it.
int RunReport(TCliContext &ctx)
{
    if (ctx.WantsHelp()) {
        ctx.Out() << "Usage: " << ctx.Path()
                  << " [--ip ADDR|RANGE|CIDR]... [--no-multicast] [--timeout MS] [--rate N]\n"
                     "       [--html FILE] [--csv FILE] [--json FILE] [--site TEXT]\n"
                  << "Finds the devices: the multicast search through every network card (MS\n"
                     "milliseconds, default 3000) and, with --ip, the search by unicast to those\n"
                     "addresses (see ledctl search --help); then reads back each display board's\n"
                     "information (command 02). Writes the found devices as CSV (--csv) and as\n"
                     "JSON (--json: the devices, which `--from` of the batch commands reads, and\n"
                     "the read-back), and the commissioning report as one self-contained,\n"
                     "printable HTML file (--html; to stdout when no file is named).\n"
                     "Exit status 0 when devices were found and every display board answered the\n"
                     "read-back, 1 otherwise.\n";
        return CliOk;
    }
    QStringList given;
    while (const auto text = ctx.TakeOption("ip"))
        given << QString::fromStdString(*text);
    const bool multicast = !ctx.TakeFlag("no-multicast");
    const int timeout =
        cli::ParseInt(ctx.TakeOption("timeout").value_or("3000"), 1, 600000, "timeout");
    const int rate = cli::ParseInt(ctx.TakeOption("rate").value_or("2000"), 1, 100000, "rate");
    const auto htmlFile = ctx.TakeOption("html");
    const auto csvFile = ctx.TakeOption("csv");
    const auto jsonFile = ctx.TakeOption("json");
    const auto site = ctx.TakeOption("site");
    // Comes after the last TakeOption: whatever is still left is a mistake, and it is refused
    // before a search starts.
    ctx.Done();
    // Unset means that no --ip was given; the search by address runs only when this holds a list.
    std::optional<std::vector<std::uint32_t>> addresses;
    if (!given.isEmpty()) {
        QString error;
        addresses = TAddressRange::ParseList(given.join(QLatin1Char(',')), &error);
        if (!addresses)
            TCliContext::Fail(U(error));
    }
    // With neither search nothing would ever call searchOver, and the loop would wait for a
    // signal.
    if (!multicast && !addresses)
        TCliContext::Fail("--no-multicast needs --ip");

    TEventLoop loop;
    loop.StopOnSignals();
    TReportData data;
    // Taken once before the searches, so the report carries the time the run began, not the time
    // the files were written.
    data.made = QDateTime::currentDateTime();
    if (site)
        data.site = QString::fromStdString(*site);
    QSet<QString> seen;
    // The first answer from an address wins: a device that answers both searches is listed once,
    // with the foundBy of the search that reached it first. An answer whose type code has no name
    // is dropped without being marked as seen.
    auto add = [&](const TDeviceInfo &info, const QString &foundBy) {
        if (seen.contains(info.ipAddress) || TDeviceInfo::TypeNameOf(info.typeCode).isEmpty())
            return;
        seen.insert(info.ipAddress);
        data.devices << TFoundDevice::FromInfo(info, foundBy);
    };

    // Both searches at once; the read-back when both are over.
    TFrameReceiver receiver;
    TUDPService service(&receiver);
    TDeviceService decoder;
    TUnicastSearch byAddress;
    TUnicastSearch readBack;
    // Number of searches still running, raised before each start and lowered by searchOver. With
    // both running, the first end takes it from 2 to 1 and returns; the second reaches 0 and
    // starts the read-back.
    int searches = 0;
    auto searchOver = [&] {
        if (--searches > 0)
            return;
        std::vector<std::uint32_t> boards;
        for (const TFoundDevice &d : data.devices)
            if (d.IsDisplayBoard())
                if (const auto a = TAddressRange::ParseAddress(d.ip))
                    boards.push_back(*a);
        TUnicastSearch::TOptions options;
        options.command = 0x02;
        options.ratePerSecond = rate;
        options.rounds = 2;
        // Without boards, or when the read-back cannot start, no Finished signal is awaited, so
        // the loop is ended here. Boards that were not asked are then reported as unanswered.
        if (boards.empty() || !readBack.Start(boards, QString(), options))
            QCoreApplication::exit(0);
    };
    QObject::connect(&receiver, &TFrameReceiver::FrameReceived, &receiver,
                     [&](const TDeviceFrame &frame) {
                         if (const auto info = decoder.DecodeForward(frame)) {
                             const QString adapter = TDeviceExport::AdapterFor(info->ipAddress);
                             // When no adapter matches the address, the generic label (multicast)
                             // stands in for its name.
                             add(*info, adapter.isEmpty() ? QStringLiteral("组播") : adapter);
                         }
                     });
    QObject::connect(&byAddress, &TUnicastSearch::DeviceFound, &receiver, add);
    QObject::connect(&byAddress, &TUnicastSearch::Finished, &receiver, searchOver);
    QObject::connect(&readBack, &TUnicastSearch::DeviceFound, &receiver,
                     [&](const TDeviceInfo &info, const QString &) {
                         // Keyed by address like the lookups below; a later answer from the same
                         // board replaces the earlier one.
                         data.readBack.insert(info.ipAddress, TReadBack{true, info, {}});
                     });
    QObject::connect(&readBack, &TUnicastSearch::Finished, &receiver,
                     [] { QCoreApplication::exit(0); });
    if (multicast) {
        ++searches;
        if (!service.SendAuto(TDeviceService::QueryBody(), TProtocolConsts::SearchGroupText(), 0,
                              QStringLiteral("查找通道控制板"), &receiver)) {
            ctx.Err() << "ledctl: 通讯初始化失败 (the search sender could not be made)\n";
            return CliFailed;
        }
        // The multicast search has no end of its own here, so the timer ends it; answers are
        // collected until then.
        QTimer::singleShot(timeout, &receiver, searchOver);
    }
    if (addresses) {
        ++searches;
        TUnicastSearch::TOptions options;
        options.ratePerSecond = rate;
        // The wait after unicast requests is capped: --timeout 90000 gives the multicast search
        // 90000 ms but this one 60000.
        options.waitMs = std::min(timeout, 60000);
        if (!byAddress.Start(*addresses, QStringLiteral("按地址 ") + given.join(QLatin1Char(',')),
                             options)) {
            ctx.Err() << "ledctl: 通讯初始化失败 (no socket for the search)\n";
            return CliFailed;
        }
    }
    loop.Run();
    // An interrupted run returns before the writing, so files of an earlier report stay as they
    // were.
    if (loop.Interrupted()) {
        ctx.Err() << "ledctl: interrupted\n";
        return CliFailed;
    }
    // Counts the boards and gives each silent one an entry with a note. This has to come before
    // Html and ReportJson, which both read data.readBack.
    int boards = 0, answered = 0;
    for (const TFoundDevice &d : data.devices) {
        if (!d.IsDisplayBoard())
            continue;
        ++boards;
        if (data.readBack.value(d.ip).answered)
            ++answered;
        else
            data.readBack.insert(d.ip, TReadBack{false, {}, QStringLiteral("读取设备信息无应答")});
    }

    const QByteArray html = TCommissioningReport::Html(data);
    bool written = true;
    // A path that was not given is skipped. A failed write is reported and remembered, but the
    // remaining files are still tried.
    auto write = [&](const std::optional<std::string> &path, const QByteArray &bytes) {
        if (!path)
            return;
        QString error;
        if (!TDeviceExport::Write(QString::fromStdString(*path), bytes, &error)) {
            // The path comes from the command line, so OneLine escapes control characters that
            // would break up the message.
            ctx.Err() << cli::OneLine("ledctl: cannot write " + *path + ": " + U(error)) << '\n';
            written = false;
        }
    };
    write(htmlFile, html);
    write(csvFile, TDeviceExport::Csv(data.devices));
    write(jsonFile, ReportJson(data));
    // With no file named, stdout carries the HTML alone, so it can be redirected to a file; the
    // summary line is printed only in the other case.
    if (!htmlFile && !csvFile && !jsonFile)
        ctx.Out() << html.toStdString();
    else
        ctx.Out() << data.devices.size() << " device(s), " << answered << " of " << boards
                  << " display board(s) read back\n";
    if (!written)
        return CliFailed;
    // Devices without any display board give 0 == 0 and count as success; three boards with two
    // answers give CliFailed, as does an empty device list.
    return !data.devices.isEmpty() && answered == boards ? CliOk : CliFailed;
}
