/*
 * Plays a plate camera over TCP: it parses the camera's description, opens its sockets and serves
 * clients from one poll loop on a thread of its own. Bytes from a client collect in its buffer
 * until a whole message is there, which then passes the login and fault checks, reaches a handler
 * and gets an answer. Plates, video frames, serial replies and talk requests are pushed as events
 * to logged-in subscribers. Run and the outside entry points share state under m_lock, and the
 * helpers they call expect it held. A dropped client is only marked with descriptor -1, and Run
 * removes it later.
 */
#include "sim/TSimCamera.h"

#include "protocol/TGbk.h"
#include "protocol/THexText.h"
#include "sdk/camwire/TCamCrypto.h"
#include "sim/TSimPictures.h"

#include <QJsonArray>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Steady time never jumps when the wall clock is set, so deadlines can be compared with it. It
// says nothing about the date; SendPlate takes that from std::time.
int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QString Utf8OfGbk(const std::string &gbk)
{
    return QString::fromStdString(TGbk::GbkToUtf8Lossy(gbk));
}

// Base 0 lets the prefix choose the radix: "0x1E" gives 30 and "010" gives 8. On failure *out
// keeps its old value, so callers may preset a default.
bool ToInt(const std::string &text, int *out)
{
    try {
        size_t used = 0;
        const int value = std::stoi(text, &used, 0);
        // stoi stops at the first character it can't use, so "12x" would pass as 12 without this
        // check.
        if (used != text.size())
            return false;
        *out = value;
        return true;
    } catch (...) {
        // stoi throws on empty text and on values outside int; both count as "not a number".
        return false;
    }
}

} // namespace

