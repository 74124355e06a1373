/*
 * Finds cameras by a raw Ethernet broadcast: a search frame goes out on the Ethernet adapters that
 * are up, and the answers are checked and handed on by the CameraFound signal. Start closes an
 * earlier search, then tries a helper process that captures and reports in text lines over a pipe;
 * failing that, it captures here through libpcap. Both ways share one worker thread and one
 * eventfd that wakes it to stop, so only one of them can run at a time. Close joins the thread
 * before it releases what the thread reads.
 */
#include "discovery/TRawSearch.h"

#include "infra/WriteLog.h"
#include "protocol/TDeviceAddress.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <pcap/pcap.h>

#include <fcntl.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <thread>

extern char **environ;

namespace {

constexpr std::size_t MinReplyBytes = 18; // Ethernet header + the IPv4 address
const char *const CaptureFilter = "ether proto 0xfff1";

QString MacHex(const std::uint8_t *mac, int from, int count)
{
    QString text;
    for (int i = from; i < from + count; ++i)
        text += QStringLiteral("%1").arg(mac[i], 2, 16, QLatin1Char('0')).toUpper();
    return text;
}

struct TCapture
{
    pcap_t *handle = nullptr;
    std::string adapter;
};

} // namespace

struct TRawSearch::TState
{
    std::vector<TCapture> captures;
    std::vector<TMac> ownMacs;
    int stopFd = -1;
    std::jthread thread;
    bool inProcess = false;
    std::function<void(const QString &)> logSink;
    // The helper: its process, the write end of its stdin, the read end of its stdout.
    pid_t helperPid = -1;
    int helperIn = -1;
    int helperOut = -1;
};

TRawSearch::TRawSearch(QObject *parent) : QObject(parent), m_state(std::make_unique<TState>()) {}

// The worker waits on stopFd and knows nothing of the jthread's stop token, so leaving the join to
// the jthread's destructor would block for good. The worker also uses this object, which must
// outlive it.
TRawSearch::~TRawSearch()
{
    Close();
}

// Lists the adapters to search on. AF_PACKET entries are the ones that carry the hardware address;
// the loopback, an adapter that is down and a link without a six-byte Ethernet address are passed
// over. A failed query gives an empty list.
std::vector<TRawSearch::TAdapter> TRawSearch::Adapters()
{
    std::vector<TAdapter> adapters;
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return adapters;
    for (const ifaddrs *a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_PACKET)
            continue;
        if (!(a->ifa_flags & IFF_UP) || (a->ifa_flags & IFF_LOOPBACK))
            continue;
        const auto *link = reinterpret_cast<const sockaddr_ll *>(a->ifa_addr);
        if (link->sll_hatype != ARPHRD_ETHER || link->sll_halen != 6)
            continue;
        TAdapter adapter;
        adapter.name = a->ifa_name;
        std::memcpy(adapter.mac.data(), link->sll_addr, 6);
        adapters.push_back(adapter);
    }
    freeifaddrs(list);
    return adapters;
}

// Takes in more than Adapters does, interfaces that are down and the loopback included, because
// this list serves to recognise frames sent by this machine.
std::vector<TRawSearch::TMac> TRawSearch::OwnMacs()
{
    std::vector<TMac> macs;
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return macs;
    for (const ifaddrs *a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_PACKET)
            continue;
        const auto *link = reinterpret_cast<const sockaddr_ll *>(a->ifa_addr);
        if (link->sll_halen != 6)
            continue;
        TMac mac;
        std::memcpy(mac.data(), link->sll_addr, 6);
        macs.push_back(mac);
    }
    freeifaddrs(list);
    return macs;
}

// Spells out for the log the 14 bytes that Start sends, as 28 digits. The text is built apart from
// those bytes, so a change to one needs the same change to the other.
QString TRawSearch::SearchFrameText(const TMac &mac)
{
    return QStringLiteral("FFFFFFFFFFFF") + MacHex(mac.data(), 0, 6) + QStringLiteral("FFF0");
}

