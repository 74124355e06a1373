/*
 * Plays the TCP side of an advertising board for a poll loop: it opens a command and a file
 * listener, accepts connections, reads them and passes the bytes to the frame and upload handlers.
 * Each round calls AddPollFds(), then poll(), then OnPoll() with the same descriptors in the same
 * order; OnTimer() ends a late period. Faults live in one TSimAdFaults that SetFault() changes and
 * the listening, accepting and reading steps consult. Close() only marks a connection, and
 * OnPoll() erases it later, so loops over the connections stay valid. What happens is kept as JSON
 * events and counters, which ToJson() gives out together.
 */
#include "sim/TSimAdBoard.h"

#include <QString>
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Bytes asked of one recv() at most; with the eight reads Read() makes per readiness, one
// connection hands over at most 2 MiB before the others get their turn.
constexpr size_t kReadChunk = 256 * 1024;
constexpr int kMaxEvents = 1000;

QString Q(const std::string &text)
{
    return QString::fromStdString(text);
}

// Accept() compares this text with the entries of m_plugPeers, so both sides have to be built
// here: address, colon, port in host byte order.
std::string PeerOf(const sockaddr_in &addr)
{
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &addr.sin_addr, text, sizeof(text));
    return std::string(text) + ":" + std::to_string(ntohs(addr.sin_port));
}

