// ledctl's commands for many devices at once: the display commands time, text and volume as
// commands of their own, the batch path of `send` (frames to many boards over one UDP service),
// whitelist and upload for many devices (one ledctl child per device), all through
// TBatchRunner: at most N devices at a time, one result line (or JSON object) per device,
// exit status 0 when every device confirmed, 1 when any did not.
#include "cli/TCliContext.h"
#include "cli/TCliEventLoop.h"
#include "field/TBatchRunner.h"
#include "field/TBatchTargets.h"
#include "protocol/TFrameCodec.h"
#include "transport/TFrameReceiver.h"
#include "transport/TUDPConsts.h"
#include "transport/TUDPService.h"

#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <optional>
#include <ostream>

// Runs one command against many devices and reports on each. RunBatchSend stays in this process:
// it sends the frames through one TUDPService and keeps a table of what each device still owes.
// RunChildBatch starts a child process per device and judges it by its exit status and last line
// of output. In both, a job reports through the runner's done callback, ItemFinished prints the
// result, and AllFinished keeps the failure count and ends the event loop. The time, text and
// volume commands just rewrite their arguments and call RunSend.
int RunSend(TCliContext &ctx);

namespace {

std::string U(const QString &text)
{
    return text.toStdString();
}

// One device's result as a compact JSON object or as three tab-separated fields. extra goes into
// the JSON form alone.
void PrintResult(TCliContext &ctx, bool json, const QString &target, bool ok,
                 const QString &detail, const QJsonValue &extra = {})
{
    if (json) {
        QJsonObject line{{QStringLiteral("ip"), target},
                         {QStringLiteral("ok"), ok},
                         {QStringLiteral("detail"), detail}};
        // The default extra is a null value, which leaves the "result" key out altogether.
        if (!extra.isUndefined() && !extra.isNull())
            line.insert(QStringLiteral("result"), extra);
        ctx.Out() << QJsonDocument(line).toJson(QJsonDocument::Compact).toStdString()
                  << std::endl;
    } else {
        ctx.Out() << U(target) << '\t' << (ok ? "ok" : "failed") << '\t'
                  << cli::OneLine(U(detail)) << std::endl;
    }
}

// A display command as a command of its own: `ledctl time ...` is `ledctl send ... display
// time ...`.
int RunDisplayShortcut(TCliContext &ctx, const char *command, const char *usage,
                       const char *what)
{
    if (ctx.WantsHelp()) {
        ctx.Out() << "Usage: " << ctx.Path()
                  << " (--ip IP|RANGE|CIDR)... [--from FILE] [--parallel N] [--json] " << usage
                  << "\n"
                  << what
                  << "\nThe same as `ledctl send --ip ... display " << command
                  << " ...`: one device, or many at once\n(see ledctl send --help).\n";
        return CliOk;
    }
    // Puts the two words in front and keeps the rest in order: "volume --json 5" becomes "display
    // volume --json 5". Options such as --ip are thus left for RunSend to take.
    std::vector<std::string> args{"display", command};
    for (const std::string &a : ctx.Remaining())
        args.push_back(a);
    TCliContext send(args, "ledctl send", ctx.Out(), ctx.Err());
    return RunSend(send);
}

// The path of the running program, so that children are the same binary wherever it was started
// from. If the link cannot be read, plain "ledctl" is looked up on the PATH.
QString SelfProgram()
{
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return self.isEmpty() ? QStringLiteral("ledctl") : self;
}

// The last non-empty line of a child's output.
QString LastLine(const QByteArray &output)
{
    // Trimming first removes the final line ends, so "a\nb\n\n" gives "b"; blank output gives an
    // empty string.
    const QList<QByteArray> lines = output.trimmed().split('\n');
    return lines.isEmpty() ? QString() : QString::fromUtf8(lines.last()).trimmed();
}

} // namespace

int RunTime(TCliContext &ctx)
{
    return RunDisplayShortcut(ctx, "time", "[YYYY-MM-DD HH:MM:SS]",
                              "Sets the boards' clocks (D4) to the given time or this machine's.");
}

int RunText(TCliContext &ctx)
{
    return RunDisplayShortcut(ctx, "text", "LINE fixed|temp|ad TEXT",
                              "Shows TEXT on line LINE (1 to 4) of the boards (D5).");
}

int RunVolume(TCliContext &ctx)
{
    return RunDisplayShortcut(ctx, "volume", "LEVEL [--module E6|C4]",
                              "Sets the boards' volume (D2 02).");
}

