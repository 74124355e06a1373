#include "sim/TSimAdBoard.h"

#include "protocol/TAdvMessages.h"
#include "protocol/TFrameCodec.h"
#include "protocol/TGbk.h"
#include "protocol/THexText.h"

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

constexpr size_t kReadChunk = 256 * 1024;
constexpr size_t kHeaderSize = TAdvMessages::UploadHeaderSize;
constexpr int kMaxEvents = 1000;
constexpr int kMaxKept = 200; // uploads and pictures kept in the state

QString Q(const std::string &text)
{
    return QString::fromStdString(text);
}

std::string PeerOf(const sockaddr_in &addr)
{
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &addr.sin_addr, text, sizeof(text));
    return std::string(text) + ":" + std::to_string(ntohs(addr.sin_port));
}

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

// Why a name from an upload header cannot name a file of the store; empty when it can.
std::string RefusedName(const std::vector<uint8_t> &raw, const std::string &utf8)
{
    if (raw.empty())
        return "empty name";
    for (uint8_t b : raw) {
        if (b == 0)
            return "NUL in the name";
    }
    if (utf8.find('/') != std::string::npos || utf8.find('\\') != std::string::npos)
        return "folder in the name";
    if (utf8.find("..") != std::string::npos)
        return "\"..\" in the name";
    if (utf8.find("\xEF\xBF\xBD") != std::string::npos)
        return "bytes that are not GBK in the name";
    return {};
}

const char *ColourName(uint8_t index)
{
    static const char *names[] = {"红", "橙", "黄", "绿", "青", "蓝", "紫"};
    return index < 7 ? names[index] : "?";
}

int LevelOfVolume(uint8_t byte)
{
    static const uint8_t table[] = {0x00, 0x03, 0x06, 0x09, 0x0C, 0x10, 0x14, 0x18, 0x1C, 0x20};
    for (int i = 0; i < 10; ++i) {
        if (table[i] == byte)
            return i;
    }
    return -1;
}

} // namespace

