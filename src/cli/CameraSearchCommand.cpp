// ledctl camera search: the "004相机" search of their library and the raw Ethernet search of
// "005相机" cameras, each camera once as one JSON line.
#include "cli/CameraCommon.h"

#include "discovery/TRawSearch.h"
#include "protocol/TDeviceAddress.h"
#include "sdk/kqlpr/KqLPRSDK.h"

#include <QJsonObject>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>

namespace camcli {

// Runs both searches side by side for the whole timeout. Their callbacks meet in one report
// function that drops repeats and prints, and the set of cameras seen also decides the exit
// status.
int RunCameraSearch(TCliContext &ctx)
{
    if (ctx.WantsHelp()) {
        ctx.Out() << "Usage: " << ctx.Path() << " [--timeout MS] [--iface IFACE[,IFACE...]]\n"
                  << "Searches for plate cameras for MS milliseconds (3000 when omitted) and prints\n"
                     "one JSON object per camera as it answers: the \"004相机\" search of their\n"
                     "library (family \"kq\": address, port, videoPort, model, serial) and, on the\n"
                     "Ethernet adapters IFACE, the raw Ethernet search of \"005相机\" cameras (family\n"
                     "\"qor\": address, mac; needs root or CAP_NET_RAW). Exit status 1 when no camera\n"
                     "answered.\n";
        return CliOk;
    }
    const int timeout = cli::ParseInt(ctx.TakeOption("timeout").value_or("3000"), 1, 600000, "timeout");
    std::vector<std::string> interfaces;
    if (const auto list = ctx.TakeOption("iface")) {
        const std::vector<TRawSearch::TAdapter> adapters = TRawSearch::Adapters();
        std::size_t from = 0;
        // The test is <= so that an empty last name is still looked at. For "eth0," the comma is
        // at 4 and from becomes 5, equal to the size, so the empty name is checked and refused
        // instead of being passed over.
        while (from <= list->size()) {
            const auto comma = list->find(',', from);
            const std::string name = list->substr(from, comma == std::string::npos ? std::string::npos : comma - from);
            const bool known = std::any_of(adapters.begin(), adapters.end(),
                                           [&](const TRawSearch::TAdapter &a) { return a.name == name; });
            // Names are checked before either search starts, so a mistyped adapter ends the
            // command rather than giving a search that finds nothing.
            if (!known)
                TCliContext::Fail("'" + name + "' is no Ethernet adapter that is up (loopback does not count)");
            interfaces.push_back(name);
            if (comma == std::string::npos)
                break;
            from = comma + 1;
        }
    }
    ctx.Done();

    // Waits out the search time below and reports whether Ctrl-C ended it early.
    TSignalWait stopWait;
    TKqLibrary kq;
    // Each camera once: the "004相机" search repeats every second.
    std::mutex lock;
    // Keys are "kq ADDRESS:PORT" or "qor ADDRESS". The prefix keeps the families apart at one
    // address, and two ports at one address count as two "kq" cameras.
    std::set<std::string> seen;
    // The type is spelled out because the library callback gets a plain pointer to this object and
    // casts it back to exactly this type. An auto lambda would have a different type, and
    // decltype(report) would follow it.
    std::function<void(const std::string &, const QJsonObject &)> report = [&](const std::string &key,
                                                                               const QJsonObject &camera) {
        {
            std::lock_guard guard(lock);
            // The insertion tests and records the key in one step under the lock, so two answers
            // from the same camera cannot both be printed, even from different threads.
            if (!seen.insert(key).second)
                return;
        }
        PrintJson(ctx.Out(), camera);
    };
    // Captures nothing, because only such a lambda converts to the plain function pointer the
    // library takes. It reaches report through user.
    const auto onKq = [](int32_t model, const char *ip, uint16_t port, uint16_t port2, uint32_t idLow,
                         uint32_t idHigh, void *user) {
        // The library hands over checked answers only; what another build of it lets through
        // is still never printed unless it is an address.
        if (!ip || port == 0)
            return;
        const std::string_view text(ip, ::strnlen(ip, 16));
        const std::optional<uint32_t> parsed = TDeviceAddress::ParseDotted(text);
        if (!parsed || !(TDeviceAddress::IsUnicast(*parsed) || TDeviceAddress::IsLoopback(*parsed)))
            return;
        // The address is written anew from the parsed number, so the key and the output have one
        // spelling.
        const QString address = QString::fromStdString(TDeviceAddress::Dotted(*parsed));
        // Two numbers of 8 hex digits each and the closing 0 make 17. The high half comes first:
        // idHigh 0x12 and idLow 0xAB give "00000012000000AB".
        char serial[17];
        std::snprintf(serial, sizeof serial, "%08X%08X", idHigh, idLow);
        (*static_cast<decltype(report) *>(user))(
            "kq " + address.toStdString() + ":" + std::to_string(port),
            QJsonObject{{QStringLiteral("family"), QStringLiteral("kq")},
                        {QStringLiteral("type"), QStringLiteral("004相机")},
                        {QStringLiteral("typeEn"), QStringLiteral("004 camera")},
                        {QStringLiteral("address"), address},
                        {QStringLiteral("port"), port},
                        {QStringLiteral("videoPort"), port2},
                        {QStringLiteral("model"), model},
                        {QStringLiteral("serial"), QString::fromLatin1(serial)}});
    };
    // A failed start is reported but does not end the command, since the raw search may still find
    // cameras. If nothing is found at all, the exit status shows it.
    if (KQLPRClient_StartFindDevice(onKq, &report) != 0)
        PrintError(ctx, "the \"004相机\" search could not start (no network card takes multicast)");

    TRawSearch raw;
    if (!interfaces.empty()) {
        // The direct connection runs the function inside the signal's emission, on the emitting
        // thread, so it needs no event loop. That may be another thread than the library's, which
        // report's lock allows for.
        QObject::connect(
            &raw, &TRawSearch::CameraFound, &raw,
            [&report](const QString &ip, const QString &mac) {
                report("qor " + ip.toStdString(), QJsonObject{{QStringLiteral("family"), QStringLiteral("qor")},
                                                             {QStringLiteral("type"), QStringLiteral("005相机")},
                                                             {QStringLiteral("typeEn"), QStringLiteral("005 camera")},
                                                             {QStringLiteral("address"), ip},
                                                             {QStringLiteral("mac"), mac}});
            },
            Qt::DirectConnection);
        bool denied = false;
        QObject::connect(
            &raw, &TRawSearch::CaptureDenied, &raw,
            [&ctx, &denied](const QString &error) {
                denied = true;
                PrintError(ctx, "no raw Ethernet search (needs root or CAP_NET_RAW): " + error.toStdString());
            },
            Qt::DirectConnection);
        if (raw.Start(interfaces) == 0 && !denied)
            PrintError(ctx, "the raw Ethernet search frame could not be sent");
    }
    // The condition is always false, so just the deadline or Ctrl-C ends the wait. The number of
    // cameras is unknown, and an early end could miss slow ones.
    const TSignalWait::TEnd end = stopWait.Wait([] { return false; }, DeadlineAfter(timeout));
    // Both searches are stopped while report, seen and lock still exist, because their callbacks
    // refer to them.
    KQLPRClient_StopFindDevice();
    raw.Close();
    // Cameras already printed still count after Ctrl-C, so the status depends on whether any were
    // seen, not on how the wait ended.
    if (end == TSignalWait::TEnd::Interrupted)
        PrintError(ctx, "interrupted");
    std::lock_guard guard(lock);
    return seen.empty() ? CliFailed : CliOk;
}

} // namespace camcli