std::optional<TRawSearch::TReply> TRawSearch::ParseReply(std::span<const std::uint8_t> frame,
                                                         const std::vector<TMac> &ownMacs)
{
    if (frame.size() < MinReplyBytes)
        return std::nullopt;
    if (frame[12] != 0xFF || (frame[13] != 0xF1 && frame[13] != 0xF0))
        return std::nullopt;
    const std::uint8_t *source = frame.data() + 6;
    // The check above lets type 0xFFF0 through, which this machine's own broadcasts carry; the
    // sender tells them from answers.
    for (const TMac &own : ownMacs) {
        if (std::equal(own.begin(), own.end(), source))
            return std::nullopt;
    }
    TReply reply;
    reply.ipAddress = QStringLiteral("%1.%2.%3.%4")
                          .arg(frame[14])
                          .arg(frame[15])
                          .arg(frame[16])
                          .arg(frame[17]);
    reply.macText = MacHex(source, 0, 3) + QLatin1Char('-') + MacHex(source, 3, 3);
    if (!TDeviceAddress::IsUnicast(frame[14], frame[15], frame[16], frame[17])) {
        WriteLog(QStringLiteral("TRawSearch: not a device address, answer dropped: ") +
                 reply.ipAddress + QStringLiteral(" from ") + reply.macText);
        return std::nullopt;
    }
    return reply;
}

// A helper that ended by itself still counts as open until Close, since only CloseHelper resets
// helperPid.
bool TRawSearch::IsOpen() const
{
    return !m_state->captures.empty() || m_state->helperPid > 0;
}

void TRawSearch::SetInProcess(bool inProcess)
{
    m_state->inProcess = inProcess;
}

// The worker thread logs through the sink as well, so it must cope with calls from another thread
// and be set while no search runs.
void TRawSearch::SetLogSink(std::function<void(const QString &)> sink)
{
    m_state->logSink = std::move(sink);
}

void TRawSearch::Log(const QString &text)
{
    if (m_state->logSink)
        m_state->logSink(text);
    else
        WriteLog(text);
}