bool TSimAdFaults::Set(const std::string &name, const std::string &value, std::string *error)
{
    int64_t n = 0;
    bool on = false;
    if (name == "clear") {
        *this = TSimAdFaults();
        return true;
    }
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
    if (name == "cutfile" && (value == "off" || Number(value, 0, INT64_MAX, &n))) {
        cutFile = value == "off" ? 0 : n;
        return true;
    }
    if (name == "late" && (value == "off" || Number(value, 0, 600000, &n))) {
        lateMs = value == "off" ? 0 : static_cast<int>(n);
        return true;
    }
    for (auto [key, field] : {std::pair{"stopfile", &stopFile}, std::pair{"resetfile", &resetFile},
                              std::pair{"floodfile", &floodFile}}) {
        if (name == key && (value == "off" || Number(value, 0, INT64_MAX, &n))) {
            *field = value == "off" ? 0 : n;
            return true;
        }
    }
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

TSimAdBoard::TSimAdBoard(const TSimBoardConfig &config, std::string storeFolder,
                         TSimAdFaults faults)
    : m_config(config), m_store(std::move(storeFolder)), m_faults(faults)
{
    m_config.Complete();
}

TSimAdBoard::~TSimAdBoard()
{
    std::vector<std::string> ignored;
    for (auto &c : m_connections)
        Close(*c, "end", &ignored);
    Unplug();
    CloseListener(TKind::Command);
    CloseListener(TKind::File);
}

bool TSimAdBoard::Open(std::string *error)
{
    if (::mkdir(m_store.c_str(), 0755) != 0 && errno != EEXIST) {
        *error = "cannot make the store folder " + m_store + ": " + std::strerror(errno);
        return false;
    }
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
    int &fd = m_listen[kind == TKind::Command ? 0 : 1];
    if (fd >= 0)
        return true;
    const uint16_t port = kind == TKind::Command ? m_config.port : FilePort;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    inet_pton(AF_INET, m_config.address.c_str(), &addr.sin_addr);
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const int on = 1;
    if (fd < 0 || ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) != 0 ||
        ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0 ||
        ::listen(fd, 16) != 0) {
        *error = "cannot listen on " + m_config.address + ":" + std::to_string(port) +
                 " (tcp): " + std::strerror(errno);
        if (fd >= 0)
            ::close(fd);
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
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr = addr.sin_addr;
    ::bind(plug, reinterpret_cast<sockaddr *>(&local), sizeof(local));
    if (::connect(plug, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0) {
        // On loopback the handshake completes at once unless the queue is already full.
        pollfd wait{plug, POLLOUT, 0};
        int soError = 0;
        socklen_t soLength = sizeof(soError);
        if (errno != EINPROGRESS || ::poll(&wait, 1, 500) != 1 ||
            ::getsockopt(plug, SOL_SOCKET, SO_ERROR, &soError, &soLength) != 0 || soError != 0) {
            ::close(plug);
            return;
        }
    }
    length = sizeof(local);
    ::getsockname(plug, reinterpret_cast<sockaddr *>(&local), &length);
    m_plugPeers.push_back(PeerOf(local));
    m_plugs.push_back(plug);
}

void TSimAdBoard::Unplug()
{
    for (int plug : m_plugs)
        ::close(plug);
    m_plugs.clear();
    for (int fd : m_listen) {
        if (fd >= 0)
            ::listen(fd, 16);
    }
    m_lateUntil.reset();
}

bool TSimAdBoard::SetFault(const std::string &name, const std::string &value, std::string *error)
{
    if (!m_faults.Set(name, value, error))
        return false;
    std::vector<std::string> ignored;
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
        m_faults.closeCommand = false;
        for (auto &c : m_connections) {
            if (c->kind == TKind::Command)
                Close(*c, "closed on command", &ignored);
        }
    }
    if (name == "clear" || name == "late") {
        Unplug();
        if (m_faults.lateMs > 0) {
            Plug(TKind::Command);
            Plug(TKind::File);
            m_lateUntil = TClock::now() + std::chrono::milliseconds(m_faults.lateMs);
        }
    }
    return true;
}

int TSimAdBoard::NextTimeoutMs(TClock::time_point now) const
{
    if (!m_lateUntil)
        return -1;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(*m_lateUntil - now).count();
    return ms < 0 ? 0 : static_cast<int>(ms);
}

bool TSimAdBoard::OnTimer(TClock::time_point now, std::vector<std::string> *lines)
{
    if (!m_lateUntil || now < *m_lateUntil)
        return false;
    Unplug();
    m_faults.lateMs = 0;
    lines->push_back("adboard " + m_config.address + " accepts again");
    return true;
}

void TSimAdBoard::AddPollFds(std::vector<pollfd> *fds)
{
    // While plugged, nothing is accepted (the plug itself would be).
    const bool accepting = !m_lateUntil;
    fds->push_back({accepting ? m_listen[0] : -1, POLLIN, 0});
    fds->push_back({accepting ? m_listen[1] : -1, POLLIN, 0});
    m_polled.clear();
    for (auto &c : m_connections) {
        m_polled.push_back(c.get());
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
        if (c.closed || !revents)
            continue;
        if ((revents & POLLOUT) && c.floodLeft > 0)
            Flood(c);
        if ((revents & POLLIN) || ((revents & (POLLHUP | POLLERR)) && FileReadable(c)))
            changed = Read(c, lines) || changed;
    }
    // Closed connections go once nothing points at them any more.
    const size_t before = m_connections.size();
    std::erase_if(m_connections, [](const auto &c) { return c->closed; });
    m_polled.clear();
    return changed || before != m_connections.size();
}

void TSimAdBoard::Accept(TKind kind, std::vector<std::string> *lines)
{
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
        if (kind == TKind::File)
            c->floodLeft = m_faults.floodFile;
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
    static std::vector<uint8_t> chunk(kReadChunk);
    bool changed = false;
    // A few reads per readiness, so that one busy sender cannot starve the others.
    for (int n = 0; n < 8 && !c.closed && FileReadable(c); ++n) {
        const ssize_t got = ::recv(c.fd, chunk.data(), FileReadLimit(c, chunk.size()), 0);
        if (got == 0) {
            Close(c, "closed by the peer", lines);
            return true;
        }
        if (got < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                return changed;
            Close(c, std::string("read failed: ") + std::strerror(errno), lines);
            return true;
        }
        if (c.kind == TKind::File) {
            changed = ConsumeFile(c, chunk.data(), static_cast<size_t>(got), lines) || changed;
            c.fileBytes += static_cast<uint64_t>(got);
            if (AfterFileRead(c, lines))
                return true;
            continue;
        }
        changed = FeedCommand(c, chunk.data(), static_cast<size_t>(got), lines) || changed;
    }
    return changed;
}

bool TSimAdBoard::FeedCommand(TConnection &c, const uint8_t *data, size_t count,
                              std::vector<std::string> *lines)
{
    bool changed = false;
    while (count > 0 && !c.closed) {
        if (c.picture) {
            size_t used = 0;
            changed = ConsumePicture(c, data, count, &used, lines) || changed;
            data += used;
            count -= used;
            continue;
        }
        // Bytes for frames are kept until a frame is whole; a picture head switches to
        // streaming, and the bytes behind the head are the picture's.
        c.buffer.insert(c.buffer.end(), data, data + count);
        count = 0;
        changed = ConsumeCommand(c, lines) || changed;
        if (c.picture && !c.buffer.empty()) {
            std::vector<uint8_t> rest;
            rest.swap(c.buffer);
            changed = FeedCommand(c, rest.data(), rest.size(), lines) || changed;
        }
    }
    return changed;
}

bool TSimAdBoard::ConsumeCommand(TConnection &c, std::vector<std::string> *lines)
{
    bool changed = false;
    std::vector<uint8_t> &b = c.buffer;
    size_t at = 0;
    size_t noise = 0;
    while (!c.closed && !c.picture) {
        // Resynchronise on the next head.
        size_t head = at;
        while (head + 1 < b.size() && !(b[head] == 0xAA && b[head + 1] == 0x55))
            ++head;
        if (head + 1 >= b.size()) {
            // Keep a last AA: it may be the first half of a head.
            const size_t keep = (!b.empty() && b.back() == 0xAA && head < b.size()) ? 1 : 0;
            noise += b.size() - at - keep;
            at = b.size() - keep;
            break;
        }
        noise += head - at;
        at = head;
        const size_t left = b.size() - at;
        if (left < 5)
            break;
        if (TAdvMessages::IsPictureHead(&b[at])) {
            if (left < TAdvMessages::PictureHeadSize)
                break;
            const TAdvMessages::TPictureFields picture = TAdvMessages::ReadPictureHead(&b[at]);
            TPicture p;
            p.sequence = picture.sequence;
            p.type = picture.pictureType;
            p.size = picture.fileSize;
            p.hash = std::make_unique<QCryptographicHash>(QCryptographicHash::Md5);
            ++m_pictureCount;
            p.path = m_store + "/picture-" + std::to_string(m_pictureCount) +
                     (p.type == 0x02 ? ".png" : ".jpg");
            p.fd = ::open(p.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            c.picture = std::move(p);
            at += TAdvMessages::PictureHeadSize;
            break;
        }
        size_t total = 0;
        const TFrameCut cut = TFrameCodec::CutFrame(&b[at], left, &total);
        if (cut == TFrameCut::NeedMore)
            break;
        if (cut == TFrameCut::NotFrame) {
            // Not a frame after all: search again right after this head.
            noise += 2;
            at += 2;
            continue;
        }
        changed = HandleFrame(c, &b[at], total, lines) || changed;
        at += total;
    }
    if (noise) {
        m_count.noiseBytes += static_cast<int>(noise);
        lines->push_back(Prefix(c) + "- noise " + std::to_string(noise) + " bytes");
        Event({{QStringLiteral("kind"), QStringLiteral("noise")},
               {QStringLiteral("bytes"), static_cast<qint64>(noise)}});
        changed = true;
    }
    b.erase(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(std::min(at, b.size())));
    return changed;
}

bool TSimAdBoard::ConsumePicture(TConnection &c, const uint8_t *data, size_t count, size_t *used,
                                 std::vector<std::string> *lines)
{
    TPicture &p = *c.picture;
    *used = 0;
    if (p.received < p.size) {
        const size_t take = static_cast<size_t>(std::min<uint64_t>(p.size - p.received, count));
        p.hash->addData(QByteArrayView(reinterpret_cast<const char *>(data),
                                       static_cast<qsizetype>(take)));
        if (p.fd >= 0 && ::write(p.fd, data, take) != static_cast<ssize_t>(take)) {
            ::close(p.fd);
            p.fd = -1;
        }
        p.received += take;
        *used = take;
        return false;
    }
    // The tail 00 00 AF, which may come in pieces.
    while (*used < count && c.buffer.size() < TAdvMessages::PictureTailSize)
        c.buffer.push_back(data[(*used)++]);
    if (c.buffer.size() < TAdvMessages::PictureTailSize)
        return false;
    const bool tailOk = TAdvMessages::IsPictureTail(c.buffer.data());
    c.buffer.clear();
    EndPicture(c, tailOk, lines);
    return true;
}

void TSimAdBoard::EndPicture(TConnection &c, bool tailOk, std::vector<std::string> *lines)
{
    TPicture &p = *c.picture;
    if (p.fd >= 0)
        ::close(p.fd);
    const bool whole = p.received == p.size;
    const std::string md5 = whole ? p.hash->result().toHex().toStdString() : std::string();
    ++m_count.pictures;
    QJsonObject record{{QStringLiteral("sequence"), int(p.sequence)},
                       {QStringLiteral("type"), Q(THexText::Byte(p.type))},
                       {QStringLiteral("size"), static_cast<qint64>(p.size)},
                       {QStringLiteral("received"), static_cast<qint64>(p.received)},
                       {QStringLiteral("complete"), whole && tailOk},
                       {QStringLiteral("tailOk"), tailOk},
                       {QStringLiteral("md5"), Q(md5)},
                       {QStringLiteral("path"), Q(p.path)}};
    lines->push_back(Prefix(c) + "picture type " + THexText::Byte(p.type) + " " +
                     std::to_string(p.received) + " of " + std::to_string(p.size) + " bytes" +
                     (whole && tailOk ? " md5 " + md5 : std::string(" incomplete")));
    m_pictures.append(record);
    while (m_pictures.size() > kMaxKept)
        m_pictures.removeFirst();
    record.insert(QStringLiteral("kind"), QStringLiteral("picture"));
    Event(record);
    c.picture.reset();
}

bool TSimAdBoard::HandleFrame(TConnection &c, const uint8_t *f, size_t size,
                              std::vector<std::string> *lines)
{
    TFrame frame;
    const bool crcOk = TFrameCodec::ReadFrame(f, size, &frame);
    const std::string hex =
        TFrameCodec::BytesToHex(f, std::min<size_t>(size, 256)) + (size > 256 ? "..." : "");
    const uint8_t command = frame.command;
    const std::vector<uint8_t> &p = frame.payload;
    QJsonObject event{{QStringLiteral("kind"), QStringLiteral("frame")},
                      {QStringLiteral("command"), Q(THexText::Byte(command))},
                      {QStringLiteral("sequence"), int(frame.sequence)},
                      {QStringLiteral("hex"), Q(hex)}};
    if (!crcOk) {
        ++m_count.crcErrors;
        lines->push_back(Prefix(c) + hex + " crc-error");
        event.insert(QStringLiteral("kind"), QStringLiteral("crc-error"));
        Event(event);
        return true;
    }
    std::string what;
    auto text = [&](size_t from) {
        const std::vector<uint8_t> bytes(p.begin() + static_cast<std::ptrdiff_t>(std::min(from, p.size())), p.end());
        return QJsonObject{{QStringLiteral("text"), Q(TGbk::GbkToUtf8Lossy(bytes))},
                           {QStringLiteral("hex"), Q(TFrameCodec::BytesToHex(bytes))}};
    };
    switch (command) {
    case 0xFE:
        ++m_count.heartbeats;
        event.insert(QStringLiteral("kind"), QStringLiteral("heartbeat"));
        Event(event);
        lines->push_back(Prefix(c) + hex + " heartbeat");
        return true;
    case 0x02:
        SendFrame(c, 0x00, 0x02, DeviceInformation());
        what = "device information sent";
        break;
    case 0xD2:
        if (p.size() >= 2 && p[0] == 0x02) {
            m_display.insert(QStringLiteral("volume"),
                             QJsonObject{{QStringLiteral("byte"), Q(THexText::Byte(p[1]))},
                                         {QStringLiteral("level"), LevelOfVolume(p[1])}});
            SendFrame(c, 0x00, 0xD2, {0x02});
            what = "volume " + std::to_string(LevelOfVolume(p[1])) + ", reply sent";
        } else if (p.size() >= 2 && (p[0] == 0x0C || p[0] == 0x0D)) {
            const QString key = p[0] == 0x0C ? QStringLiteral("colour1") : QStringLiteral("colour2");
            m_display.insert(key, QString::fromUtf8(ColourName(p[1])));
            what = "colour of line " + std::to_string(p[0] - 0x0B);
        } else {
            what = "unknown D2";
        }
        break;
    case 0xD3:
        m_display.insert(QStringLiteral("tts"), text(0));
        what = "speech";
        break;
    case 0xD4:
        if (p.size() == 7) {
            char clock[32];
            std::snprintf(clock, sizeof(clock), "20%02d-%02d-%02d %02d:%02d:%02d", p[6], p[4],
                          p[3], p[2], p[1], p[0]);
            m_display.insert(QStringLiteral("clock"), QString::fromLatin1(clock));
            what = "clock";
        }
        break;
    case 0xD5:
        if (p.size() >= 2) {
            QJsonObject line = text(2);
            line.insert(QStringLiteral("mode"), Q(THexText::Byte(p[1])));
            m_display.insert(p[0] == 0x42 ? QStringLiteral("line2") : QStringLiteral("line1"),
                             line);
            m_display.insert(QStringLiteral("idle"), false);
            what = "line " + std::to_string(p[0] == 0x42 ? 2 : 1);
        }
        break;
    case 0xD6:
        m_display.insert(QStringLiteral("idle"), true);
        what = "idle";
        break;
    case 0xDB:
        m_display.insert(QStringLiteral("qr"), text(0));
        what = "qr";
        break;
    case 0xDC:
        m_display.insert(QStringLiteral("video"), true);
        what = "video";
        break;
    default:
        what = "unknown command";
        break;
    }
    ++m_count.frames;
    m_display.insert(QStringLiteral("lastCommand"), Q(THexText::Byte(command)));
    event.insert(QStringLiteral("note"), Q(what));
    Event(event);
    lines->push_back(Prefix(c) + hex + " " + what);
    return true;
}

void TSimAdBoard::SendFrame(TConnection &c, uint8_t control, uint8_t command,
                            const std::vector<uint8_t> &payload)
{
    TFrame frame;
    frame.sequence = ++m_sequence;
    frame.control = control;
    frame.command = command;
    frame.payload = payload;
    const std::vector<uint8_t> bytes = frame.Build();
    // Small replies: a full send buffer drops them, as a board that cannot keep up would.
    if (::send(c.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT) ==
        static_cast<ssize_t>(bytes.size()))
        ++m_count.replies;
}

bool TSimAdBoard::ConsumeFile(TConnection &c, const uint8_t *data, size_t count,
                              std::vector<std::string> *lines)
{
    bool changed = false;
    while (count > 0 && !c.closed) {
        if (!c.upload) {
            const size_t take = std::min(count, kHeaderSize - c.buffer.size());
            c.buffer.insert(c.buffer.end(), data, data + take);
            data += take;
            count -= take;
            if (c.buffer.size() < kHeaderSize)
                break;
            StartUpload(c, lines);
            changed = true;
            continue;
        }
        TUpload &u = *c.upload;
        size_t take = static_cast<size_t>(std::min<uint64_t>(u.size - u.received, count));
        bool cut = false;
        if (m_faults.cutFile > 0 && u.received + take >= static_cast<uint64_t>(m_faults.cutFile)) {
            take = static_cast<size_t>(static_cast<uint64_t>(m_faults.cutFile) - std::min<uint64_t>(u.received, m_faults.cutFile));
            cut = true;
        }
        u.hash->addData(QByteArrayView(reinterpret_cast<const char *>(data),
                                       static_cast<qsizetype>(take)));
        if (u.fd >= 0 && take > 0 && ::write(u.fd, data, take) != static_cast<ssize_t>(take)) {
            lines->push_back("adboard " + m_config.address + " cannot write " + u.part + ": " +
                             std::strerror(errno));
            ::close(u.fd);
            u.fd = -1;
            u.refused = "store write failed";
        }
        u.received += take;
        data += take;
        count -= take;
        if (cut) {
            m_faults.cutFile = 0;
            Close(c, "cut in the middle of the file", lines);
            return true;
        }
        if (u.received == u.size) {
            EndUpload(c, true, lines);
            changed = true;
        }
    }
    return changed;
}

void TSimAdBoard::StartUpload(TConnection &c, std::vector<std::string> *lines)
{
    const std::vector<uint8_t> h = std::move(c.buffer);
    c.buffer.clear();
    const std::optional<TAdvMessages::TUploadFields> header =
        TAdvMessages::ReadUploadHeader(h.data());
    if (!header) {
        const std::string hex = TFrameCodec::BytesToHex(h.data(), 16);
        lines->push_back(Prefix(c) + hex + "... bad upload header");
        Event({{QStringLiteral("kind"), QStringLiteral("bad-header")},
               {QStringLiteral("hex"), Q(TFrameCodec::BytesToHex(h))}});
        // The rest of the stream has no known length: nothing after it can be read.
        Close(c, "bad upload header", lines);
        return;
    }
    TUpload u;
    u.serial = m_nextSerial;
    u.sequence = header->sequence;
    u.type = header->fileType;
    const std::vector<uint8_t> raw(header->nameGbk.begin(), header->nameGbk.end());
    u.name = TGbk::GbkToUtf8Lossy(raw);
    u.size = header->fileSize;
    u.md5Header = header->md5Hex;
    u.refused = RefusedName(raw, u.name);
    if (u.refused.empty() && !header->paddingZero)
        u.refused = "header padding is not zero";
    u.hash = std::make_unique<QCryptographicHash>(QCryptographicHash::Md5);
    if (u.refused.empty()) {
        u.part = m_store + "/.part-" + std::to_string(u.serial);
        u.fd = ::open(u.part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (u.fd < 0)
            u.refused = std::string("cannot store: ") + std::strerror(errno);
    }
    lines->push_back(Prefix(c) + "upload " + u.name + " " + std::to_string(u.size) +
                     " bytes type " + THexText::Byte(u.type) +
                     (u.refused.empty() ? std::string() : " refused: " + u.refused));
    Event({{QStringLiteral("kind"), QStringLiteral("upload-start")},
           {QStringLiteral("name"), Q(u.name)},
           {QStringLiteral("size"), static_cast<qint64>(u.size)},
           {QStringLiteral("type"), Q(THexText::Byte(u.type))},
           {QStringLiteral("sequence"), int(u.sequence)}});
    c.upload = std::move(u);
    if (c.upload->size == 0)
        EndUpload(c, true, lines);
}

void TSimAdBoard::EndUpload(TConnection &c, bool complete, std::vector<std::string> *lines)
{
    TUpload &u = *c.upload;
    const std::string md5 = complete ? u.hash->result().toHex().toStdString() : std::string();
    std::string lower = u.md5Header;
    for (char &ch : lower)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const bool match = complete && md5 == lower;
    std::string stored;
    if (u.fd >= 0) {
        ::close(u.fd);
        u.fd = -1;
        if (complete && u.refused.empty()) {
            stored = m_store + "/" + u.name;
            if (std::rename(u.part.c_str(), stored.c_str()) != 0) {
                u.refused = std::string("cannot store: ") + std::strerror(errno);
                stored.clear();
            }
        }
        if (stored.empty())
            std::remove(u.part.c_str());
    }
    ++m_count.uploads;
    if (match)
        ++m_count.uploadsMatched;
    QJsonObject record{{QStringLiteral("serial"), u.serial},
                       {QStringLiteral("name"), Q(u.name)},
                       {QStringLiteral("type"), Q(THexText::Byte(u.type))},
                       {QStringLiteral("sequence"), int(u.sequence)},
                       {QStringLiteral("size"), static_cast<qint64>(u.size)},
                       {QStringLiteral("received"), static_cast<qint64>(u.received)},
                       {QStringLiteral("complete"), complete},
                       {QStringLiteral("md5"), Q(md5)},
                       {QStringLiteral("md5Header"), Q(u.md5Header)},
                       {QStringLiteral("match"), match},
                       {QStringLiteral("stored"), stored.empty() ? QJsonValue() : Q(stored)},
                       {QStringLiteral("refused"), u.refused.empty() ? QJsonValue() : Q(u.refused)}};
    lines->push_back(Prefix(c) + "upload " + u.name + " " + std::to_string(u.received) + " of " +
                     std::to_string(u.size) + " bytes" +
                     (complete ? (match ? " md5 match" : " md5 MISMATCH " + md5) : " incomplete") +
                     (stored.empty() ? std::string(" not stored") : " stored " + stored));
    m_uploads.append(record);
    while (m_uploads.size() > kMaxKept)
        m_uploads.removeFirst();
    record.insert(QStringLiteral("kind"), QStringLiteral("upload"));
    Event(record);
    c.upload.reset();
}

void TSimAdBoard::Close(TConnection &c, const std::string &why, std::vector<std::string> *lines)
{
    if (c.closed)
        return;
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
    event.insert(QStringLiteral("serial"), m_nextSerial++);
    event.insert(QStringLiteral("at"),
                 static_cast<qint64>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         TClock::now() - m_started)
                                         .count()));
    m_events.append(event);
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