int RunBatchSend(TCliContext &ctx, const QStringList &targets,
                 const std::vector<std::string> &frames, bool json, int parallel)
{
    TEventLoop loop;
    loop.StopOnSignals();
    TFrameReceiver receiver;
    // The service holds a pointer to the receiver, so the receiver is declared first and destroyed
    // after it.
    TUDPService service(&receiver);
    TBatchRunner runner;

    int needAck = 0;
    // The same for every device: with three frames of which two need an acknowledgement, each
    // device starts with waiting at 2.
    for (const std::string &frame : frames)
        needAck += TFrameCodec::ParseFrame(frame).NeedsAck() ? 1 : 0;

    // A device in progress. Its entry in the table means that its result has not been reported
    // yet.
    struct TDevice
    {
        // Acknowledgements still to come; 0 from the start when no frame needs one.
        int waiting = 0;
        TBatchRunner::TDone done;
        std::unique_ptr<QTimer> watchdog;
    };
    QHash<QString, std::shared_ptr<TDevice>> devices;
    // Ends a device once. The entry is removed before anything is reported, so a late
    // acknowledgement or a second cause finds nothing and returns.
    auto finish = [&](const QString &peer, bool ok, const QString &detail) {
        const auto it = devices.find(peer);
        if (it == devices.end())
            return;
        // This copy keeps the device alive after erase() drops the table's own reference.
        const std::shared_ptr<TDevice> device = *it;
        devices.erase(it);
        if (device->watchdog) {
            // finish may run inside the watchdog's own signal.
            device->watchdog->stop();
            // Ownership is released so that the device's destructor does not delete the timer
            // while it is still emitting; the event loop deletes it later.
            device->watchdog.release()->deleteLater();
        }
        // The sender goes once the transport's delivery is over.
        QTimer::singleShot(0, &receiver, [&service, peer] { service.Close(peer); });
        // Comes last because done may lead the runner to start the next device, which adds to the
        // same table.
        device->done(ok, detail);
    };
    QObject::connect(&service, &TUDPService::FrameFinished, &receiver,
                     [&](const QString &peer, const QString &, bool acknowledged) {
                         const auto it = devices.find(peer);
                         if (it == devices.end())
                             return;
                         // A single frame without an acknowledgement fails the whole device,
                         // whatever became of its other frames.
                         if (!acknowledged) {
                             finish(peer, false,
                                    QStringLiteral("注意,重发 2 次都没有应答,IP: ") + peer);
                             return;
                         }
                         // Success needs all the expected acknowledgements; the one that brings
                         // the count to 0 ends the device.
                         if (--(*it)->waiting == 0)
                             finish(peer, true,
                                    QStringLiteral("acknowledged %1 frame(s)").arg(needAck));
                     });
    QObject::connect(&service, &TUDPService::QueueDrained, &receiver, [&](const QString &peer) {
        const auto it = devices.find(peer);
        // Ends devices whose frames need no acknowledgement, for which an empty queue is the best
        // evidence there is. While acknowledgements are still due, FrameFinished or the watchdog
        // decides.
        if (it != devices.end() && (*it)->waiting == 0)
            finish(peer, true, QStringLiteral("sent"));
    });
    QObject::connect(&runner, &TBatchRunner::ItemFinished, &receiver,
                     [&](const QString &target, bool ok, const QString &detail) {
                         PrintResult(ctx, json, target, ok, detail);
                     });
    int failed = 0;
    QObject::connect(&runner, &TBatchRunner::AllFinished, &receiver, [&](int, int bad) {
        failed = bad;
        QCoreApplication::exit(0);
    });
    runner.Run(
        targets,
        [&](const QString &target, TBatchRunner::TDone done) {
            auto device = std::make_shared<TDevice>();
            device->waiting = needAck;
            device->done = std::move(done);
            // The device is not in the table yet, so finish would not find it and done is called
            // directly.
            if (!service.OpenSender(target, 0, TSocketType::Unicast)) {
                device->done(false, QStringLiteral("cannot open a sender"));
                return;
            }
            // Entered before the first Send, so that a result signal finds the device.
            devices.insert(target, device);
            // Each frame ends within about 4400 ms; much longer means the sender is gone.
            device->watchdog = std::make_unique<QTimer>();
            device->watchdog->setSingleShot(true);
            // target is copied because the timer fires after this job function has returned;
            // finish is a local of RunBatchSend and outlives the loop.
            QObject::connect(device->watchdog.get(), &QTimer::timeout, &receiver, [&, target] {
                finish(target, false, QStringLiteral("no result from the sender"));
            });
            // The allowance grows with the acknowledgements due: three frames get three shares
            // plus 5000 ms. max() gives one share even when none is due, as unacknowledged frames
            // take time to send too.
            device->watchdog->start(std::max(1, needAck) * (2 * TProtocolConsts::AckWaitMs + 1000) +
                                    5000);
            for (const std::string &frame : frames)
                service.Send(QString::fromStdString(frame), target, TSendMode::Frame, &receiver);
        },
        parallel);
    loop.Run();
    if (loop.Interrupted()) {
        ctx.Err() << "ledctl: interrupted\n";
        return CliFailed;
    }
    // The summary goes to the error stream, so standard output holds nothing but one result per
    // device.
    ctx.Err() << "ledctl: " << (targets.size() - failed) << " of " << targets.size()
              << " device(s) ok\n";
    return failed == 0 ? CliOk : CliFailed;
}

