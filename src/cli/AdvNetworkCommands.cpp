// ledctl send ... adv and ledctl upload: an advertising board's command connection (TCP 5000)
// and file connection (TCP 12021).
#include "cli/TCliContext.h"
#include "cli/TCliEventLoop.h"
#include "protocol/TAdvMessages.h"
#include "protocol/TFrameCodec.h"
#include "tools/adv/TAdvUploader.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTcpSocket>
#include <QTimer>
#include <arpa/inet.h>
#include <cstdio>
#include <memory>
#include <ostream>
#include <sstream>
#include <unistd.h>

// Talks to an advertising board over two kinds of TCP connection. RunSendAdv lets RunAdv print its
// frames into a string, connects, writes those lines as bytes and echoes what comes back until a
// quiet time has passed. RunUpload checks its options and files, connects and hands the socket to
// a TAdvUploader, whose signals drive the progress bar, the result lines and the end of the event
// loop. Both go through Connect, which runs the event loop itself, so a TLoop has to exist before
// it is called.
int RunAdv(TCliContext &ctx);

namespace {

constexpr int kConnectTimeoutMs = 5000;

QString Q(const std::string &text)
{
    return QString::fromStdString(text);
}
std::string U(const QString &text)
{
    return text.toStdString();
}

// The event loop of one command; offline commands run without one.
struct TLoop final
{
    // Both commands declare their TLoop before the socket, so the socket is destroyed first, while
    // the application object still exists.
    std::unique_ptr<QCoreApplication> app = MakeCoreApplication();
};

// Connects within 5 s, as the advertising tool does; false with the reason on stderr.
bool Connect(TCliContext &ctx, QTcpSocket &socket, const QString &address, quint16 port)
{
    // done says that the attempt is over, ok that it succeeded; the handlers below write both by
    // reference.
    bool done = false, ok = false;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&socket, &QTcpSocket::connected, &socket, [&] {
        done = ok = true;
        QCoreApplication::exit(0);
    });
    QObject::connect(&socket, &QTcpSocket::errorOccurred, &socket, [&] {
        // An error that comes after the attempt is over must not end an event loop a second time.
        if (!done) {
            done = true;
            QCoreApplication::exit(0);
        }
    });
    QObject::connect(&timeout, &QTimer::timeout, &socket, [&] {
        // Set before abort(), so that a signal raised by the abort finds the attempt already over.
        done = true;
        socket.abort();
        QCoreApplication::exit(0);
    });
    timeout.start(kConnectTimeoutMs);
    socket.connectToHost(address, port);
    // A result delivered inside connectToHost has already called exit(), which has no effect
    // before exec(); entering the loop then would wait for the timer.
    if (!done)
        QCoreApplication::exec();
    // The handlers refer to locals of this function, while the socket lives on in the caller, so
    // they must be gone before the return. The timer's connection ends with the timer.
    QObject::disconnect(&socket, nullptr, &socket, nullptr);
    // A single-shot timer is inactive once it has fired, so a timer still active here means that
    // the socket itself reported the error.
    if (!ok) {
        ctx.Err() << "ledctl: cannot connect to " << U(address) << ":" << port << ": "
                  << (timeout.isActive() ? U(socket.errorString()) : std::string("no answer in 5 s"))
                  << '\n';
    }
    return ok;
}

// The value of --port, limited to 1 to 65535 so that the cast to quint16 loses nothing, or the
// fallback when the option is absent.
quint16 TakePort(TCliContext &ctx, quint16 fallback)
{
    const auto port = ctx.TakeOption("port");
    return port ? static_cast<quint16>(cli::ParseInt(*port, 1, 65535, "--port")) : fallback;
}

// A progress bar on stderr when it is a terminal; nothing otherwise.
class TProgressBar final
{
public:
    TProgressBar() : m_tty(::isatty(STDERR_FILENO) == 1) {}
    void Show(const QString &name, qint64 done, qint64 total)
    {
        // An empty file has total 0 and gets no bar; this also guards the division below.
        if (!m_tty || total <= 0)
            return;
        // Rounded down: 1500 of 4000 bytes give 37 percent, and 37 * 30 / 100 fills 11 of the 30
        // cells.
        const int percent = static_cast<int>(done * 100 / total);
        // Progress may be reported far more often than the percentage moves; the line is redrawn
        // just when the number changes.
        if (percent == m_last)
            return;
        m_last = percent;
        const int filled = percent * 30 / 100;
        // The carriage return overwrites the previous bar. The name is padded or cut to 24 bytes,
        // and the filled part and its padding add up to 30 cells, so a shorter new line leaves no
        // remains of the old one.
        std::fprintf(stderr, "\r%-24.24s [%.*s%*s] %3d%%", name.toUtf8().constData(), filled,
                     "##############################", 30 - filled, "", percent);
        std::fflush(stderr);
    }
    // Ends the bar's line if one was drawn and forgets the percentage, so that the next file draws
    // its bar even when it starts at the same number.
    void End()
    {
        if (m_tty && m_last >= 0)
            std::fputs("\n", stderr);
        m_last = -1;
    }

private:
    bool m_tty;
    // -1 means that nothing is drawn yet for this file, which lets 0 percent be shown.
    int m_last = -1;
};

} // namespace

