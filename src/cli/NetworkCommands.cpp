// ledctl send and watch: commands to one device with their acknowledgements, and what a
// device sends, over the UDP transport.
#include "cli/TCliContext.h"
#include "cli/TCliEventLoop.h"
#include "cli/TSendSequence.h"
#include "protocol/TDisplayReplies.h"
#include "protocol/TFrameBuilder.h"
#include "protocol/TFrameCodec.h"
#include "protocol/THexText.h"
#include "field/TAddressRange.h"
#include "field/TBatchTargets.h"
#include "field/TFoundDevice.h"
#include "field/TUnicastSearch.h"
#include "transport/TDeviceService.h"
#include "transport/TFrameReceiver.h"
#include "transport/TUDPConsts.h"
#include "transport/TUDPService.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <string_view>
#include <arpa/inet.h>
#include <ctime>
#include <memory>
#include <ostream>
#include <random>
#include <signal.h>
#include <sstream>
#include <sys/signalfd.h>
#include <unistd.h>

// Sends frames to devices over the network and prints what a device sends. RunSend sorts its
// arguments into an advertising command, a batch of devices or a single device; it gets display
// frames by running RunDisplay on a string stream, then hands them to RunBatchSend or to a UDP
// service of its own. RunWatch opens the same kind of sender but only listens. In both, a Qt event
// loop delivers the service's signals to lambdas that change local variables, and the loop ends on
// a result, a timer or a stop signal.
int RunDisplay(TCliContext &ctx);
int RunAdv(TCliContext &ctx);
// Takes the arguments after "adv" together with --port and --wait as unparsed text, which RunSend
// has already removed from the part before that word.
int RunSendAdv(TCliContext &ctx, const QString &address, std::optional<std::string> portOption,
               std::optional<std::string> waitOption);
// Gets targets already expanded to single devices and frames already built, so every device is
// sent the same frames.
int RunBatchSend(TCliContext &ctx, const QStringList &targets,
                 const std::vector<std::string> &frames, bool json, int parallel);

namespace {

// Both this and U treat std::string as UTF-8, so Chinese text keeps its characters on the way
// between ledctl's strings and Qt's.
QString Q(const std::string &text)
{
    return QString::fromStdString(text);
}
std::string U(const QString &text)
{
    return text.toStdString();
}

// --ip: a unicast IPv4 address.
QString TakeDeviceAddress(TCliContext &ctx)
{
    const auto ip = ctx.TakeOption("ip");
    if (!ip)
        TCliContext::Fail("missing --ip IP");
    in_addr addr{};
    // inet_pton takes only the full dotted form, so host names and short forms such as 10.1 are
    // refused and no name lookup takes place.
    if (inet_pton(AF_INET, ip->c_str(), &addr) != 1)
        TCliContext::Fail("'" + *ip + "' is not an IPv4 address");
    const uint32_t host = ntohl(addr.s_addr);
    if ((host >> 28) == 0xE || host == 0xFFFFFFFFu || host == 0)
        TCliContext::Fail("'" + *ip + "' is not the address of one device");
    return Q(*ip);
}

// A gate sender (with heartbeat) for the address on port 11222 + a random hint from 1 to 99,
// as the main window opens one; another hint when that port is taken.
bool OpenGate(TUDPService &service, const QString &address)
{
    std::mt19937 random(std::random_device{}());
    // Ten draws at most, each giving 1 to 99 (a remainder of 0 becomes 1, 98 becomes 99). The
    // draws are independent, so a hint may come up twice. After the tenth failure the caller
    // reports that no sender could be opened.
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (service.OpenSender(address, 1 + static_cast<int>(random() % 99),
                               TSocketType::Unicast))
            return true;
    }
    return false;
}

QString Now()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
}