// Works on a local config and copies it to *out only at the end, so a failed parse sets *error and
// leaves *out as it was.
bool TSimCameraConfig::Parse(const std::string &family, const std::string &text,
                             TSimCameraConfig *out, std::string *error)
{
    TSimCameraConfig config;
    config.family = family;
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        // At the last part comma is npos, and npos - start is still at least the length left, so
        // substr takes the rest. Empty text gives one empty part, so parts[0] always exists.
        parts.push_back(text.substr(start, comma - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    size_t at = 0;
    if (family == "qor") {
        if (parts.size() < 2) {
            *error = "--qorcam needs IFACE,ADDR";
            return false;
        }
        config.iface = parts[at++];
        config.port = 8117;
    }
    // Index 0 for kq, 1 for qor, where the interface came first; the size check above guarantees
    // that the second part exists.
    std::string address = parts[at++];
    // Only kq takes a port in the address. For qor a colon stays in the text and inet_pton refuses
    // it.
    if (family == "kq") {
        const size_t colon = address.find(':');
        if (colon != std::string::npos) {
            int port = 0;
            if (!ToInt(address.substr(colon + 1), &port) || port < 1 || port > 65535) {
                *error = "bad camera port in " + address;
                return false;
            }
            config.port = static_cast<uint16_t>(port);
            address.resize(colon);
        }
    }
    in_addr parsed{};
    if (inet_pton(AF_INET, address.c_str(), &parsed) != 1) {
        *error = "bad camera address " + address;
        return false;
    }
    config.address = address;
    config.idLow = ntohl(parsed.s_addr);
    for (; at < parts.size(); ++at) {
        // Without '=' the whole part is the key and the value is empty, because substr(0, npos)
        // takes everything.
        const size_t equals = parts[at].find('=');
        const std::string key = parts[at].substr(0, equals);
        const std::string value = equals == std::string::npos ? "" : parts[at].substr(equals + 1);
        int number = 0;
        // Worked out once for the numeric keys. A known key with an unfit value fails its
        // condition and falls through to the final else, so "fps=30" is reported like an unknown
        // key. The lower limit on fps also keeps 1000 / fps in Run from dividing by zero.
        const bool isNumber = ToInt(value, &number);
        if (key == "user")
            config.user = value;
        else if (key == "password")
            config.password = value;
        else if (key == "userpassword")
            config.userPassword = value;
        else if (key == "encipher" && (value == "on" || value == "off"))
            config.encipher = value == "on";
        else if (key == "every" && isNumber && number >= 0)
            config.plateEveryMs = number;
        else if (key == "plate" && !value.empty())
            config.plate = value;
        else if (key == "colour" && isNumber)
            config.colour = number;
        else if (key == "fps" && isNumber && number >= 1 && number <= 25)
            config.fps = number;
        else if (key == "model" && isNumber)
            config.model = number;
        else if (key == "firmware" && value.size() <= 16)
            config.firmware = value;
        else if (key == "mac" && value.size() == 12)
            config.mac = value;
        else {
            *error = "bad camera key " + parts[at];
            return false;
        }
    }
    if (config.mac.empty()) {
        char mac[13];
        std::snprintf(mac, sizeof mac, "02CA%08X", static_cast<unsigned>(config.idLow));
        config.mac = mac;
    }
    *out = config;
    return true;
}

// Prepares the board and the settings in memory only; no socket or thread exists until Open.
TSimCamera::TSimCamera(TSimCameraConfig config, std::function<void()> notify)
    : m_config(std::move(config)), m_notify(std::move(notify))
{
    TSimBoardConfig board;
    board.address = m_config.address;
    board.Complete();
    m_board = std::make_unique<TSimBoard>(board, 1);
    // Settings a fresh camera reports (ints are 4-byte words).
    auto ints = [](std::initializer_list<int32_t> values) {
        // The words are copied as raw bytes in host order, so a setting is a binary string that
        // may contain zero bytes and must be handled by length.
        std::vector<int32_t> words(values);
        return std::string(reinterpret_cast<const char *>(words.data()), words.size() * 4);
    };
    m_settings["plateRecType"] = ints({0x001E});
    m_settings["plateTrigType"] = ints({0x01});
    // The explicit length is needed: the literal holds zero bytes, and without it the string would
    // end after the third byte.
    m_settings["drawMode"] = std::string("\1\1\1\0\0\0\0\0", 8);
    m_settings["frameSize"] = ints({0});
    m_settings["frameRate"] = ints({25});
    m_settings["encodeType"] = ints({2});
    m_settings["compressMode"] = ints({0});
    m_settings["bitRate"] = ints({2048});
    m_settings["quality"] = ints({3});
    m_settings["picture"] = ints({50, 40, 30, 50});
    m_settings["frequency"] = ints({1});
    m_settings["shutter"] = ints({3});
    m_settings["flip"] = ints({0});
    m_settings["triggerDelay"] = ints({100});
    m_settings["wlCheck"] = ints({0});
    m_settings["wlFuzzy"] = ints({0, 0, 0});
    m_settings["offlineCheck"] = ints({0});
    m_settings["provinceIndex"] = ints({-1});
    m_settings["serial0"] = ints({9600, 0, 8, 1});
    m_settings["serial1"] = ints({9600, 0, 8, 1});
    m_settings["outputConfig"] = std::string(252, '\0');
    // ToJson reads up to 16 bytes at offset 56, which ends exactly at byte 72, so this size and
    // that offset belong together.
    m_settings["osd"] = std::string(72, '\0');
    m_settings["clock"] = ints({2026, 1, 1, 0, 0, 0});
    m_settings["userData"] = std::string();
    m_settings["provinces"] =
        TGbk::Utf8ToGbkLossy("京津沪渝冀豫云辽黑湘皖鲁新苏浙赣鄂桂甘晋蒙陕吉闽贵粤青藏川宁琼");
    // Sixteen hex digits and the terminator: the high half of the id, then the low half taken from
    // the address.
    char serial[17];
    std::snprintf(serial, sizeof serial, "%08X%08X", m_config.idHigh, m_config.idLow);
    m_settings["serialNumber"] = serial;
    m_settings["ems"] = "model=" + std::to_string(m_config.model) + "\nfirmware=" + m_config.firmware +
                        "\nserial=" + serial + "\n";
    // Qor records.
    std::string uart(136, '\0');
    // Fills the first 28 bytes and leaves the rest zero. ToJson reports the second word, at offset
    // 4, as uartMode.
    const int32_t uartWords[] = {0, 0, 9600, 8, 0, 1, 0};
    std::memcpy(uart.data(), uartWords, sizeof uartWords);
    m_settings["uart"] = uart;
    // Must reach past byte 832, since ToJson reads up to 384 bytes from offset 448.
    m_settings["qosd"] = std::string(1216, '\0');
}

TSimCamera::~TSimCamera()
{
    Stop();
}

// A failure returns before the thread starts. Descriptors opened up to then stay in their members
// until Stop or the destructor closes them.
bool TSimCamera::Open(std::string *error)
{
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(m_config.port);
    inet_pton(AF_INET, m_config.address.c_str(), &at.sin_addr);
    if (::bind(m_listenFd, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0 ||
        ::listen(m_listenFd, 16) != 0) {
        *error = "camera " + m_config.address + ":" + std::to_string(m_config.port) + ": " +
                 std::strerror(errno);
        return false;
    }
    // Lets other threads interrupt poll: a write makes it readable. Being non-blocking, it can't
    // hold up the read in Run.
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_config.family == "kq") {
        if (!OpenSearch(error))
            return false;
    } else if (!OpenRaw(error)) {
        return false;
    }
    TSimPictures::VideoFrame(0); // made before the first client waits for one
    // Set before the thread starts, because Run loops only while it is true and could otherwise
    // end at once.
    m_running = true;
    // Zero means no schedule. Otherwise the first plate comes one full interval after opening, not
    // immediately.
    m_nextPlateAt = m_config.plateEveryMs > 0 ? NowMs() + m_config.plateEveryMs : 0;
    m_thread = std::thread([this] { Run(); });
    return true;
}

// The order matters: clear the flag, wake the poll, join, and only then close, so the thread never
// polls a descriptor that is already closed. A second call finds nothing left to do. It must not
// be called from notify, which runs on the camera's thread, as a thread can't join itself.
void TSimCamera::Stop()
{
    if (m_running.exchange(false)) {
        const uint64_t one = 1;
        (void)!::write(m_wakeFd, &one, sizeof one);
    }
    if (m_thread.joinable())
        m_thread.join();
    for (auto &client : m_clients)
        ::close(client->fd);
    m_clients.clear();
    for (int *fd : {&m_listenFd, &m_searchFd, &m_rawFd, &m_wakeFd}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

// Each turn works out how long it may sleep, polls without the lock, serves what is ready under
// the lock, and calls notify after releasing it. Polling unlocked is what lets Control and ToJson
// in while the camera is idle.
void TSimCamera::Run()
{
    while (m_running) {
        // The first four slots are fixed and are read by index below. poll skips negative
        // descriptors, so the search socket a family doesn't open needs no special case.
        std::vector<pollfd> fds{{m_listenFd, POLLIN, 0}, {m_searchFd, POLLIN, 0},
                                {m_rawFd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        // Runs parallel to the descriptors: polled[i] belongs to fds[4 + i]. A client accepted
        // later in the same turn is in neither list and is first read on the next turn.
        std::vector<TClient *> polled;
        int timeout = 1000;
        {
            std::lock_guard lock(m_lock);
            for (auto &client : m_clients) {
                fds.push_back({client->fd, POLLIN, 0});
                polled.push_back(client.get());
            }
            const int64_t now = NowMs();
            bool video = false;
            for (auto &client : m_clients)
                video = video || client->video;
            if (video) {
                // Zero means nobody is watching, so the first viewer gets a frame at once instead
                // of waiting out an old deadline.
                if (m_nextFrameAt == 0)
                    m_nextFrameAt = now;
                // The sleep is the shortest of one second, the time to the next frame and the time
                // to the next plate. With a frame due in 30 ms and a plate in 400 ms it is 30 ms;
                // an overdue deadline gives 0.
                timeout = static_cast<int>(std::clamp<int64_t>(m_nextFrameAt - now, 0, timeout));
            } else {
                m_nextFrameAt = 0;
            }
            if (m_nextPlateAt > 0)
                timeout = static_cast<int>(std::clamp<int64_t>(m_nextPlateAt - now, 0, timeout));
        }
        if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR)
            break;
        // Stop wakes the poll after clearing the flag; leaving here skips a last round of work.
        if (!m_running)
            break;
        {
            std::lock_guard lock(m_lock);
            if (fds[3].revents) {
                // Reading resets the event counter; otherwise poll would return at once on every
                // later turn.
                uint64_t count;
                (void)!::read(m_wakeFd, &count, sizeof count);
            }
            if (fds[0].revents & POLLIN)
                Accept();
            if (fds[1].revents & POLLIN)
                HandleSearch();
            if (fds[2].revents & POLLIN)
                HandleRaw();
            // Clients dropped meanwhile (by Control) have fd -1; they are still in m_clients,
            // since only this thread removes clients, so the pointers are still good.
            for (size_t i = 0; i < polled.size(); ++i) {
                // Reacts to hang-up and error bits as well as to data, since recv in ReadClient is
                // what turns them into a drop.
                if (fds[4 + i].revents && polled[i]->fd >= 0)
                    ReadClient(*polled[i]);
            }
            // Done after the loop over polled, whose raw pointers would dangle if a client were
            // destroyed earlier in the turn.
            std::erase_if(m_clients, [](const auto &client) { return client->fd < 0; });
            const int64_t now = NowMs();
            if (m_nextPlateAt > 0 && now >= m_nextPlateAt) {
                SendPlate(TGbk::Utf8ToGbkLossy(m_config.plate), m_config.colour, 1);
                // Counted from now rather than from the missed deadline, so a delay doesn't cause
                // a burst of plates.
                m_nextPlateAt = now + m_config.plateEveryMs;
            }
            if (m_nextFrameAt > 0 && now >= m_nextFrameAt) {
                SendVideo();
                // Stepping from the old deadline keeps the rate even: at 25 fps a frame due at
                // 1000 but sent at 1015 is followed by one at 1040. If the loop has fallen further
                // behind, say to 1100, the missed frames are skipped and the next is due at 1140.
                m_nextFrameAt += 1000 / m_config.fps;
                if (m_nextFrameAt < now)
                    m_nextFrameAt = now + 1000 / m_config.fps;
            }
        }
        // The flag is taken and cleared under the lock, but the callback runs without it, so it
        // may call ToJson or TakeLines, which lock the same non-recursive mutex.
        bool notify;
        {
            std::lock_guard lock(m_lock);
            notify = m_notifyPending;
            m_notifyPending = false;
        }
        if (notify && m_notify)
            m_notify();
    }
}

void TSimCamera::Accept()
{
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const int fd = ::accept4(m_listenFd, reinterpret_cast<sockaddr *>(&from), &length, SOCK_CLOEXEC);
    if (fd < 0)
        return;
    // While down, connections are still accepted and closed at once. Left in the queue, they would
    // keep the listening socket readable and poll would spin.
    if (m_down) {
        ::close(fd);
        return;
    }
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // Sends block while the lock is held, so this bounds how long one that makes no progress can
    // stall the camera; after two seconds Send gives up and drops the client.
    timeval wait{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    auto client = std::make_unique<TClient>();
    client->fd = fd;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
    client->peer = std::string(text) + ":" + std::to_string(ntohs(from.sin_port));
    // The hello goes out before the client joins m_clients, so no event can precede it. If the
    // send fails, the client is added with descriptor -1 and removed at the end of the same turn.
    Send(*client, Hello(*client));
    Line("connect " + client->peer);
    m_clients.push_back(std::move(client));
    Changed();
}

// Also changes the client: kq stores the challenge that its login proof is checked against, while
// qor counts as logged in from the start.
TCamMessage TSimCamera::Hello(TClient &client)
{
    TCamMessage hello;
    hello.Set("ev", "hello").Set("family", m_config.family).SetInt("model", m_config.model);
    if (m_config.family == "kq") {
        client.challenge = TCamCrypto::NewChallenge();
        hello.Set("challenge", client.challenge);
    } else {
        client.loggedIn = true; // these cameras take no password
    }
    return hello;
}

// Makes one receive per turn, then handles as many whole messages as the buffer holds. A message
// may arrive in pieces or together with others; an incomplete one stays in the buffer for a later
// turn.
void TSimCamera::ReadClient(TClient &client)
{
    uint8_t chunk[65536];
    const ssize_t got = ::recv(client.fd, chunk, sizeof chunk, MSG_DONTWAIT);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
        Drop(client);
        return;
    }
    if (got < 0)
        return;
    client.buffer.insert(client.buffer.end(), chunk, chunk + got);
    // The descriptor is checked again each time round because Handle may drop the client when its
    // answer can't be sent.
    while (client.fd >= 0 && client.buffer.size() >= TCamMessage::HeaderSize) {
        uint32_t size = 0;
        TCamMessage request;
        // With a bad header the length is unknown, so the start of the next message can't be found
        // and the connection has to go.
        if (!TCamMessage::ParseHeader(client.buffer.data(), &size)) {
            Line("bad frame from " + client.peer + ": dropped the connection");
            Drop(client);
            return;
        }
        if (client.buffer.size() < TCamMessage::HeaderSize + size)
            return;
        const bool ok = TCamMessage::Decode(client.buffer.data() + TCamMessage::HeaderSize, size, &request);
        client.buffer.erase(client.buffer.begin(),
                            client.buffer.begin() + static_cast<long>(TCamMessage::HeaderSize + size));
        // Here the length was good and the bytes are already removed, so the stream is still in
        // step and only this message is skipped, without an answer.
        if (!ok) {
            Line("malformed message from " + client.peer);
            continue;
        }
        Handle(client, request);
    }
}

// Sends one answer for each decoded message, echoing seq and op. The result code starts at -1, so
// a path that doesn't set it to 0 reports failure, including unknown and refused requests.
void TSimCamera::Handle(TClient &client, const TCamMessage &request)
{
    const std::string &op = request.Get("op");
    TCamMessage answer;
    answer.Set("re", request.Get("seq")).Set("op", op).SetInt("rc", -1);
    // For get and set, faults go by the setting's name: "fail=osd" hits both for osd, while
    // "fail=get" hits any get. For other requests the two names are equal, and the test below then
    // asks Failing only once, so a countdown isn't stepped twice.
    const std::string subject = op == "get" || op == "set" ? request.Get("name") : op;
    if (op == "login" && m_config.family == "kq") {
        // Failing comes last, so "fail=login#2" counts only attempts whose user and proof are
        // right.
        const bool ok = request.Get("user") == m_config.user &&
                        TCamCrypto::SameText(request.Get("proof"),
                                             TCamCrypto::LoginProof(client.challenge, m_config.user,
                                                                    m_config.password)) &&
                        !Failing("login");
        // A refused login also ends an earlier successful one on the same connection.
        client.loggedIn = ok;
        ok ? ++m_logins : ++m_loginFailures;
        Line(std::string(ok ? "login " : "login refused ") + client.peer);
        answer.SetInt("rc", ok ? 0 : -1);
        Changed();
    } else if (!client.loggedIn) {
        Line("request before login from " + client.peer + ": " + op);
    } else if (Failing(subject) || (subject != op && Failing(op))) {
        Line("failing " + subject + " as told");
    } else if (!HandleCommon(client, request, &answer) &&
               !(m_config.family == "kq" ? HandleKq(client, request, &answer)
                                          : HandleQor(client, request, &answer))) {
        Line("unknown request " + op);
    }
    // Events sent by a handler, such as the plate of a trigger, reach the client before this
    // answer.
    Send(client, answer);
}

// The return value says whether the request was recognised, not whether it worked. Returning true
// without setting rc refuses it with the -1 from Handle; false passes it on to the family's
// handler.
bool TSimCamera::HandleCommon(TClient &client, const TCamMessage &request, TCamMessage *answer)
{
    const std::string &op = request.Get("op");
    if (op == "ping") {
        answer->SetInt("rc", 0);
    } else if (op == "subscribe") {
        const std::string &what = request.Get("what");
        const bool on = request.Int("on") != 0;
        if (what == "plate") {
            // Only switching on is refused; a client can still unsubscribe under this fault.
            if (on && m_refusePlates)
                return true;
            client.plates = on;
        } else if (what == "video") {
            client.video = on;
        } else if (what == "talk") {
            client.talk = on;
        } else if (what == "serial") {
            const int64_t port = request.Int("port", -1);
            if (port != 0 && port != 1)
                return true;
            on ? (void)client.serialPorts.insert(port) : (void)client.serialPorts.erase(port);
        } else {
            return true;
        }
        answer->SetInt("rc", 0);
    } else if (op == "serial") {
        const std::string &data = request.Get("data");
        if (data.empty() || data.size() > 1024)
            return true;
        SerialIn(request.Int("port"), data);
        answer->SetInt("rc", 0);
    } else if (op == "trigger") {
        SendPlate(TGbk::Utf8ToGbkLossy(m_config.plate), m_config.colour, 2);
        answer->SetInt("rc", 0);
    } else {
        return false;
    }
    return true;
}

// Gives the bytes of one request to the display board as one datagram, then returns the board's
// replies as serial events to clients subscribed to that port. The sender of the request gets them
// only if it has subscribed too.
void TSimCamera::SerialIn(int64_t port, const std::string &bytes)
{
    ++m_serialFrames;
    m_lastSerial = THexText::FromBytes(bytes.data(), bytes.size());
    TSimBoard::TOutcome outcome;
    m_board->HandleDatagram(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(),
                            TSimPeer{"rs485", static_cast<uint16_t>(port)}, false,
                            TSimBoard::TClock::now(), &outcome);
    // Ports count from 0 in the protocol but from 1 in the log: port 0 appears as rs485-1.
    for (const std::string &line : outcome.lines)
        Line("rs485-" + std::to_string(port + 1) + " " + line);
    for (const TSimBoard::TSend &send : outcome.sends) {
        TCamMessage event;
        event.Set("ev", "serial").SetInt("port", port).Set("data", send.bytes.data(), send.bytes.size());
        event.Set("ip", m_config.address);
        for (auto &client : m_clients) {
            if (client->loggedIn && client->serialPorts.count(port))
                Send(*client, event);
        }
    }
    Changed();
}

// Builds one plate event, sends it to logged-in plate subscribers and stores the record. The
// schedule uses kind 1 and a trigger kind 2; kind 0 is neither enciphered nor stored. The plate
// text must already be GBK.
void TSimCamera::SendPlate(const std::string &gbk, int colour, int kind)
{
    TRecord record;
    record.id = m_nextRecordId++;
    record.clearPlate = gbk;
    record.plate = gbk;
    record.colour = colour;
    record.kind = kind;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // The C library counts years from 1900 and months from 0, hence the two corrections.
    record.year = local.tm_year + 1900, record.month = local.tm_mon + 1, record.day = local.tm_mday;
    record.hour = local.tm_hour, record.minute = local.tm_min, record.second = local.tm_sec;
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", record.year, record.month,
                  record.day, record.hour, record.minute, record.second);
    record.timeText = text;
    const bool enciphered = m_config.family == "kq" && m_config.encipher && kind != 0;
    if (enciphered) {
        uint8_t field[16];
        // Only the low byte of the id enters the cipher, so record 257 uses 1. On failure nothing
        // is sent, stored or counted, but the id stays used up.
        if (!TCamCrypto::EncipherPlate(gbk, m_config.userPassword, static_cast<uint8_t>(record.id), field)) {
            Line("plate too long to encipher");
            return;
        }
        // The length is given because enciphered bytes may include zeros.
        record.plate.assign(reinterpret_cast<const char *>(field), 16);
    }
    const std::string &full = TSimPictures::VideoFrame(record.id);
    TCamMessage event;
    event.Set("ev", "plate").Set("plate", record.plate).SetInt("colour", colour).SetInt("kind", kind);
    event.SetInt("encrypted", enciphered ? 1 : 0).SetInt("id", record.id).SetInt("confidence", 95);
    event.SetInt("year", record.year).SetInt("month", record.month).SetInt("day", record.day);
    event.SetInt("hour", record.hour).SetInt("minute", record.minute).SetInt("second", record.second);
    event.SetInt("left", 300).SetInt("top", 400).SetInt("right", 420).SetInt("bottom", 436);
    event.Set("full", full).SetInt("fullw", TSimPictures::Width).SetInt("fullh", TSimPictures::Height);
    event.Set("small", TSimPictures::PlatePicture()).SetInt("smallw", 160).SetInt("smallh", 48);
    event.Set("ip", m_config.address).SetInt("flag", kind == 2 ? 0 : 1);
    static const char *const names[] = {"未知", "蓝色", "黄色", "白色", "黑色", "绿色"};
    // A colour outside 0 to 5 takes the first name, while the numeric field still carries it
    // unchanged: 7 is sent as 7 with the name of 0.
    event.Set("colourName", TGbk::Utf8ToGbkLossy(names[colour >= 0 && colour <= 5 ? colour : 0]));
    int sent = 0;
    for (auto &client : m_clients) {
        if (client->loggedIn && client->plates) {
            Send(*client, event);
            ++sent;
        }
    }
    if (kind != 0) {
        m_records.push_back(record);
        // Keeps the latest 1000 records by dropping the oldest. Ids go on rising, so a record's id
        // is not its index.
        if (m_records.size() > 1000)
            m_records.erase(m_records.begin());
    }
    ++m_plates;
    Line("plate " + TGbk::GbkToUtf8Lossy(gbk) + " kind " + std::to_string(kind) + " to " +
         std::to_string(sent) + " clients");
    Changed();
}

void TSimCamera::SendVideo()
{
    TCamMessage event;
    event.Set("ev", "video").Set("jpeg", TSimPictures::VideoFrame(m_nextFrame++));
    event.SetInt("w", TSimPictures::Width).SetInt("h", TSimPictures::Height);
    // Counts per viewer, not per picture: two viewers add 2 for each frame.
    for (auto &client : m_clients) {
        if (client->loggedIn && client->video) {
            Send(*client, event);
            ++m_videoFrames;
        }
    }
}

// Repeats until the whole message is out, since send may take only part of it. MSG_NOSIGNAL turns
// a closed peer into an error instead of a signal that would end the process.
void TSimCamera::Send(TClient &client, const TCamMessage &message)
{
    if (client.fd < 0)
        return;
    const std::string bytes = message.Encode();
    size_t at = 0;
    while (at < bytes.size()) {
        const ssize_t sent = ::send(client.fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        // Covers the send timeout too. Part of the message may already be out, and anything sent
        // after it would be misread, so the connection is closed.
        if (sent <= 0) {
            Line("send to " + client.peer + " failed: dropped the connection");
            Drop(client);
            return;
        }
        at += static_cast<size_t>(sent);
    }
}

// Closes the socket but leaves the object in m_clients, so callers may drop clients while looping
// over the list. Repeated calls do nothing.
void TSimCamera::Drop(TClient &client)
{
    if (client.fd < 0)
        return;
    ::close(client.fd);
    client.fd = -1;
    Line("disconnect " + client.peer);
    Changed();
}

// Only queues the text and raises the flag; Run calls notify later, and TakeLines collects the
// text.
void TSimCamera::Line(const std::string &text)
{
    m_lines.push_back("camera " + m_config.address + " " + text);
    m_notifyPending = true;
}

void TSimCamera::Changed()
{
    m_notifyPending = true;
}

// Asking has a side effect: it steps the countdown. With "fail=ping#3" the count goes 3, 2, 1, 0,
// so two pings pass, the third fails and the entry is gone. Names in m_failing fail until cleared.
bool TSimCamera::Failing(const std::string &name)
{
    const auto nth = m_failNth.find(name);
    if (nth != m_failNth.end() && --nth->second == 0) {
        m_failNth.erase(nth);
        return true;
    }
    return m_failing.count(name) != 0;
}

// Expects at least one word. The lock is held throughout, so a command never lands in the middle
// of a turn of Run's work.
std::string TSimCamera::Control(const std::vector<std::string> &words)
{
    std::string reply;
    {
        std::lock_guard lock(m_lock);
        const std::string &verb = words[0];
        if (verb == "plate") {
            std::string text = m_config.plate;
            int colour = m_config.colour, kind = 1;
            for (size_t i = 1; i < words.size(); ++i) {
                const size_t equals = words[i].find('=');
                if (equals == std::string::npos) {
                    text = words[i];
                } else if (!ToInt(words[i].substr(equals + 1),
                                  words[i].compare(0, equals, "kind") == 0 ? &kind : &colour)) {
                    return "error: bad " + words[i];
                }
            }
            // Strict conversion, unlike the lossy one used for the configured plate: text that GBK
            // can't express is reported instead of being altered.
            const std::optional<std::string> gbk = TGbk::Utf8ToGbk(text);
            if (!gbk)
                return "error: plate text has no GBK form";
            SendPlate(*gbk, colour, kind);
            reply = "ok plate sent";
        } else if (verb == "input" && words.size() == 3) {
            int input = 0, value = 0;
            if (!ToInt(words[1], &input) || input < 0 || input > 2 || !ToInt(words[2], &value))
                return "error: input N VALUE";
            m_inputs[input] = value;
            reply = "ok";
        } else if (verb == "talk") {
            TCamMessage event;
            event.Set("ev", "talk").SetInt("code", 200);
            for (auto &client : m_clients) {
                if (client->loggedIn && client->talk)
                    Send(*client, event);
            }
            reply = "ok talk request sent";
        } else if (verb == "fault" && words.size() >= 2) {
            // Words take effect from left to right, so "fault clear down" ends with the camera
            // down. Those before a bad word stay in effect.
            for (size_t i = 1; i < words.size(); ++i) {
                const std::string &w = words[i];
                if (w == "clear") {
                    m_down = m_refusePlates = false;
                    m_failing.clear();
                    m_failNth.clear();
                } else if (w == "drop") {
                    for (auto &client : m_clients)
                        Drop(*client);
                } else if (w == "down" || w == "up") {
                    // "up" only allows new connections again; dropped clients have to reconnect
                    // themselves.
                    m_down = w == "down";
                    if (m_down) {
                        for (auto &client : m_clients)
                            Drop(*client);
                    }
                } else if (w == "refuseplates") {
                    // Affects new subscriptions only; clients already subscribed keep getting
                    // plates.
                    m_refusePlates = true;
                } else if (w.rfind("fail=", 0) == 0) {
                    // fail=NAME: every call; fail=NAME#N: the N-th call from now.
                    const std::string name = w.substr(5);
                    const size_t hash = name.find('#');
                    int nth = 0;
                    if (hash == std::string::npos)
                        m_failing.insert(name);
                    else if (ToInt(name.substr(hash + 1), &nth) && nth > 0)
                        m_failNth[name.substr(0, hash)] = nth;
                    else
                        return "error: fail=NAME or fail=NAME#N";
                } else {
                    return "error: faults: clear, drop, down, up, refuseplates, fail=NAME";
                }
            }
            // Dropped clients stay in m_clients until the camera's thread removes them: it
            // may hold pointers to them from before its poll. Wake it so that it does.
            const uint64_t one = 1;
            (void)!::write(m_wakeFd, &one, sizeof one);
            reply = "ok";
        } else {
            return "error: camera commands: plate [TEXT] [colour=N] [kind=K], input N V, talk, "
                   "fault ...";
        }
        // Run passes this on in its next turn, which comes within about a second even if nothing
        // else wakes the poll.
        m_notifyPending = true;
    }
    return reply;
}

std::vector<std::string> TSimCamera::TakeLines()
{
    std::lock_guard lock(m_lock);
    // Leaves an empty list behind, so a line is handed out only once.
    return std::exchange(m_lines, {});
}

QJsonObject TSimCamera::ToJson()
{
    std::lock_guard lock(m_lock);
    int loggedIn = 0, clients = 0;
    for (auto &client : m_clients) {
        if (client->fd < 0)
            continue; // dropped, not yet removed by the camera's thread
        ++clients;
        loggedIn += client->loggedIn;
    }
    QJsonArray whiteList;
    // The plate text starts at byte 4 of the record and takes at most 32 bytes; strnlen stops at
    // the limit when no zero byte ends it.
    for (const std::string &row : m_whiteList)
        whiteList.append(Utf8OfGbk(std::string(row.c_str() + 4, strnlen(row.c_str() + 4, 32))));
    for (const TQorItem &item : m_qorList)
        whiteList.append(QString(Utf8OfGbk(item.plate) + QStringLiteral(" ") +
                                 QString::fromStdString(item.startDate + " " + item.endDate)));
    const std::string &osd = m_settings["osd"];
    const std::string &qosd = m_settings["qosd"];
    int32_t uartMode = 0;
    // Copied out with memcpy because the setting is a byte string, not an array of aligned
    // integers.
    std::memcpy(&uartMode, m_settings["uart"].data() + 4, 4);
    return QJsonObject{
        {QStringLiteral("family"), QString::fromStdString(m_config.family)},
        {QStringLiteral("address"), QString::fromStdString(m_config.address)},
        {QStringLiteral("port"), m_config.port},
        {QStringLiteral("clients"), clients},
        {QStringLiteral("loggedIn"), loggedIn},
        {QStringLiteral("logins"), m_logins},
        {QStringLiteral("loginFailures"), m_loginFailures},
        {QStringLiteral("plates"), m_plates},
        {QStringLiteral("records"), static_cast<int>(m_records.size())},
        {QStringLiteral("serialFrames"), m_serialFrames},
        {QStringLiteral("lastSerial"), QString::fromStdString(m_lastSerial)},
        {QStringLiteral("board"), m_board->ToJson()},
        {QStringLiteral("whiteList"), whiteList},
        {QStringLiteral("outputPulses"), m_outputPulses},
        {QStringLiteral("talking"), m_talking},
        {QStringLiteral("voice"), Utf8OfGbk(m_lastVoice)},
        {QStringLiteral("osdText"), Utf8OfGbk(std::string(osd.c_str() + 56, strnlen(osd.c_str() + 56, 16)))},
        {QStringLiteral("osdLine"), Utf8OfGbk(std::string(qosd.c_str() + 448, strnlen(qosd.c_str() + 448, 384)))},
        {QStringLiteral("uartMode"), uartMode},
        {QStringLiteral("clock"), QString::fromStdString(m_clock)},
        {QStringLiteral("netParam"), QString::fromStdString(m_netParam)},
        {QStringLiteral("searches"), m_searches},
        {QStringLiteral("videoFrames"), m_videoFrames},
        {QStringLiteral("rawSearches"), m_rawSearches},
        {QStringLiteral("down"), m_down},
    };
}