// Returns the number of adapters whose search frame went out; an empty `only` means no limit to
// named adapters. In the capture here, 0 can still leave adapters open, as one that failed to send
// is listened on all the same.
int TRawSearch::Start(const std::vector<std::string> &only)
{
    Close();
    if (!m_state->inProcess) {
        const QString helper = HelperPath();
        if (!helper.isEmpty()) {
            // Only -1, when no pipe or process could be made, leads to the capture below. A helper
            // that ran but sent nothing gives 0, which is passed on.
            const int sent = StartHelper(helper, only);
            if (sent >= 0)
                return sent;
            // Not startable (e.g. its file capability is more than this process may have):
            // the capture runs here, and says so when it is refused.
        }
    }
    m_state->ownMacs = OwnMacs();
    bool denied = false;
    QString deniedError;
    int sent = 0;
    for (const TAdapter &adapter : Adapters()) {
        if (!only.empty() && std::find(only.begin(), only.end(), adapter.name) == only.end())
            continue;
        char error[PCAP_ERRBUF_SIZE] = {};
        pcap_t *handle = pcap_create(adapter.name.c_str(), error);
        int status = handle ? 0 : PCAP_ERROR;
        if (handle) {
            // These settings must come between pcap_create and pcap_activate. Immediate mode hands
            // over a frame as it arrives instead of waiting for a buffer to fill.
            pcap_set_snaplen(handle, 65535);
            pcap_set_promisc(handle, 1);
            pcap_set_timeout(handle, 1);
            pcap_set_immediate_mode(handle, 1);
            status = pcap_activate(handle);
        }
        QString failure;
        // pcap_activate returns a positive value for a mere warning, with the handle active, so
        // only a negative one is a failure.
        if (status < 0) {
            failure = QString::fromLocal8Bit(handle ? pcap_geterr(handle) : error);
            if (failure.isEmpty())
                failure = QString::fromLatin1(pcap_statustostr(status));
            // Refusals are gathered and told once after the loop, with the text of the last one.
            if (status == PCAP_ERROR_PERM_DENIED) {
                denied = true;
                deniedError = failure;
            }
        } else {
            bpf_u_int32 net = 0;
            bpf_u_int32 mask = PCAP_NETMASK_UNKNOWN;
            if (pcap_lookupnet(adapter.name.c_str(), &net, &mask, error) != 0)
                mask = PCAP_NETMASK_UNKNOWN;
            bpf_program program{};
            // The worker relies on non-blocking mode: a pcap_dispatch that waited on one adapter
            // would hold up the others and the stop event.
            if (pcap_compile(handle, &program, CaptureFilter, 1, mask) != 0 ||
                pcap_setfilter(handle, &program) != 0 || pcap_setnonblock(handle, 1, error) != 0)
                failure = QString::fromLocal8Bit(pcap_geterr(handle));
            pcap_freecode(&program);
        }
        if (!failure.isEmpty()) {
            Log(QStringLiteral("SendPacket Error:") + failure);
            if (handle)
                pcap_close(handle);
            continue;
        }
        m_state->captures.push_back({handle, adapter.name});

        std::uint8_t frame[14];
        std::memset(frame, 0xFF, 6);
        std::memcpy(frame + 6, adapter.mac.data(), 6);
        frame[12] = 0xFF;
        frame[13] = 0xF0;
        const QString text = SearchFrameText(adapter.mac);
        if (pcap_sendpacket(handle, frame, sizeof frame) == 0) {
            Log(QStringLiteral("Packet is successfully sent: ") + text);
            ++sent;
        } else {
            Log(QStringLiteral("Fail to send packet: ") + text);
        }
    }
    if (denied)
        emit CaptureDenied(deniedError);
    if (m_state->captures.empty())
        return sent;

    m_state->stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    std::vector<pollfd> fds;
    std::vector<pcap_t *> handles;
    for (const TCapture &c : m_state->captures) {
        fds.push_back({pcap_get_selectable_fd(c.handle), POLLIN, 0});
        handles.push_back(c.handle);
    }
    // The stop event goes behind the adapters, so that fds[i] and handles[i] belong together and
    // fds.back() is the stop event.
    fds.push_back({m_state->stopFd, POLLIN, 0});
    const std::vector<TMac> ownMacs = m_state->ownMacs;
    // The lists are copied into the thread, which leaves captures alone. CameraFound is emitted on
    // this thread, so a directly connected slot runs here and must not call Close, which would
    // join the thread from itself.
    m_state->thread = std::jthread([this, fds, handles, ownMacs]() mutable {
        struct TContext
        {
            TRawSearch *self;
            const std::vector<TMac> *own;
        } context{this, &ownMacs};
        auto handler = [](u_char *user, const pcap_pkthdr *header, const u_char *bytes) {
            const auto *ctx = reinterpret_cast<const TContext *>(user);
            const auto reply = ParseReply(std::span(bytes, header->caplen), *ctx->own);
            if (reply)
                emit ctx->self->CameraFound(reply->ipAddress, reply->macText);
        };
        for (;;) {
            for (pollfd &p : fds)
                p.revents = 0;
            if (poll(fds.data(), fds.size(), -1) < 0) {
                if (errno == EINTR)
                    continue;
                Log(QStringLiteral("TRawSearch capture exception: ") +
                         QString::fromLocal8Bit(std::strerror(errno)));
                return;
            }
            if (fds.back().revents)
                return;
            for (std::size_t i = 0; i < handles.size(); ++i) {
                if (fds[i].revents & (POLLERR | POLLHUP | POLLNVAL)) {
                    fds[i].fd = -1; // the adapter went away; the others go on
                    continue;
                }
                if (fds[i].revents & POLLIN)
                    pcap_dispatch(handles[i], -1, handler, reinterpret_cast<u_char *>(&context));
            }
        }
    });
    return sent;
}

// The helper goes first and joins its own thread, so the block below meets only the thread of a
// local capture. The eventfd and the pcap handles are closed after the join, since the worker
// polls them until then. With nothing open the call does nothing.
void TRawSearch::Close()
{
    CloseHelper();
    if (m_state->thread.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(m_state->stopFd, &one, sizeof one);
        m_state->thread.join();
    }
    if (m_state->stopFd >= 0) {
        ::close(m_state->stopFd);
        m_state->stopFd = -1;
    }
    for (TCapture &c : m_state->captures)
        pcap_close(c.handle);
    m_state->captures.clear();
}