// ledctl send --ip IP [--port N] [--wait MS] adv COMMAND [ARGS]; --port and --wait may also
// follow "adv" (given before it, they win).
int RunSendAdv(TCliContext &ctx, const QString &address, std::optional<std::string> portOption,
               std::optional<std::string> waitOption)
{
    // A value given before "adv" arrives as a parameter and is kept. Otherwise the option is taken
    // out of ctx here, before Remaining() passes the rest to RunAdv.
    if (!portOption)
        portOption = ctx.TakeOption("port");
    const quint16 port = portOption
                             ? static_cast<quint16>(cli::ParseInt(*portOption, 1, 65535, "--port"))
                             : 5000;
    if (!waitOption)
        waitOption = ctx.TakeOption("wait");
    const int waitMs = waitOption ? cli::ParseInt(*waitOption, 0, 600000, "--wait") : 500;
    // RunAdv's normal output is caught here and becomes the list of frames, one per line, while
    // its errors still go to the user's error stream.
    std::ostringstream printed;
    TCliContext adv(ctx.Remaining(), ctx.Path() + " adv", printed, ctx.Err());
    const int rc = RunAdv(adv);
    // A command that RunAdv rejects ends here, before a connection is opened.
    if (rc != CliOk)
        return rc;
    std::vector<std::string> frames;
    std::istringstream lines(printed.str());
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty())
            frames.push_back(line);
    }

    TLoop loop;
    QTcpSocket socket;
    if (!Connect(ctx, socket, address, port))
        return CliFailed;
    bool failed = false;
    QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [&] {
        const QByteArray bytes = socket.readAll();
        // One line per arrival: TCP keeps no frame borders, so a line may hold part of a frame or
        // several.
        ctx.Out() << "received "
                  << TFrameCodec::BytesToHex(bytes.constData(), static_cast<size_t>(bytes.size()))
                  << std::endl;
    });
    QObject::connect(&socket, &QTcpSocket::disconnected, &socket, [&] {
        // Bytes still queued when the connection ends can no longer be sent; this is noted now,
        // for the check after the loop.
        failed = failed || socket.bytesToWrite() > 0;
        QCoreApplication::exit(0);
    });
    QObject::connect(&socket, &QTcpSocket::bytesWritten, &socket, [&] {
        // bytesWritten also comes for partial writes, so the wait starts once the queue is empty.
        // The loop then runs for waitMs more (500 by default) to let replies be printed.
        if (socket.bytesToWrite() == 0)
            QTimer::singleShot(waitMs, &socket, [] { QCoreApplication::exit(0); });
    });
    for (const std::string &frame : frames) {
        const TFrameBytes bytes = TFrameCodec::ToSendBytes(frame);
        // write() queues the bytes; they leave while exec() runs below, in the order of the
        // frames.
        socket.write(reinterpret_cast<const char *>(bytes.bytes.data()),
                     static_cast<qint64>(bytes.bytes.size()));
        ctx.Out() << frame << std::endl;
    }
    QCoreApplication::exec();
    if (failed || socket.bytesToWrite() > 0) {
        ctx.Err() << "ledctl: the connection closed before everything was sent\n";
        return CliFailed;
    }
    ctx.Out() << "sent" << std::endl;
    socket.disconnectFromHost();
    return CliOk;
}

// Defined in BatchCommands.cpp: an exit status when the command was for several devices and has
// been run, nothing when it is for one.
std::optional<int> RunChildBatch(TCliContext &ctx, const std::string &command);