// The text with control characters shown as escapes (\r, \n, \t, \\, else \xHH), so that a
// device's text cannot forge lines or terminal sequences.
std::string Escaped(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // char may be signed, and then a byte from 0x80 up would be negative and pass the test for
        // being below 0x20. The unsigned value keeps the bytes of UTF-8 characters out of the
        // escapes.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            // Bytes from 0x80 up go through unchanged, so Chinese text stays readable, while ESC
            // (0x1B) is turned into an escape.
            if (byte < 0x20 || byte == 0x7F) {
                out += "\\x" + THexText::Byte(byte);
            } else {
                out += c;
            }
        }
    }
    return out;
}

} // namespace

// Runs in stages whose order matters: help first, while the argument list is still whole; then the
// options for the targets; then the adv branch, which leaves early; then the frames, from --frame
// or a display command; and last the sending. Nothing reaches the network before all frames have
// been built and checked.
int RunSend(TCliContext &ctx)
{
    const auto &args = ctx.Remaining();
    const bool forDisplay = std::find(args.begin(), args.end(), "display") != args.end();
    const auto advAt = std::find(args.begin(), args.end(), "adv");
    const bool forAdv = advAt != args.end() && !forDisplay;
    // The help of the adv commands comes from RunAdv itself, given the arguments after the word
    // and a path that ends in "adv", so its usage lines show the full command.
    if (ctx.WantsHelp() && forAdv) {
        TCliContext adv(std::vector<std::string>(advAt + 1, args.end()), ctx.Path() + " adv",
                        ctx.Out(), ctx.Err());
        return RunAdv(adv);
    }
    if (ctx.WantsHelp() && forDisplay) {
        // The help of the display commands, whatever else is given.
        const auto at = std::find(args.begin(), args.end(), "display");
        TCliContext display(std::vector<std::string>(at + 1, args.end()), ctx.Path() + " display",
                            ctx.Out(), ctx.Err());
        return RunDisplay(display);
    }
    if (ctx.WantsHelp()) {
        ctx.Out()
            << "Usage: " << ctx.Path() << " --ip IP display COMMAND [ARGS]\n"
            << "       " << ctx.Path() << " (--ip IP|RANGE|CIDR)... [--from FILE] [--parallel N] [--json]\n"
            << "           display COMMAND [ARGS] | --frame HEX\n"
            << "       " << ctx.Path() << " --ip IP --frame HEX\n"
            << "       " << ctx.Path() << " --ip IP [--port N] [--wait MS] adv COMMAND [ARGS]\n"
            << "Opens a sender with heartbeat to the device IP (port 5000), sends the frame(s)\n"
               "of a display command (see ledctl display --help) or the frame HEX as it\n"
               "is (its sequence number kept, its checksum made anew), and waits for each\n"
               "acknowledgement: prints the frame, then \"acknowledged\", or the give-up line\n"
               "after the second transmission went unanswered (exit status 1). A frame that\n"
               "asks for no acknowledgement (control bit 7 clear) is printed with \"sent\".\n"
               "Without --seq, display frames continue the sequence numbers of the previous\n"
               "run (kept in $XDG_CACHE_HOME/ledctl/sequence), since a board ignores a request\n"
               "whose number it saw from the same address in the last 10 s.\n"
               "With adv, the frame(s) of an advertising command (see ledctl adv --help) go to\n"
               "an advertising board's command connection (TCP, port N, default 5000; 5 s to\n"
               "connect): prints each frame, then what the board sends within MS (default\n"
               "500) after the last byte left as \"received HEX\" lines, then \"sent\"; exit\n"
               "status 1 when it cannot connect or the connection closes first.\n"
               "Several devices (more --ip values, a range 10.0.2.1-40, a block 10.0.2.0/24,\n"
               "or --from FILE, the JSON of `ledctl search --json` or `ledctl report --json`):\n"
               "the frames go to all of them, N at a time (default 16), and one line per device\n"
               "tells the result (\"IP<TAB>ok<TAB>...\" or \"IP<TAB>failed<TAB>why\"; --json:\n"
               "one JSON object per line); exit status 0 when every device acknowledged, else 1.\n";
        return CliOk;
    }
    // Several devices: more than one --ip, a range or block, or --from FILE.
    QStringList given;
    // TakeOption removes one --ip at a time, so the loop gathers all of them in the order given
    // and ends when none is left.
    while (const auto text = ctx.TakeOption("ip"))
        given << Q(*text);
    const auto fromFile = ctx.TakeOption("from");
    const bool json = ctx.TakeFlag("json");
    const int parallel = cli::ParseInt(ctx.TakeOption("parallel").value_or("16"), 1, 1024,
                                       "parallel");
    const bool batch = fromFile || given.size() > 1 ||
                       (given.size() == 1 && (given[0].contains(QLatin1Char('-')) ||
                                              given[0].contains(QLatin1Char('/')) ||
                                              given[0].contains(QLatin1Char(','))));
    QStringList targets;
    if (batch) {
        if (forAdv)
            TCliContext::Fail("adv commands go to one device at a time");
        QString error;
        // Gives no value when the list or the file cannot be used; error then holds the text for
        // the user.
        const auto collected = TBatchTargets::Collect(given, fromFile ? Q(*fromFile) : QString(),
                                                      &error);
        if (!collected)
            TCliContext::Fail(U(error));
        targets = *collected;
    } else if (given.isEmpty()) {
        TCliContext::Fail("missing --ip IP");
    } else {
        // The option has already been taken from ctx, so a small context with just this address is
        // made to reuse the checks of TakeDeviceAddress. The returned value is not needed, as the
        // address is read from given below.
        std::vector<std::string> one{"--ip", U(given[0])};
        TCliContext single(one, ctx.Path(), ctx.Out(), ctx.Err());
        TakeDeviceAddress(single);
    }
    const QString address = batch ? QString() : given.value(0);
    if (forAdv) {
        // The TCP path's options stand before "adv" (as the usage line orders them) or right
        // after it; the rest are the adv command's.
        const std::vector<std::string> all = ctx.Remaining();
        // Searched anew in the present list, since options taken in the meantime have shifted the
        // positions; advAt belongs to the state before that and must not be used here.
        const auto at = std::find(all.begin(), all.end(), "adv");
        // Holds only what stands before "adv", so a --port or --wait after the word is left for
        // RunSendAdv to deal with.
        TCliContext front(std::vector<std::string>(all.begin(), at), ctx.Path(), ctx.Out(),
                          ctx.Err());
        const auto port = front.TakeOption("port");
        const auto wait = front.TakeOption("wait");
        front.Done(); // anything else before "adv" is refused
        TCliContext rest(std::vector<std::string>(at + 1, all.end()), ctx.Path(), ctx.Out(),
                         ctx.Err());
        return RunSendAdv(rest, address, port, wait);
    }
    const auto frameOption = ctx.TakeOption("frame");
    std::vector<std::string> frames;
    if (frameOption) {
        // With --frame no other word may remain, so a display command given as well is refused.
        ctx.Done();
        const std::string hex = cli::ParseHexBytes(*frameOption, "the frame");
        const TFrameFields fields = TFrameCodec::ParseFrame(hex);
        // A wrong checksum is tolerated because it is made anew when the frame is sent. Other
        // defects cannot be mended that way and are refused.
        if (!fields.Ok() && fields.check != TFrameCheck::BadChecksum)
            TCliContext::Fail("the frame is not a frame: " + fields.why);
        frames.push_back(hex);
    } else {
        const std::string word = ctx.Next("display or --frame");
        if (word != "display")
            TCliContext::Fail("expected 'display COMMAND [ARGS]' or '--frame HEX', not '" + word +
                              "'");
        // Without --seq the frames continue the numbers of the previous run (see TSendSequence).
        TSendSequence sequence;
        std::vector<std::string> displayArgs = ctx.Remaining();
        // Recognises both spellings, "--seq 5" and "--seq=5". A number given by the user must win,
        // and adding a second --seq would put two into one command line.
        const bool ownSequence =
            std::any_of(displayArgs.begin(), displayArgs.end(), [](const std::string &a) {
                return a == "--seq" || a.rfind("--seq=", 0) == 0;
            });
        if (!ownSequence) {
            displayArgs.push_back("--seq");
            displayArgs.push_back(std::to_string(sequence.Next()));
        }
        // RunDisplay prints frames and does not return them, so its output is caught here and
        // split into lines. Errors still go straight to the real error stream.
        std::ostringstream printed;
        TCliContext display(displayArgs, ctx.Path() + " display", printed, ctx.Err());
        const int rc = RunDisplay(display);
        // A failed display command ends here, before the stored sequence number is touched and
        // before a socket is opened.
        if (rc != CliOk)
            return rc;
        std::istringstream lines(printed.str());
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty())
                frames.push_back(line);
        }
        // Read from the last frame, as a command such as volume yields several. It is stored
        // before sending, so the numbers count as used even if the device never answers, and a
        // number chosen with --seq is stored as well.
        if (!frames.empty())
            sequence.Store(TFrameCodec::ParseFrame(frames.back()).sequence);
    }

    if (batch)
        return RunBatchSend(ctx, targets, frames, json, parallel);

    TEventLoop loop;
    loop.StopOnSignals();
    // Declared before the service that is given its address: locals are destroyed in reverse
    // order, so the receiver outlives the service.
    TFrameReceiver receiver;
    TUDPService service(&receiver);
    if (!OpenGate(service, address)) {
        ctx.Err() << "ledctl: cannot open a sender for " << U(address) << '\n';
        return CliFailed;
    }

    // Frames that ask for an acknowledgement finish in queue order; the others leave at once.
    int waiting = 0;
    bool gaveUp = false;
    // Only frames that ask for an acknowledgement are counted, since only they produce a result
    // the loop can wait for. The others are reported as sent as soon as they are handed over. Each
    // report is flushed at once, so a reader on a pipe sees the progress.
    for (const std::string &frame : frames) {
        const TFrameFields fields = TFrameCodec::ParseFrame(frame);
        service.Send(Q(frame), address, TSendMode::Frame, &receiver);
        if (fields.NeedsAck()) {
            ++waiting;
        } else {
            ctx.Out() << frame << "\nsent" << std::endl;
        }
    }
    // With receiver as the context object the slot runs in receiver's thread, the one that runs
    // this function, so waiting and gaveUp need no lock.
    QObject::connect(&service, &TUDPService::FrameFinished, &receiver,
                     [&](const QString &peer, const QString &frame, bool acknowledged) {
                         // Drops results for other addresses and any that come after the count has
                         // reached zero, which would otherwise turn it negative.
                         if (peer != address || waiting == 0)
                             return;
                         --waiting;
                         if (acknowledged) {
                             ctx.Out() << U(frame) << "\nacknowledged" << std::endl;
                         } else {
                             ctx.Out() << "注意,重发 2 次都没有应答,IP: " << U(address)
                                       << " --data:" << U(frame) << std::endl;
                             gaveUp = true;
                         }
                         // The first frame given up ends the run. If the second of three volume
                         // frames goes unanswered, the result of the third is not waited for.
                         if (waiting == 0 || gaveUp)
                             QCoreApplication::exit(0);
                     });
    bool stuck = false;
    if (waiting > 0) {
        // Each frame ends within about 4400 ms; a wait much longer than that means the sender
        // is gone, which the transport does not report otherwise.
        QTimer::singleShot(waiting * (2 * TProtocolConsts::AckWaitMs + 1000) + 5000, &receiver,
                           [&] {
                               // Both ways out of the loop use exit code 0, so this flag is what
                               // tells a timeout from a finished queue afterwards.
                               stuck = true;
                               QCoreApplication::exit(0);
                           });
        loop.Run();
    } else {
        // Let the unacknowledged frames leave before the sender closes.
        QObject::connect(&service, &TUDPService::QueueDrained, &receiver,
                         [&](const QString &peer) {
                             // The signal names the address whose queue ran empty; only the one
                             // this run sends to may end the loop.
                             if (peer == address)
                                 QCoreApplication::exit(0);
                         });
        // An upper limit for the wait: if no drain signal reaches the slot above, the command
        // still ends after two seconds.
        QTimer::singleShot(2000, &receiver, [] { QCoreApplication::exit(0); });
        loop.Run();
    }
    // Checked before the other outcomes, because a run stopped by a signal also leaves waiting
    // above zero and has no result to judge.
    if (loop.Interrupted()) {
        ctx.Err() << "ledctl: interrupted\n";
        return CliFailed;
    }
    if (stuck) {
        // waiting has been lowered by every result that arrived, so it now holds the number of
        // frames without one.
        ctx.Err() << "ledctl: no result for " << waiting << " frame(s) from the sender\n";
        return CliFailed;
    }
    return gaveUp ? CliFailed : CliOk;
}