// ------------------------------------------------------------------ the helper program

namespace {

constexpr std::size_t MaxHelperLine = 1024;     // longer lines are dropped
constexpr int MaxHelperStartLines = 1000;       // lines before "sent N"
constexpr auto HelperStartTimeout = std::chrono::seconds(10);

// Reads one line from `fd` into *line (without the LF); false on end of file, error or
// timeout. *pending keeps bytes read past the line.
bool ReadLine(int fd, std::string *pending, std::string *line,
              std::chrono::steady_clock::time_point deadline, int stopFd = -1)
{
    for (;;) {
        // Bytes already read are searched before waiting: one read can bring several lines, and
        // poll no longer reports what has left the pipe.
        const std::size_t end = pending->find('\n');
        if (end != std::string::npos) {
            *line = pending->substr(0, end);
            pending->erase(0, end + 1);
            // A line over the limit comes back empty but still as a success; it matches no prefix,
            // so the callers pass over it and go on.
            if (line->size() > MaxHelperLine)
                line->clear();
            return true;
        }
        if (pending->size() > MaxHelperLine * 4)
            pending->clear(); // an endless line: dropped
        pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        int wait = -1;
        // The value max() means no limit, and poll then waits with -1. Otherwise the time left is
        // worked out anew in each round, so bytes that trickle in cannot stretch the deadline.
        if (deadline != std::chrono::steady_clock::time_point::max()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            wait = static_cast<int>(left.count());
        }
        const int ready = ::poll(fds, stopFd >= 0 ? 2 : 1, wait);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0 || (stopFd >= 0 && fds[1].revents))
            return false;
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return false;
        pending->append(buffer, static_cast<std::size_t>(n));
    }
}

// "found IP MAC" with a dotted IPv4 address and a MAC text "XXXXXX-XXXXXX".
bool ParseFound(const std::string &rest, QString *ip, QString *mac)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{1,3}\.\d{1,3}\.\d{1,3}\.\d{1,3}) ([0-9A-F]{6}-[0-9A-F]{6})$)"));
    const auto match = pattern.match(QString::fromLatin1(rest.data(), static_cast<qsizetype>(rest.size())));
    if (!match.hasMatch())
        return false;
    *ip = match.captured(1);
    *mac = match.captured(2);
    return true;
}

} // namespace

// An empty result means capture in this process. A path from the environment is returned
// unchecked, and if it cannot be spawned Start captures here; the program in the folder of this
// one must be an executable file.
QString TRawSearch::HelperPath()
{
    const QString fromEnv = qEnvironmentVariable("KQ_RAWSEARCH_HELPER");
    if (fromEnv == QStringLiteral("in-process"))
        return {};
    if (!fromEnv.isEmpty())
        return fromEnv;
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return {};
    const QString path = QString::fromStdString((self.parent_path() / "kq_rawsearchd").string());
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable() ? path : QString();
}