int RunUpload(TCliContext &ctx)
{
    if (ctx.WantsHelp()) {
        ctx.Out()
            << "Usage: " << ctx.Path()
            << " --ip IP [--type N] [--seq N] [--port N] [--pause MS] [--stall MS] FILE...\n"
               "Uploads files to an advertising board over its file connection (port 12021),\n"
               "as the advertising tool's \"发送文件\" does: a 128-byte header (file type N,\n"
               "1 pictures, 2 videos, 3 texts, 4 all files (default); the base name as GBK,\n"
               "at most 82 bytes; the size; the MD5) and the file's bytes, one file after the\n"
               "other with a pause of MS (default 1600) between them. Files are read in pieces,\n"
               "never held whole. A progress bar goes to stderr when it is a terminal.\n"
               "Prints one line per file: \"FILE: sent N bytes\" or \"FILE: not sent: REASON\".\n"
               "The board sends no receipt: after a file's last byte ledctl shuts down its\n"
               "sending side and waits for the board to close the connection in order;\n"
               "\"sent\" means the board did (it read the whole file). A reset, an early close\n"
               "or no close within the stall time (--stall MS, default 30000, which also ends\n"
               "a write that makes no progress) is \"not sent\". Each file has a connection of\n"
               "its own.\n"
               "What the board sends on the file connection is read and dropped.\n"
               "Exit status 1 when a file was not sent whole.\n"
               "Several boards (more --ip values, a range, a block, --from FILE): the upload\n"
               "runs for N boards at a time (--parallel, default 16), one line per board.\n";
        return CliOk;
    }
    // Must come before options are taken from ctx: the batch path needs all of them to build the
    // children's command lines. It works on a copy, so ctx is unchanged when it returns nothing.
    if (const auto batch = RunChildBatch(ctx, "upload"))
        return *batch;
    const auto ip = ctx.TakeOption("ip");
    if (!ip)
        TCliContext::Fail("missing --ip IP");
    // inet_pton returns 1 for a dotted IPv4 address; host names are refused.
    in_addr addr{};
    if (inet_pton(AF_INET, ip->c_str(), &addr) != 1)
        TCliContext::Fail("'" + *ip + "' is not an IPv4 address");
    const auto typeOption = ctx.TakeOption("type");
    const int type = typeOption ? cli::ParseInt(*typeOption, 1, 4, "--type") : 4;
    const auto seq = cli::TakeSequence(ctx);
    const quint16 port = TakePort(ctx, 12021);
    const auto pauseOption = ctx.TakeOption("pause");
    const int pauseMs = pauseOption ? cli::ParseInt(*pauseOption, 0, 600000, "--pause")
                                    : TAdvUploader::PauseMs;
    const auto stallOption = ctx.TakeOption("stall");
    const int stallMs = stallOption ? cli::ParseInt(*stallOption, 100, 600000, "--stall")
                                    : TAdvStreamWriter::DefaultStallMs;
    QList<TAdvUploadItem> items;
    // The options have been taken by now, so what is left are the files. Each is checked before
    // connecting, so a mistyped name stops the command before anything is sent.
    while (const auto next = ctx.NextIf()) {
        const std::string path = *next;
        const QFileInfo info(Q(path));
        if (!info.isFile())
            TCliContext::Fail("'" + path + "' is not a file");
        items.append({Q(path), static_cast<std::uint8_t>(type)});
    }
    ctx.Done();
    if (items.isEmpty())
        TCliContext::Fail("missing FILE");

    TLoop loop;
    QTcpSocket socket;
    if (!Connect(ctx, socket, Q(*ip), port))
        return CliFailed;
    TAdvUploader uploader;
    uploader.SetPause(pauseMs);
    uploader.SetStallTimeout(stallMs);
    TProgressBar bar;
    QString current;
    // Starts at --seq, or 1 without it. The counter is eight bits wide and wraps, so 255 is
    // followed by 0.
    std::uint8_t next = static_cast<std::uint8_t>(seq.value_or(1));
    int notWhole = 0;
    // Progress carries no file name, so the name is kept here for the bar.
    QObject::connect(&uploader, &TAdvUploader::FileStarted, &uploader,
                     [&](int, const QString &path) { current = QFileInfo(path).fileName(); });
    QObject::connect(&uploader, &TAdvUploader::Progress, &uploader,
                     [&](qint64 done, qint64 total) { bar.Show(current, done, total); });
    QObject::connect(&uploader, &TAdvUploader::FileFinished, &uploader,
                     [&](int, const QString &path, bool whole, const QString &error) {
                         // The bar's line is ended first, so that the result starts on a fresh
                         // line when both streams share a terminal.
                         bar.End();
                         if (whole) {
                             ctx.Out() << U(path) << ": sent " << QFileInfo(path).size()
                                       << " bytes" << std::endl;
                         } else {
                             ++notWhole;
                             ctx.Out() << U(path) << ": not sent: "
                                       << (error.isEmpty() ? std::string("no such file")
                                                           : U(error))
                                       << std::endl;
                         }
                     });
    QObject::connect(&uploader, &TAdvUploader::Finished, &uploader, [&](int, int notTried) {
        // The files not tried are the last ones in the list: with 5 items and notTried 2, the loop
        // starts at index 3 and reports items 3 and 4, counting both as not whole.
        for (int i = items.size() - notTried; i < items.size(); ++i) {
            ++notWhole;
            ctx.Out() << U(items[i].path) << ": not sent: the upload stopped" << std::endl;
        }
        QCoreApplication::exit(0);
    });
    uploader.Start(&socket, items, [&] { return next++; });
    QCoreApplication::exec();
    socket.disconnectFromHost();
    return notWhole > 0 ? CliFailed : CliOk;
}