// whitelist and upload for several devices: the same command for each device as a child
// ledctl process, at most N at a time. Nothing when the command is for one device.
std::optional<int> RunChildBatch(TCliContext &ctx, const std::string &command)
{
    // Options are taken from a copy, so the caller can still parse ctx from the start when this
    // turns out to be a command for one device.
    TCliContext probe = ctx;
    QStringList given;
    while (const auto text = probe.TakeOption("ip"))
        given << QString::fromStdString(*text);
    const auto fromFile = probe.TakeOption("from");
    // A batch is --from, more than one --ip, or one value holding '-', '/' or ','. A single plain
    // address is not.
    const bool batch = fromFile || given.size() > 1 ||
                       (given.size() == 1 && (given[0].contains(QLatin1Char('-')) ||
                                              given[0].contains(QLatin1Char('/')) ||
                                              given[0].contains(QLatin1Char(','))));
    if (!batch)
        return std::nullopt;
    const int parallel = cli::ParseInt(probe.TakeOption("parallel").value_or("16"), 1, 1024,
                                       "parallel");
    const bool json = probe.TakeFlag("json");
    QString error;
    const auto targets = TBatchTargets::Collect(
        given, fromFile ? QString::fromStdString(*fromFile) : QString(), &error);
    if (!targets)
        TCliContext::Fail(U(error));
    QStringList rest;
    // Whatever was not taken above, the command's own options included, goes to each child as it
    // stands.
    for (const std::string &a : probe.Remaining())
        rest << QString::fromStdString(a);
    if (rest.isEmpty())
        TCliContext::Fail("missing FILE");

    TEventLoop loop;
    loop.StopOnSignals();
    // Parent of the child processes: any still running when this function returns are deleted with
    // it, and QProcess kills a running process on destruction.
    QObject context;
    TBatchRunner runner;
    const QString program = SelfProgram();
    QObject::connect(&runner, &TBatchRunner::ItemFinished, &context,
                     [&](const QString &target, bool ok, const QString &detail) {
                         // With --json, a child whose last line is a JSON object has its "summary"
                         // used as the detail and the object added whole as "result". Any other
                         // text is passed on as a plain detail.
                         const QJsonDocument doc = QJsonDocument::fromJson(detail.toUtf8());
                         if (json && doc.isObject())
                             PrintResult(ctx, json, target, ok,
                                         doc.object().value(QStringLiteral("summary")).toString(),
                                         doc.object());
                         else
                             PrintResult(ctx, json, target, ok, detail);
                     });
    int failed = 0;
    QObject::connect(&runner, &TBatchRunner::AllFinished, &context, [&](int, int bad) {
        failed = bad;
        QCoreApplication::exit(0);
    });
    runner.Run(
        *targets,
        [&](const QString &target, TBatchRunner::TDone done) {
            auto *child = new QProcess(&context);
            // Each child gets one --ip with one target, and neither --from nor --parallel, so its
            // own RunChildBatch finds no batch and does not start children again.
            QStringList args{QString::fromStdString(command), QStringLiteral("--ip"), target};
            // upload has no JSON output of its own; its last line is wrapped by PrintResult here.
            if (json && command == "whitelist")
                args << QStringLiteral("--json");
            args << rest;
            // Kept apart so that an error message can be told from a result line. As the child's
            // stderr is then a pipe and not a terminal, it draws no progress bar.
            child->setProcessChannelMode(QProcess::SeparateChannels);
            QObject::connect(child, &QProcess::finished, &context,
                             [child, done](int code, QProcess::ExitStatus status) {
                                 // At most the first 1 MiB (1 << 20 bytes) of each stream is
                                 // looked at.
                                 const QByteArray out = child->readAllStandardOutput().left(1 << 20);
                                 const QByteArray err = child->readAllStandardError().left(1 << 20);
                                 // The exit code means nothing after a crash, so a normal exit is
                                 // required as well.
                                 const bool ok = status == QProcess::NormalExit && code == 0;
                                 QString detail = LastLine(out);
                                 // A failed child usually gives its reason on stderr. If that is
                                 // blank, the last line of its output stays, such as upload's "not
                                 // sent" line.
                                 if (!ok && !LastLine(err).isEmpty())
                                     detail = LastLine(err);
                                 child->deleteLater();
                                 done(ok, detail);
                             });
            QObject::connect(child, &QProcess::errorOccurred, &context,
                             [child, done](QProcess::ProcessError failure) {
                                 // A process that failed to start emits no finished signal, so it
                                 // is reported here. A crash does emit finished, and calling done
                                 // here too would report the device twice.
                                 if (failure == QProcess::FailedToStart) {
                                     child->deleteLater();
                                     done(false, QStringLiteral("cannot start ledctl"));
                                 }
                             });
            child->start(program, args);
        },
        parallel);
    loop.Run();
    ctx.Err() << "ledctl: " << (targets->size() - failed) << " of " << targets->size()
              << " device(s) ok\n";
    return failed == 0 ? CliOk : CliFailed;
}