// Succeeds however the watch ends, by signal or by timer, since stopping it is the normal way out;
// only a sender that cannot be opened gives a failure status. A device that stays silent is no
// error either.
int RunWatch(TCliContext &ctx)
{
    if (ctx.WantsHelp()) {
        ctx.Out()
            << "Usage: " << ctx.Path() << " --ip IP [--duration MS]\n"
            << "Opens a sender with heartbeat to the device IP and prints, until interrupted\n"
               "(or for MS milliseconds), one line per change of its online flag\n"
               "(\"TIME IP online\" / \"TIME IP offline\") and per frame it sends\n"
               "(\"TIME IP frame BODY\"); a QR code (command 52) is followed by the display\n"
               "tool's line \"TIME : 接收二维码--> TEXT\", where control characters of\n"
               "the text are shown escaped (\\r, \\n, \\t, \\\\, else \\xHH).\n";
        return CliOk;
    }
    const QString address = TakeDeviceAddress(ctx);
    // 0, also the default, means no limit. The largest value, 86400000 ms, is 24 hours.
    const int duration =
        cli::ParseInt(ctx.TakeOption("duration").value_or("0"), 0, 86400000, "duration");
    ctx.Done();

    TEventLoop loop;
    loop.StopOnSignals();
    TFrameReceiver receiver;
    TUDPService service(&receiver);
    // The slots are connected before OpenGate, so that a change of the online flag or a frame
    // arriving right after the opening is not missed.
    QObject::connect(&service, &TUDPService::OnlineChanged, &receiver,
                     [&](const QString &peer, bool online) {
                         ctx.Out() << U(Now()) << ' ' << U(peer)
                                   << (online ? " online" : " offline") << std::endl;
                     });
    QObject::connect(
        &receiver, &TFrameReceiver::FrameReceived, &receiver, [&](const TDeviceFrame &frame) {
            ctx.Out() << U(Now()) << ' ' << U(frame.peer) << " frame " << U(frame.Body())
                      << std::endl;
            // Holds a value only for a frame that carries a QR code, so other frames give just the
            // one line above.
            if (const auto text = TDisplayReplies::QrCodeText(frame.frame)) {
                // Seconds and milliseconds come from a single reading of the clock and so belong
                // to the same moment: 1700000000123 splits into 1700000000 and 123. Two readings
                // could fall on either side of a full second.
                const qint64 ms = QDateTime::currentMSecsSinceEpoch();
                const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
                std::tm local{};
                localtime_r(&seconds, &local);
                ctx.Out() << TDisplayReplies::QrCodeLogLine(local, static_cast<int>(ms % 1000),
                                                            Escaped(*text))
                          << std::endl;
            }
        });
    if (!OpenGate(service, address)) {
        ctx.Err() << "ledctl: cannot open a sender for " << U(address) << '\n';
        return CliFailed;
    }
    // Started only after the sender is open, so the time spent opening it does not shorten the
    // watch.
    if (duration > 0)
        QTimer::singleShot(duration, &receiver, [] { QCoreApplication::exit(0); });
    loop.Run();
    return CliOk;
}