// The whole text has to be a number: "12x" stops stoll after two characters and is refused. Empty
// text and values beyond long long make stoll throw, which counts as a refusal too. *out is
// written only on success.
bool Number(const std::string &value, int64_t low, int64_t high, int64_t *out)
{
    try {
        size_t used = 0;
        const long long n = std::stoll(value, &used);
        if (used != value.size() || n < low || n > high)
            return false;
        *out = n;
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

bool TSimAdFaults::Set(const std::string &name, const std::string &value, std::string *error)
{
    int64_t n = 0;
    bool on = false;
    // Assigning a fresh object puts all fields back to their defaults; the value given with
    // "clear" is not looked at.
    if (name == "clear") {
        *this = TSimAdFaults();
        return true;
    }
    // Name and value are tested together, here and in the branches below. A known name with a
    // value that does not parse therefore falls through to the list at the end, which words the
    // error.
    if (name == "refusecmd" && SimParseSwitch(value, &on)) {
        refuseCommand = on;
        return true;
    }
    if (name == "refusefile" && SimParseSwitch(value, &on)) {
        refuseFile = on;
        return true;
    }
    if (name == "stall" && SimParseSwitch(value, &on)) {
        stall = on;
        return true;
    }
    if (name == "closecmd" && SimParseSwitch(value, &on)) {
        closeCommand = on;
        return true;
    }
    // "off" and 0 both end up as 0, the state without the fault; negative counts are refused.
    if (name == "cutfile" && (value == "off" || Number(value, 0, INT64_MAX, &n))) {
        cutFile = value == "off" ? 0 : n;
        return true;
    }
    // The wait is limited to 600000 ms, ten minutes, which also keeps the cast to int in range:
    // "600001" is a bad value.
    if (name == "late" && (value == "off" || Number(value, 0, 600000, &n))) {
        lateMs = value == "off" ? 0 : static_cast<int>(n);
        return true;
    }
    // The three byte-count faults share one rule, so each name is paired with the address of its
    // field in this object, and the match is written through that pointer.
    for (auto [key, field] : {std::pair{"stopfile", &stopFile}, std::pair{"resetfile", &resetFile},
                              std::pair{"floodfile", &floodFile}}) {
        if (name == key && (value == "off" || Number(value, 0, INT64_MAX, &n))) {
            *field = value == "off" ? 0 : n;
            return true;
        }
    }
    // Tells a bad value from an unknown name. A new fault needs its name here as well, or a
    // mistyped value for it would be reported as an unknown fault.
    static const char *names[] = {"refusecmd", "refusefile", "stall", "closecmd", "cutfile",
                                  "late", "stopfile", "resetfile", "floodfile"};
    for (const char *known : names) {
        if (name == known) {
            *error = "bad value \"" + value + "\" for " + name;
            return false;
        }
    }
    *error = "unknown advertising board fault " + name;
    return false;
}

// Opens nothing yet: the starting faults are only stored, and Open() puts them into effect.
TSimAdBoard::TSimAdBoard(const TSimBoardConfig &config, std::string storeFolder,
                         TSimAdFaults faults)
    : m_config(config), m_store(std::move(storeFolder)), m_faults(faults)
{
    m_config.Complete();
}

TSimAdBoard::~TSimAdBoard()
{
    // Close() writes its stdout lines through the pointer without testing it, so a list is passed
    // even though nobody reads it.
    std::vector<std::string> ignored;
    for (auto &c : m_connections)
        Close(*c, "end", &ignored);
    Unplug();
    CloseListener(TKind::Command);
    CloseListener(TKind::File);
}

bool TSimAdBoard::Open(std::string *error)
{
    // A store folder left from an earlier run is fine (EEXIST). mkdir() makes only the last part
    // of the path, so the parent has to exist.
    if (::mkdir(m_store.c_str(), 0755) != 0 && errno != EEXIST) {
        *error = "cannot make the store folder " + m_store + ": " + std::strerror(errno);
        return false;
    }
    // The faults are set aside so that both listeners open first and SetFault() then works from a
    // clean state. A port already in use thus fails Open() even if the board is to refuse
    // connections on it.
    const TSimAdFaults wanted = m_faults;
    m_faults = TSimAdFaults();
    if (!Listen(TKind::Command, error) || !Listen(TKind::File, error))
        return false;
    // The starting faults take effect as if set now.
    for (const auto &[name, value] :
         {std::pair<std::string, std::string>{"refusecmd", wanted.refuseCommand ? "on" : "off"},
          {"refusefile", wanted.refuseFile ? "on" : "off"},
          {"stall", wanted.stall ? "on" : "off"},
          {"cutfile", std::to_string(wanted.cutFile)},
          {"late", std::to_string(wanted.lateMs)}}) {
        if (!SetFault(name, value, error))
            return false;
    }
    return true;
}

bool TSimAdBoard::Listen(TKind kind, std::string *error)
{
    // A reference to the slot, so the assignments below update m_listen itself. Slot 0 is the
    // command port and slot 1 the file port throughout this class.
    int &fd = m_listen[kind == TKind::Command ? 0 : 1];
    // Already open counts as success, which lets SetFault() call this after each change without
    // checking first.
    if (fd >= 0)
        return true;
    const uint16_t port = kind == TKind::Command ? m_config.port : FilePort;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    inet_pton(AF_INET, m_config.address.c_str(), &addr.sin_addr);
    // Non-blocking, because Accept() keeps calling accept4() until it fails; a blocking listener
    // would hang the loop once its queue is empty.
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const int on = 1;
    // SO_REUSEADDR lets the port be bound again after a refusal ends, while connections accepted
    // earlier may still hold the address.
    if (fd < 0 || ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) != 0 ||
        ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0 ||
        ::listen(fd, 16) != 0) {
        *error = "cannot listen on " + m_config.address + ":" + std::to_string(port) +
                 " (tcp): " + std::strerror(errno);
        if (fd >= 0)
            ::close(fd);
        // The slot goes back to -1 so that a later call tries again instead of taking a dead
        // descriptor for an open listener. The message is built before close(), which could change
        // errno.
        fd = -1;
        return false;
    }
    return true;
}

void TSimAdBoard::CloseListener(TKind kind)
{
    int &fd = m_listen[kind == TKind::Command ? 0 : 1];
    if (fd >= 0)
        ::close(fd);
    // poll() skips negative descriptors, so -1 keeps the slot in AddPollFds() without waking on
    // it. Connections already accepted stay open.
    fd = -1;
}

// A listener whose accept queue is full drops new connection requests, so the connecting side
// keeps retrying (after 1 s, 3 s, 7 s, ...) until the queue has room again: a board that
// accepts late. The queue is shrunk to one place and filled with a connection of our own.
void TSimAdBoard::Plug(TKind kind)
{
    const int listener = m_listen[kind == TKind::Command ? 0 : 1];
    if (listener < 0)
        return;
    ::listen(listener, 0);
    sockaddr_in addr{};
    socklen_t length = sizeof(addr);
    ::getsockname(listener, reinterpret_cast<sockaddr *>(&addr), &length);
    const int plug = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (plug < 0)
        return;
    // The port is left 0, so the kernel picks a free one; the getsockname() after the connect
    // finds out which.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr = addr.sin_addr;
    ::bind(plug, reinterpret_cast<sockaddr *>(&local), sizeof(local));
    if (::connect(plug, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0) {
        // On loopback the handshake completes at once unless the queue is already full.
        pollfd wait{plug, POLLOUT, 0};
        int soError = 0;
        socklen_t soLength = sizeof(soError);
        // errno is tested first, before poll() can overwrite it. SO_ERROR then tells a finished
        // handshake from a failed one, since poll() reports the socket as ready in both cases.
        // This can hold up the loop for as much as half a second per port.
        if (errno != EINPROGRESS || ::poll(&wait, 1, 500) != 1 ||
            ::getsockopt(plug, SOL_SOCKET, SO_ERROR, &soError, &soLength) != 0 || soError != 0) {
            ::close(plug);
            return;
        }
    }
    length = sizeof(local);
    ::getsockname(plug, reinterpret_cast<sockaddr *>(&local), &length);
    // The open descriptor is kept for Unplug() to close, and the address for Accept() to recognise
    // the connection when it comes out of the queue.
    m_plugPeers.push_back(PeerOf(local));
    m_plugs.push_back(plug);
}

void TSimAdBoard::Unplug()
{
    for (int plug : m_plugs)
        ::close(plug);
    // m_plugPeers is left alone on purpose: closing our end does not take the connection out of
    // the listener's queue. Accept() still meets it there and drops it by its address.
    m_plugs.clear();
    // Calling listen() again on a listening socket only changes its queue length, here back to the
    // 16 places that Listen() gave it.
    for (int fd : m_listen) {
        if (fd >= 0)
            ::listen(fd, 16);
    }
    // With no deadline set, AddPollFds() offers the listeners to poll() again.
    m_lateUntil.reset();
}

bool TSimAdBoard::SetFault(const std::string &name, const std::string &value, std::string *error)
{
    // A refused name or value leaves faults, listeners and connections as they were.
    if (!m_faults.Set(name, value, error))
        return false;
    std::vector<std::string> ignored;
    // Runs after a change to any fault, not just this one; Listen() returns at once if the port is
    // already open. After "clear" the refusals are off, so both ports come back.
    if (name == "clear" || !m_faults.refuseCommand) {
        if (!Listen(TKind::Command, error))
            return false;
    }
    if (name == "clear" || !m_faults.refuseFile) {
        if (!Listen(TKind::File, error))
            return false;
    }
    if (m_faults.refuseCommand)
        CloseListener(TKind::Command);
    if (m_faults.refuseFile)
        CloseListener(TKind::File);
    if (m_faults.closeCommand) {
        // Works once: the flag is dropped as it is carried out, so the next SetFault() does not
        // close the command connections again.
        m_faults.closeCommand = false;
        for (auto &c : m_connections) {
            if (c->kind == TKind::Command)
                Close(*c, "closed on command", &ignored);
        }
    }
    if (name == "clear" || name == "late") {
        // Ends a late period still running before a new one starts, so plugs do not pile up. With
        // "late" off or 0, and with "clear", this is all that happens.
        Unplug();
        if (m_faults.lateMs > 0) {
            Plug(TKind::Command);
            Plug(TKind::File);
            // Counted from after the plugs are in place, since Plug() may itself wait.
            m_lateUntil = TClock::now() + std::chrono::milliseconds(m_faults.lateMs);
        }
    }
    return true;
}

int TSimAdBoard::NextTimeoutMs(TClock::time_point now) const
{
    if (!m_lateUntil)
        return -1;
    // Rounded up so that poll() does not wake just before the deadline: with 0.4 ms left this
    // gives 1, where rounding down would give 0 and make the loop spin. A deadline already past
    // gives 0.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(*m_lateUntil - now).count();
    return ms < 0 ? 0 : static_cast<int>(ms);
}

bool TSimAdBoard::OnTimer(TClock::time_point now, std::vector<std::string> *lines)
{
    if (!m_lateUntil || now < *m_lateUntil)
        return false;
    // Also clears m_lateUntil, so one late period is reported once.
    Unplug();
    m_faults.lateMs = 0;
    lines->push_back("adboard " + m_config.address + " accepts again");
    return true;
}

void TSimAdBoard::AddPollFds(std::vector<pollfd> *fds)
{
    // While plugged, nothing is accepted (the plug itself would be).
    const bool accepting = !m_lateUntil;
    // Both listener slots are filled even when there is nothing to wait for (-1), because OnPoll()
    // expects the connections to begin at index 2.
    fds->push_back({accepting ? m_listen[0] : -1, POLLIN, 0});
    fds->push_back({accepting ? m_listen[1] : -1, POLLIN, 0});
    // Rebuilt in step with the descriptors: m_polled[i] belongs to entry 2 + i of this board. The
    // pointers stay good while m_connections grows, since each connection is a separate heap
    // object.
    m_polled.clear();
    for (auto &c : m_connections) {
        m_polled.push_back(c.get());
        // Reads as (stall or not readable) ? 0 : POLLIN. Without POLLIN the bytes stay in the
        // kernel, and the sender's window fills up.
        short events = m_faults.stall || !FileReadable(*c) ? 0 : POLLIN;
        if (c->floodLeft > 0)
            events |= POLLOUT;
        fds->push_back({c->fd, events, 0});
    }
}

bool TSimAdBoard::OnPoll(const pollfd *fds, std::vector<std::string> *lines)
{
    bool changed = false;
    if (fds[0].fd >= 0 && (fds[0].revents & POLLIN))
        Accept(TKind::Command, lines);
    if (fds[1].fd >= 0 && (fds[1].revents & POLLIN))
        Accept(TKind::File, lines);
    for (size_t i = 0; i < m_polled.size(); ++i) {
        TConnection &c = *m_polled[i];
        const short revents = fds[2 + i].revents;
        // SetFault() may have closed this connection after AddPollFds() listed it; its descriptor
        // is then gone and the poll result means nothing.
        if (c.closed || !revents)
            continue;
        if ((revents & POLLOUT) && c.floodLeft > 0)
            Flood(c);
        // poll() reports POLLHUP and POLLERR even when they were not asked for. Reading is what
        // finds out the end or the error, but a connection that FileReadable() holds back is left
        // alone.
        if ((revents & POLLIN) || ((revents & (POLLHUP | POLLERR)) && FileReadable(c)))
            changed = Read(c, lines) || changed;
    }
    // Closed connections go once nothing points at them any more.
    const size_t before = m_connections.size();
    // A connection erased here makes the size differ from before, which the return value reports
    // as a change.
    std::erase_if(m_connections, [](const auto &c) { return c->closed; });
    m_polled.clear();
    return changed || before != m_connections.size();
}

void TSimAdBoard::Accept(TKind kind, std::vector<std::string> *lines)
{
    // At most 16 per call, the length of the listener's queue; more that are waiting make the next
    // poll() report the listener again.
    for (int n = 0; n < 16; ++n) {
        sockaddr_in from{};
        socklen_t length = sizeof(from);
        const int fd = ::accept4(m_listen[kind == TKind::Command ? 0 : 1],
                                 reinterpret_cast<sockaddr *>(&from), &length,
                                 SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            return;
        auto c = std::make_unique<TConnection>();
        c->fd = fd;
        c->kind = kind;
        c->peer = PeerOf(from);
        // Copied at this moment, so a later change of floodfile affects only connections accepted
        // after it.
        if (kind == TKind::File)
            c->floodLeft = m_faults.floodFile;
        // Done before counting and reporting, so a plug shows up neither in the counters nor in
        // the events. Its address is removed once met, because the kernel may later give the same
        // port to a real client.
        const auto plug = std::find(m_plugPeers.begin(), m_plugPeers.end(), c->peer);
        if (plug != m_plugPeers.end()) {
            // One of our own plugs, left in the queue of a late board.
            m_plugPeers.erase(plug);
            ::close(fd);
            continue;
        }
        ++m_count.connections;
        lines->push_back("adboard " + m_config.address + " " + c->peer + " " +
                         (kind == TKind::Command ? "command" : "file") + " connected");
        Event({{QStringLiteral("kind"), QStringLiteral("connected")},
               {QStringLiteral("port"), kind == TKind::Command ? int(m_config.port)
                                                                : int(FilePort)},
               {QStringLiteral("peer"), Q(c->peer)}});
        m_connections.push_back(std::move(c));
    }
}

std::string TSimAdBoard::Prefix(const TConnection &c) const
{
    return "rx " + m_config.address + " " + c.peer + (c.kind == TKind::Command ? " tcp " : " file ");
}

bool TSimAdBoard::Read(TConnection &c, std::vector<std::string> *lines)
{
    // One buffer shared by all boards and connections, which works because they run on one thread
    // and the bytes are consumed before the next recv().
    static std::vector<uint8_t> chunk(kReadChunk);
    bool changed = false;
    // A few reads per readiness, so that one busy sender cannot starve the others.
    for (int n = 0; n < 8 && !c.closed && FileReadable(c); ++n) {
        // FileReadLimit() must leave at least one byte here: recv() for zero bytes may return 0,
        // which the next test takes for the peer closing.
        const ssize_t got = ::recv(c.fd, chunk.data(), FileReadLimit(c, chunk.size()), 0);
        if (got == 0) {
            Close(c, "closed by the peer", lines);
            return true;
        }
        if (got < 0) {
            // Nothing more for now. Bytes that arrive later, or an interrupted read, make poll()
            // report the socket again.
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                return changed;
            Close(c, std::string("read failed: ") + std::strerror(errno), lines);
            return true;
        }
        if (c.kind == TKind::File) {
            changed = ConsumeFile(c, chunk.data(), static_cast<size_t>(got), lines) || changed;
            // Added after ConsumeFile() and before AfterFileRead(), so the latter sees a total
            // that includes this piece. When it returns true, reading stops for this round.
            c.fileBytes += static_cast<uint64_t>(got);
            if (AfterFileRead(c, lines))
                return true;
            continue;
        }
        changed = FeedCommand(c, chunk.data(), static_cast<size_t>(got), lines) || changed;
    }
    return changed;
}

void TSimAdBoard::Close(TConnection &c, const std::string &why, std::vector<std::string> *lines)
{
    // Makes a second call harmless, so one connection gives one closing line and one event.
    if (c.closed)
        return;
    // An upload or picture still under way is ended as incomplete first, so its own report comes
    // before the closing line.
    if (c.upload)
        EndUpload(c, false, lines);
    if (c.picture)
        EndPicture(c, false, lines);
    ::close(c.fd);
    c.fd = -1;
    c.closed = true;
    lines->push_back("adboard " + m_config.address + " " + c.peer + " " +
                     (c.kind == TKind::Command ? "command" : "file") + " " + why);
    Event({{QStringLiteral("kind"), QStringLiteral("closed")},
           {QStringLiteral("port"), c.kind == TKind::Command ? int(m_config.port) : int(FilePort)},
           {QStringLiteral("peer"), Q(c.peer)},
           {QStringLiteral("why"), Q(why)}});
}

void TSimAdBoard::Event(QJsonObject event)
{
    // Numbers go on rising when old events are dropped, so a reader can tell which ones it has
    // already seen. The time is in milliseconds since this object was made, from a clock that does
    // not jump with the system time.
    event.insert(QStringLiteral("serial"), m_nextSerial++);
    event.insert(QStringLiteral("at"),
                 static_cast<qint64>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         TClock::now() - m_started)
                                         .count()));
    m_events.append(event);
    // Event 1001 pushes out the first one, which keeps the state from growing without end.
    while (m_events.size() > kMaxEvents)
        m_events.removeFirst();
}

std::vector<uint8_t> TSimAdBoard::DeviceInformation() const
{
    return SimDeviceInformation(m_config);
}

QJsonObject TSimAdBoard::ToJson() const
{
    const TSimAdFaults &f = m_faults;
    // Index 0 counts command connections and 1 file connections, as in m_listen.
    int open[2] = {0, 0};
    for (const auto &c : m_connections)
        ++open[c->kind == TKind::Command ? 0 : 1];
    return QJsonObject{
        {QStringLiteral("commandPort"), int(m_config.port)},
        {QStringLiteral("filePort"), int(FilePort)},
        {QStringLiteral("store"), Q(m_store)},
        {QStringLiteral("faults"),
         QJsonObject{{QStringLiteral("refuseCommand"), f.refuseCommand},
                     {QStringLiteral("refuseFile"), f.refuseFile},
                     {QStringLiteral("stall"), f.stall},
                     {QStringLiteral("cutFile"), static_cast<qint64>(f.cutFile)},
                     {QStringLiteral("late"), f.lateMs}}},
        {QStringLiteral("connections"), QJsonObject{{QStringLiteral("command"), open[0]},
                                                    {QStringLiteral("file"), open[1]}}},
        {QStringLiteral("display"), m_display},
        {QStringLiteral("uploads"), m_uploads},
        {QStringLiteral("pictures"), m_pictures},
        {QStringLiteral("events"), m_events},
        {QStringLiteral("counters"),
         QJsonObject{{QStringLiteral("frames"), m_count.frames},
                     {QStringLiteral("heartbeats"), m_count.heartbeats},
                     {QStringLiteral("crcErrors"), m_count.crcErrors},
                     {QStringLiteral("noiseBytes"), m_count.noiseBytes},
                     {QStringLiteral("pictures"), m_count.pictures},
                     {QStringLiteral("uploads"), m_count.uploads},
                     {QStringLiteral("uploadsMatched"), m_count.uploadsMatched},
                     {QStringLiteral("connections"), m_count.connections},
                     {QStringLiteral("replies"), m_count.replies}}}};
}