// Returns -1 when no helper could be started, otherwise the count it reports. The helper speaks in
// lines that begin with log, denied or found, and "sent N" closes the start.
int TRawSearch::StartHelper(const QString &helper, const std::vector<std::string> &only)
{
    int toHelper[2];
    int fromHelper[2];
    // Close-on-exec keeps the parent's ends out of the child, where a copy of the write end would
    // keep its standard input from ever reaching end of file. The dup2 copies do not carry the
    // flag.
    if (::pipe2(toHelper, O_CLOEXEC) != 0)
        return -1;
    if (::pipe2(fromHelper, O_CLOEXEC) != 0) {
        ::close(toHelper[0]);
        ::close(toHelper[1]);
        return -1;
    }
    const std::string program = helper.toStdString();
    std::vector<std::string> args{program};
    args.insert(args.end(), only.begin(), only.end());
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toHelper[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromHelper[1], STDOUT_FILENO);
    pid_t pid = -1;
    // posix_spawn returns the error number itself, hence strerror(spawned) below. The child's two
    // ends are closed here in either case; a write end left open would hide the helper's exit from
    // ReadLine.
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(toHelper[0]);
    ::close(fromHelper[1]);
    if (spawned != 0) {
        ::close(toHelper[1]);
        ::close(fromHelper[0]);
        Log(QStringLiteral("SendPacket Error:") + helper + QStringLiteral(": ") +
            QString::fromLocal8Bit(std::strerror(spawned)));
        return -1;
    }
    m_state->helperPid = pid;
    m_state->helperIn = toHelper[1];
    m_state->helperOut = fromHelper[0];

    // The start: log lines and refusals up to "sent N", read here so that Start returns the
    // count as the capture in this process does.
    std::string pending;
    std::string line;
    int sent = 0;
    bool started = false;
    const auto deadline = std::chrono::steady_clock::now() + HelperStartTimeout;
    for (int n = 0; n < MaxHelperStartLines && ReadLine(m_state->helperOut, &pending, &line, deadline); ++n) {
        if (line.rfind("log ", 0) == 0) {
            Log(QString::fromUtf8(line.substr(4)));
        } else if (line.rfind("denied ", 0) == 0) {
            emit CaptureDenied(QString::fromUtf8(line.substr(7)));
        } else if (line.rfind("sent ", 0) == 0) {
            // atoi gives 0 for text that is not a number; the clamp turns "sent 5000" into 1000
            // and a negative count into 0.
            sent = std::clamp(std::atoi(line.c_str() + 5), 0, 1000);
            started = true;
            break;
        } else if (QString ip, mac; line.rfind("found ", 0) == 0 && ParseFound(line.substr(6), &ip, &mac)) {
            // A camera quick enough to answer before the helper said "sent".
            emit CameraFound(ip, mac);
        }
    }
    // Closing here makes IsOpen false after a start that sent nothing. The result is then 0 and
    // not -1, so Start does not try a capture of its own.
    if (!started || sent == 0) {
        if (!started)
            Log(QStringLiteral("SendPacket Error:") + helper + QStringLiteral(" gave no answer"));
        CloseHelper();
        return sent;
    }

    m_state->stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    const int out = m_state->helperOut;
    const int stopFd = m_state->stopFd;
    // pending goes along by value, as it may already hold lines read past "sent"; without it those
    // answers would be lost.
    m_state->thread = std::jthread([this, out, stopFd, pending]() mutable {
        std::string text;
        while (ReadLine(out, &pending, &text, std::chrono::steady_clock::time_point::max(), stopFd)) {
            QString ip;
            QString mac;
            if (text.rfind("found ", 0) == 0 && ParseFound(text.substr(6), &ip, &mac))
                emit CameraFound(ip, mac);
            else if (text.rfind("log ", 0) == 0)
                Log(QString::fromUtf8(text.substr(4)));
        }
    });
    return sent;
}

// The thread is joined first, because it reads helperOut; then the closed input tells the helper
// to end. helperOut goes last, so a line the helper still writes finds the pipe open. stopFd is
// left for Close.
void TRawSearch::CloseHelper()
{
    if (m_state->helperPid <= 0)
        return;
    if (m_state->thread.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(m_state->stopFd, &one, sizeof one);
        m_state->thread.join();
    }
    // Its standard input closes: the helper closes its captures and ends.
    ::close(m_state->helperIn);
    bool ended = false;
    for (int i = 0; i < 200 && !ended; ++i) { // 2 s at most
        int status = 0;
        const pid_t done = ::waitpid(m_state->helperPid, &status, WNOHANG);
        // ECHILD means there is no child left to wait for, as when SIGCHLD is ignored, and counts
        // as ended.
        ended = done == m_state->helperPid || (done < 0 && errno == ECHILD);
        if (!ended)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // SIGKILL cannot be ignored, so this wait needs no time limit; it collects the process, which
    // would otherwise stay as a zombie.
    if (!ended) {
        ::kill(m_state->helperPid, SIGKILL);
        ::waitpid(m_state->helperPid, nullptr, 0);
    }
    ::close(m_state->helperOut);
    m_state->helperPid = -1;
    m_state->helperIn = m_state->helperOut = -1;
}
