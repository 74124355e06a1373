/*
 * Runs a set of simulated boards and cameras from one poll loop, steered by text commands and
 * mirrored in a state file. Board datagrams and board commands both end in Deliver, which logs,
 * queues immediate answers in m_replies and puts late ones in m_delayed. FlushReplies writes the
 * changed state before it sends the queued answers. Cameras have their own threads and report
 * through an eventfd, after which the loop collects their lines. Open has to succeed before Run,
 * and Stop only wakes the loop, which then ends.
 */
#include "sim/TSimPark.h"

#include "protocol/TFrameCodec.h"
#include "protocol/TGbk.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <arpa/inet.h>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <set>
#include <sstream>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Larger than any UDP payload over IPv4, so a receive never cuts a datagram. The receive buffer
// has one slot of this size for each message of a batch, 524288 bytes in all.
constexpr size_t kDatagramMax = 65536;
constexpr size_t kReceiveBatch = 8;

std::string Ipv4Text(const in_addr &addr)
{
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &addr, text, sizeof(text));
    return text;
}

// The interface whose IPv4 network holds the address (exact address first); 0 when none.
int InterfaceOf(const std::string &address)
{
    in_addr target{};
    if (inet_pton(AF_INET, address.c_str(), &target) != 1)
        return 0;
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return 0;
    int exact = 0, network = 0;
    for (ifaddrs *it = list; it; it = it->ifa_next) {
        // An interface may have no address at all, so the pointer is tested before the family is
        // read.
        if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET || !it->ifa_netmask)
            continue;
        const auto *addr = reinterpret_cast<const sockaddr_in *>(it->ifa_addr);
        const auto *mask = reinterpret_cast<const sockaddr_in *>(it->ifa_netmask);
        const int index = static_cast<int>(if_nametoindex(it->ifa_name));
        // An exact match wins wherever it stands in the list, because both candidates are
        // collected before the choice. Of several matches of one kind the first is kept.
        if (addr->sin_addr.s_addr == target.s_addr && !exact)
            exact = index;
        // Address and mask are both in network byte order, so they can be combined without
        // conversion.
        if ((addr->sin_addr.s_addr & mask->sin_addr.s_addr) ==
                (target.s_addr & mask->sin_addr.s_addr) &&
            !network)
            network = index;
    }
    freeifaddrs(list);
    return exact ? exact : network;
}

// Splits off up to maxWords words at blanks and tabs and hands back the remainder unsplit. With
// maxWords 2, "frame 1 80 10 AB" gives the words "frame" and "1" and the rest "80 10 AB".
std::vector<std::string> Words(const std::string &line, size_t maxWords, std::string *rest)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (words.size() < maxWords) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        if (i >= line.size())
            break;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        words.push_back(line.substr(start, i - start));
    }
    if (rest) {
        // Dropping just one separator keeps further blanks as part of the text: "qr 1  hi", with
        // two blanks before "hi", leaves " hi".
        if (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i; // one separator; the rest of the line is taken as it is
        *rest = i < line.size() ? line.substr(i) : std::string();
    }
    return words;
}

// Kept to a single line that starts with "ok", like the other successful replies, so one command
// gets one line of answer.
const char *kHelp =
    "ok commands: qr BOARD TEXT | qrhex BOARD HEX | frame BOARD CTL CMD [PAYLOAD] | "
    "raw BOARD HEX | fault BOARD NAME [VALUE] | set BOARD KEY VALUE | cards BOARD clear | "
    "state | quit; BOARD is an address, a number from 1, or all | cameras: plate CAM [TEXT] "
    "[colour=N] [kind=K] | input CAM N V | talk CAM | camfault CAM clear|drop|down|up|"
    "refuseplates|fail=NAME...; CAM is a camera address";

} // namespace

TSimPark::TSimPark(TSimParkOptions options, TLineSink sink)
    : m_options(std::move(options)), m_sink(std::move(sink))
{
    // Each line is flushed, so a program reading the output through a pipe sees it at once.
    if (!m_sink) {
        m_sink = [](const std::string &line) {
            std::fwrite(line.data(), 1, line.size(), stdout);
            std::fputc('\n', stdout);
            std::fflush(stdout);
        };
    }
    for (size_t i = 0; i < m_options.boards.size(); ++i) {
        TEntry entry;
        // Each board gets a seed of its own: with a base of 7 the boards get 7, 8, 9 and so on.
        entry.board = std::make_unique<TSimBoard>(m_options.boards[i],
                                                  m_options.seed + static_cast<uint32_t>(i));
        // Faults belong to boards by position; a shorter list leaves the remaining boards with
        // their defaults.
        if (i < m_options.faults.size())
            entry.board->Faults() = m_options.faults[i];
        m_boards.push_back(std::move(entry));
    }
    for (const TSimParkOptions::TAdBoard &ad : m_options.adBoards) {
        // The number is an index into m_boards, counted from 0 and not checked here, so the boards
        // must have been added before this loop.
        TEntry &entry = m_boards[ad.board];
        entry.ad = std::make_unique<TSimAdBoard>(entry.board->Config(),
                                                 StoreFolder() + "/" +
                                                     entry.board->Config().address,
                                                 ad.faults);
    }
    // Made in the constructor so that Stop has something to write to before Run starts. Nothing
    // reads m_wakeFd back, so a stop stays in force: a Run that begins after it ends in its first
    // round.
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_cameraFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    for (const TSimCameraConfig &config : m_options.cameras) {
        // Called from outside the loop's thread, so it does nothing but raise the counter; the
        // lines themselves are fetched in CameraNews. It holds the descriptor by value and does
        // not touch this object.
        m_cameras.push_back(std::make_unique<TSimCamera>(config, [fd = m_cameraFd] {
            const uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = ::write(fd, &one, sizeof(one));
        }));
    }
    m_buffer.resize(kReceiveBatch * kDatagramMax);
}

TSimPark::~TSimPark()
{
    // The cameras' callbacks write to m_cameraFd. Closed earlier, its number could already belong
    // to another descriptor when a late callback writes.
    m_cameras.clear(); // their threads end first
    if (m_cameraFd >= 0)
        ::close(m_cameraFd);
    for (TEntry &entry : m_boards) {
        if (entry.fd >= 0)
            ::close(entry.fd);
    }
    if (m_groupFd >= 0)
        ::close(m_groupFd);
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

void TSimPark::Emit(const std::string &line)
{
    m_sink(line);
}

// Stops at the first failure with the reason in error. Descriptors opened up to then stay in their
// members and are closed by the destructor.
bool TSimPark::Open(std::string *error)
{
    for (TEntry &entry : m_boards) {
        const TSimBoardConfig &config = entry.board->Config();
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(config.port);
        inet_pton(AF_INET, config.address.c_str(), &addr.sin_addr);
        entry.fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (entry.fd < 0 ||
            ::bind(entry.fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0) {
            *error = "cannot bind " + config.address + ":" + std::to_string(config.port) + ": " +
                     std::strerror(errno);
            return false;
        }
        // Used twice later: to join the search group on this interface, and in ReceiveGroup to
        // decide whether this board hears a group datagram.
        entry.ifindex = InterfaceOf(config.address);
        // Replies to the reply group leave through the board's own interface.
        ip_mreqn out{};
        // The index decides when it is known; when it is 0, the system finds the interface by this
        // address.
        out.imr_address = addr.sin_addr;
        out.imr_ifindex = entry.ifindex;
        ::setsockopt(entry.fd, IPPROTO_IP, IP_MULTICAST_IF, &out, sizeof(out));
    }

    if (m_options.joinGroup) {
        m_groupFd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        const int on = 1;
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(m_options.groupPort);
        inet_pton(AF_INET, m_options.group.c_str(), &addr.sin_addr);
        // The options are set before bind. IP_PKTINFO makes the system attach the arrival
        // interface to each datagram, without which ReceiveGroup could not tell which boards
        // should hear it.
        if (m_groupFd < 0 ||
            ::setsockopt(m_groupFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) != 0 ||
            ::setsockopt(m_groupFd, IPPROTO_IP, IP_PKTINFO, &on, sizeof(on)) != 0 ||
            ::bind(m_groupFd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0) {
            *error = "cannot open the search group socket " + m_options.group + ":" +
                     std::to_string(m_options.groupPort) + ": " + std::strerror(errno);
            return false;
        }
        // Joining the same group twice on one interface fails, so boards that share an interface
        // share one membership.
        std::set<int> joined;
        for (const TEntry &entry : m_boards) {
            if (joined.count(entry.ifindex))
                continue;
            joined.insert(entry.ifindex);
            ip_mreqn request{};
            request.imr_multiaddr = addr.sin_addr;
            request.imr_ifindex = entry.ifindex;
            if (::setsockopt(m_groupFd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof(request)) !=
                0) {
                // Only a warning: the boards still answer on their own sockets, so Open goes on.
                std::fprintf(stderr,
                             "parksim: cannot join %s on the interface of %s (%s); "
                             "unicast search only there\n",
                             m_options.group.c_str(), entry.board->Config().address.c_str(),
                             std::strerror(errno));
            }
        }
    }
    // Has to come before the advertising sides are opened, as their paths lie below this folder. A
    // folder that already exists is fine; missing parent folders are not created.
    if (!m_options.adBoards.empty() && ::mkdir(StoreFolder().c_str(), 0755) != 0 &&
        errno != EEXIST) {
        *error = "cannot make the store folder " + StoreFolder() + ": " + std::strerror(errno);
        return false;
    }
    for (TEntry &entry : m_boards) {
        if (entry.ad && !entry.ad->Open(error))
            return false;
    }
    for (auto &camera : m_cameras) {
        if (!camera->Open(error))
            return false;
    }
    m_stdinOpen = m_options.readStdin;
    // Written once here, so a reader finds a complete file before the first datagram arrives.
    WriteState();
    return true;
}

// Uses the configured folder, else one beside the state file, else one named after the process. A
// state file "run/state.json" gives "run/parksim-store" and a plain "state.json" gives
// "./parksim-store". The constructor and Open both call it and need the same answer, so it depends
// only on the options and the process id.
std::string TSimPark::StoreFolder() const
{
    if (!m_options.storeFolder.empty())
        return m_options.storeFolder;
    if (!m_options.stateFile.empty()) {
        const size_t slash = m_options.stateFile.find_last_of('/');
        return (slash == std::string::npos ? std::string(".")
                                           : m_options.stateFile.substr(0, slash)) +
               "/parksim-store";
    }
    return "/tmp/parksim-store-" + std::to_string(::getpid());
}

void TSimPark::CameraNews()
{
    uint64_t count = 0;
    // Reading resets the counter, and it comes before the lines are taken: a line added after that
    // raises the counter again and wakes the next poll. In the other order such a line could wait
    // unnoticed.
    [[maybe_unused]] const ssize_t got = ::read(m_cameraFd, &count, sizeof(count));
    for (auto &camera : m_cameras) {
        for (const std::string &line : camera->TakeLines())
            Emit(line);
    }
    WriteState();
}

// The words must include at least the verb, which RunControl makes sure of.
std::string TSimPark::CameraControl(const std::vector<std::string> &words)
{
    if (words.size() < 2)
        return "error: " + words[0] + " needs a camera address";
    for (auto &camera : m_cameras) {
        if (camera->Config().address == words[1]) {
            // The camera gets the verb without its address, so "camfault CAM drop" reaches it as
            // "fault drop".
            std::vector<std::string> rest(words.begin() + 2, words.end());
            rest.insert(rest.begin(), words[0] == "camfault" ? std::string("fault") : words[0]);
            const std::string reply = camera->Control(rest);
            // Collected at once, so the lines the command caused come out before its reply.
            CameraNews();
            return reply;
        }
    }
    return "error: no camera at " + words[1];
}

// Changes no member, so it can be called from another thread while Run waits in poll.
void TSimPark::Stop()
{
    const uint64_t one = 1;
    if (m_wakeFd >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(m_wakeFd, &one, sizeof(one));
    }
}

// Gives the time to the earliest thing due, or -1 when nothing is planned, which makes poll wait
// without limit.
int TSimPark::NextTimeoutMs() const
{
    const auto now = TSimBoard::TClock::now();
    int next = -1;
    for (const TEntry &entry : m_boards) {
        const int ms = entry.ad ? entry.ad->NextTimeoutMs(now) : -1;
        if (ms >= 0 && (next < 0 || ms < next))
            next = ms;
    }
    if (m_delayed.empty())
        return next;
    const auto wait = m_delayed.begin()->first - now;
    // Rounded up: a wait of 0.4 ms becomes 1. Rounded down it would become 0, and the loop would
    // spin without waiting until the answer is due.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
    // An answer already due gives 0. Longer waits are cut to a minute, after which the loop simply
    // works out the rest again.
    const int delayed = ms < 0 ? 0 : static_cast<int>(std::min<long long>(ms, 60000));
    return next < 0 ? delayed : std::min(next, delayed);
}

int TSimPark::Run(int stopFd)
{
    m_running = true;
    Emit("ready " + std::to_string(m_boards.size()) + " boards");
    // Kept across rounds: a round allocates nothing once they have grown.
    std::vector<pollfd> fds;
    std::vector<size_t> adAt(m_boards.size(), 0);
    while (m_running) {
        fds.clear();
        // The boards come first, so the entry of board i is fds[i]; the receive loop below relies
        // on that.
        for (const TEntry &entry : m_boards)
            fds.push_back({entry.fd, POLLIN, 0});
        const size_t groupAt = fds.size();
        // Poll ignores a negative descriptor and reports nothing for it, so an unused group socket
        // or a closed input keeps its place and the positions stay simple.
        fds.push_back({m_groupFd, POLLIN, 0});
        const size_t stdinAt = fds.size();
        fds.push_back({m_stdinOpen ? STDIN_FILENO : -1, POLLIN, 0});
        const size_t stopAt = fds.size();
        // The wake descriptor must follow directly, because both are checked as stopAt and stopAt
        // + 1.
        fds.push_back({stopFd, POLLIN, 0});
        fds.push_back({m_wakeFd, POLLIN, 0});
        for (size_t i = 0; i < m_boards.size(); ++i) {
            if (m_boards[i].ad) {
                // Noted before the entries are added, as OnPoll gets a pointer to the first of
                // them. The vector does not grow again between poll and that call, so the pointer
                // holds.
                adAt[i] = fds.size();
                m_boards[i].ad->AddPollFds(&fds);
            }
        }
        const size_t cameraAt = fds.size();
        fds.push_back({m_cameraFd, POLLIN, 0});

        const int ready = ::poll(fds.data(), fds.size(), NextTimeoutMs());
        // An interrupted poll is no error: the round skips the descriptors and still runs the
        // timers.
        if (ready < 0 && errno != EINTR) {
            std::fprintf(stderr, "parksim: poll: %s\n", std::strerror(errno));
            break;
        }
        if (ready > 0) {
            // Tested before anything else, so a stop wins over waiting datagrams.
            if (fds[stopAt].revents || fds[stopAt + 1].revents)
                break;
            for (size_t i = 0; i < m_boards.size(); ++i) {
                if (fds[i].revents & POLLIN)
                    ReceiveBoard(i);
            }
            if (fds[groupAt].revents & POLLIN)
                ReceiveGroup();
            // After all sockets have been read, so the answers of the whole round are covered by a
            // single write of the state.
            FlushReplies();
            for (size_t i = 0; i < m_boards.size(); ++i) {
                if (m_boards[i].ad)
                    RunAd(i, [&](std::vector<std::string> *lines) {
                        return m_boards[i].ad->OnPoll(&fds[adAt[i]], lines);
                    });
            }
            // Any event counts, not just POLLIN: a closed pipe may report only a hang-up, and
            // ReadStdin has to run to see the end of input. Otherwise poll would return at once in
            // every round.
            if (fds[stdinAt].revents)
                ReadStdin();
            if (fds[cameraAt].revents & POLLIN)
                CameraNews();
        }
        // Runs in each round, also after a timeout or an interruption, since the timers may be
        // what ended the wait.
        for (size_t i = 0; i < m_boards.size(); ++i) {
            if (m_boards[i].ad)
                RunAd(i, [&](std::vector<std::string> *lines) {
                    return m_boards[i].ad->OnTimer(TSimBoard::TClock::now(), lines);
                });
        }
        FlushDelayed();
    }
    m_running = false;
    // Leaves the final state in the file after the loop has ended.
    WriteState();
    return 0;
}

void TSimPark::ReceiveBoard(size_t index)
{
    // Waiting datagrams are taken a batch per system call; a burst is bounded so that one busy
    // board cannot starve the others.
    std::array<mmsghdr, kReceiveBatch> messages{};
    std::array<iovec, kReceiveBatch> parts{};
    std::array<sockaddr_in, kReceiveBatch> from{};
    // Four rounds of eight allow 32 datagrams per call. What is left stays in the socket, and the
    // next poll reports it again.
    for (int round = 0; round < 4; ++round) {
        for (size_t i = 0; i < kReceiveBatch; ++i) {
            // Each message has its own slot in m_buffer. ReceiveGroup uses the same memory, so the
            // bytes must be handled before the next receive.
            parts[i] = {m_buffer.data() + i * kDatagramMax, kDatagramMax};
            // Filled anew in each round, because the system overwrites fields such as the name
            // length with its results.
            messages[i].msg_hdr = {};
            messages[i].msg_hdr.msg_iov = &parts[i];
            messages[i].msg_hdr.msg_iovlen = 1;
            messages[i].msg_hdr.msg_name = &from[i];
            messages[i].msg_hdr.msg_namelen = sizeof(from[i]);
        }
        const int got = ::recvmmsg(m_boards[index].fd, messages.data(), kReceiveBatch,
                                   MSG_DONTWAIT, nullptr);
        if (got <= 0)
            return;
        for (int i = 0; i < got; ++i) {
            const TSimPeer peer{Ipv4Text(from[i].sin_addr), ntohs(from[i].sin_port)};
            TSimBoard::TOutcome outcome;
            // The false marks a datagram sent to the board itself; ReceiveGroup passes true.
            m_boards[index].board->HandleDatagram(static_cast<const uint8_t *>(parts[i].iov_base),
                                                  messages[i].msg_len, peer, false,
                                                  TSimBoard::TClock::now(), &outcome);
            Deliver(index, outcome);
        }
        // A batch that is not full means the socket was drained, which saves a further call.
        if (got < static_cast<int>(kReceiveBatch))
            return; // nothing more waits
    }
}

void TSimPark::ReceiveGroup()
{
    std::vector<uint8_t> &buffer = m_buffer;
    // Bounded like the board sockets, so a flood of searches cannot hold up the loop.
    for (int burst = 0; burst < 64; ++burst) {
        sockaddr_in from{};
        char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
        iovec iov{buffer.data(), kDatagramMax};
        msghdr message{};
        message.msg_name = &from;
        message.msg_namelen = sizeof(from);
        message.msg_iov = &iov;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof(control);
        const ssize_t got = ::recvmsg(m_groupFd, &message, 0);
        // The socket does not block, so an empty queue ends here as well as a real error.
        if (got < 0)
            return;
        int ifindex = 0;
        for (cmsghdr *c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
                in_pktinfo info{};
                // Copied out because the data of a control message need not be aligned for the
                // struct.
                std::memcpy(&info, CMSG_DATA(c), sizeof(info));
                ifindex = info.ipi_ifindex;
            }
        }
        const TSimPeer peer{Ipv4Text(from.sin_addr), ntohs(from.sin_port)};
        // Taken once, so all boards judge the datagram by the same moment.
        const auto now = TSimBoard::TClock::now();
        bool reported = false;
        for (size_t i = 0; i < m_boards.size(); ++i) {
            // A board hears the group only on the interface that carries its own address.
            if (m_boards[i].ifindex != ifindex)
                continue;
            TSimBoard::TOutcome outcome;
            m_boards[i].board->HandleDatagram(buffer.data(), static_cast<size_t>(got), peer, true,
                                              now, &outcome);
            // A board that took notice of the datagram has written a line. Only when none did is
            // the datagram logged below, once and with its first 64 bytes.
            reported = reported || !outcome.lines.empty();
            Deliver(i, outcome);
        }
        if (!reported) {
            Emit("rx - " + peer.Text() + " group " +
                 TFrameCodec::BytesToHex(buffer.data(),
                                         std::min<size_t>(static_cast<size_t>(got), 64)) +
                 (got > 64 ? "..." : "") + " for no board");
        }
    }
}

// Runs one step of an advertising side, logs its lines and writes the state directly when the step
// changed something, without going through m_stateChanged.
void TSimPark::RunAd(size_t, const std::function<bool(std::vector<std::string> *)> &step)
{
    std::vector<std::string> lines;
    const bool changed = step(&lines);
    for (const std::string &line : lines)
        Emit(line);
    if (changed)
        WriteState();
}

// Takes the outcome apart: the bytes to send are moved out of it, so the caller must not use its
// sends afterwards. Nothing is sent here; the caller has to see that FlushReplies follows.
void TSimPark::Deliver(size_t index, TSimBoard::TOutcome &outcome)
{
    for (const std::string &line : outcome.lines)
        Emit(line);
    if (outcome.changed)
        m_stateChanged = true;
    std::vector<TSimBoard::TSend> now;
    for (TSimBoard::TSend &send : outcome.sends) {
        if (send.delayMs > 0) {
            // The delay counts from this moment, not from the arrival of the datagram.
            const auto when = TSimBoard::TClock::now() + std::chrono::milliseconds(send.delayMs);
            m_delayed.emplace(when, TDelayed{index, std::move(send.bytes), send.to});
        } else {
            now.push_back(std::move(send));
        }
    }
    // The sends of one outcome stay together, so SendNow can pass them on in one call and in
    // order.
    if (!now.empty())
        m_replies.push_back({index, std::move(now)});
}

void TSimPark::FlushReplies()
{
    // The state is on disk before the boards answer, so whoever got an answer finds it there;
    // written once for all the datagrams of a round (a search reaches every board at once).
    if (m_stateChanged) {
        m_stateChanged = false;
        WriteState();
    }
    // The queue is emptied before sending, so it does not change under the loop, and anything
    // queued meanwhile waits for the next flush.
    std::vector<TReplies> replies;
    replies.swap(m_replies);
    for (const TReplies &r : replies)
        SendNow(r.board, r.sends);
}

void TSimPark::SendNow(size_t index, const std::vector<TSimBoard::TSend> &sends)
{
    // All in one system call (an acknowledgement and the reply that follows it, typically),
    // in order.
    constexpr size_t kBatch = 16;
    std::array<mmsghdr, kBatch> messages{};
    std::array<iovec, kBatch> parts{};
    std::array<sockaddr_in, kBatch> to{};
    for (size_t first = 0; first < sends.size();) {
        size_t count = 0;
        // Maps a message slot back to its place in sends. The two differ once a send with an
        // unusable address has been left out.
        std::array<size_t, kBatch> which{};
        for (size_t i = first; i < sends.size() && count < kBatch; ++i) {
            sockaddr_in &addr = to[count];
            addr = {};
            addr.sin_family = AF_INET;
            addr.sin_port = htons(sends[i].to.port);
            if (inet_pton(AF_INET, sends[i].to.address.c_str(), &addr.sin_addr) != 1)
                continue;
            // The iovec type has no const form; sending only reads the bytes.
            parts[count] = {const_cast<uint8_t *>(sends[i].bytes.data()), sends[i].bytes.size()};
            messages[count].msg_hdr = {};
            messages[count].msg_hdr.msg_name = &addr;
            messages[count].msg_hdr.msg_namelen = sizeof(addr);
            messages[count].msg_hdr.msg_iov = &parts[count];
            messages[count].msg_hdr.msg_iovlen = 1;
            which[count++] = i;
        }
        // The inner loop stops early only when the batch is full, so a count of 0 means that it
        // reached the end and found no usable address.
        if (count == 0)
            return;
        int sent = ::sendmmsg(m_boards[index].fd, messages.data(), static_cast<unsigned>(count), 0);
        const int error = errno;
        // A message that failed is reported and skipped; the ones after it are sent again.
        const size_t done = sent < 0 ? 0 : static_cast<size_t>(sent);
        for (size_t k = 0; k < std::min(count, done + 1); ++k) {
            const bool failed = k == done;
            if (m_options.verbose || failed)
                Emit("tx " + m_boards[index].board->Config().address + " " +
                     sends[which[k]].to.Text() + " " + TFrameCodec::BytesToHex(sends[which[k]].bytes) +
                     (failed ? std::string(" failed: ") + std::strerror(error) : ""));
        }
        // With five messages and two sent, slots 0 and 1 are done, slot 2 is skipped and the next
        // pass starts after it. Each pass moves on by at least one send, so the loop ends even if
        // all of them fail.
        first = which[std::min(count, done + 1) - 1] + 1;
    }
}

void TSimPark::FlushDelayed()
{
    // Taken once, so answers that fall due while sending wait for the next round and the loop is
    // sure to end.
    const auto now = TSimBoard::TClock::now();
    while (!m_delayed.empty() && m_delayed.begin()->first <= now) {
        // Moved out and erased before it is sent, so the entry is gone whatever the sending does.
        TDelayed item = std::move(m_delayed.begin()->second);
        m_delayed.erase(m_delayed.begin());
        std::vector<TSimBoard::TSend> one(1);
        one[0].bytes = std::move(item.bytes);
        one[0].to = item.to;
        // Goes out directly, past m_replies and without writing the state.
        SendNow(item.board, one);
    }
}

void TSimPark::ReadStdin()
{
    char chunk[4096];
    // One read per round: poll has promised data for one, while a second could block the whole
    // loop.
    const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof(chunk));
    if (got <= 0) {
        // End of input or a lasting error only ends the control channel; the boards keep running,
        // and poll gets -1 in its place.
        if (got == 0 || (errno != EINTR && errno != EAGAIN))
            m_stdinOpen = false;
        return;
    }
    std::string_view input(chunk, static_cast<size_t>(got));
    if (m_discardLine) {
        // The rest of a line that was too long: dropped up to its end, and not answered again.
        const size_t newline = input.find('\n');
        if (newline == std::string_view::npos)
            return;
        input.remove_prefix(newline + 1);
        m_discardLine = false;
    }
    // A read may end in the middle of a line, so the unfinished part waits here for the next one.
    m_stdinBuffer.append(input);
    size_t newline;
    while ((newline = m_stdinBuffer.find('\n')) != std::string::npos) {
        std::string line = m_stdinBuffer.substr(0, newline);
        m_stdinBuffer.erase(0, newline + 1);
        // Accepts lines that end with CR LF too.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.find_first_not_of(" \t") == std::string::npos)
            continue;
        Emit(Control(line));
    }
    // Checked after the complete lines have been taken out, so only an unfinished line is
    // measured.
    if (m_stdinBuffer.size() > kMaxControlLine) {
        m_stdinBuffer.clear();
        m_discardLine = true;
        Emit("error: control line too long");
    }
}

// Takes "all", an address or a number, in that order. On failure the list is empty and error says
// which key was not found.
bool TSimPark::FindBoards(const std::string &key, std::vector<size_t> *indexes, std::string *error)
{
    indexes->clear();
    if (key == "all") {
        for (size_t i = 0; i < m_boards.size(); ++i)
            indexes->push_back(i);
        return true;
    }
    for (size_t i = 0; i < m_boards.size(); ++i) {
        if (m_boards[i].board->Config().address == key)
            indexes->push_back(i);
    }
    // Numbers are tried only when no address matched.
    if (indexes->empty() && !key.empty() &&
        key.find_first_not_of("0123456789") == std::string::npos) {
        // Cut to six digits, so that stoul cannot fail on a number too large for it. Numbers count
        // from 1, so "3" gives index 2, and "0" is refused.
        const size_t n = std::stoul(key.substr(0, 6));
        if (n >= 1 && n <= m_boards.size())
            indexes->push_back(n - 1);
    }
    if (indexes->empty()) {
        *error = "no board " + key;
        return false;
    }
    return true;
}

// The queued answers are sent before the reply is returned, so whoever reads "ok" can count on the
// state being written and the sending having been tried.
std::string TSimPark::Control(const std::string &line)
{
    const std::string reply = RunControl(line);
    FlushReplies();
    return reply;
}

std::string TSimPark::RunControl(const std::string &line)
{
    std::string rest;
    // Only the verb and the board are split off, as the rest may be a text whose blanks matter.
    const std::vector<std::string> head = Words(line, 2, &rest);
    if (head.empty())
        return "error: empty command";
    const std::string &verb = head[0];
    if (verb == "help")
        return kHelp;
    if (verb == "quit") {
        // Only ends the loop's condition: the round in progress is finished and the reply still
        // comes out.
        m_running = false;
        return "ok bye";
    }
    if (verb == "state") {
        WriteState();
        return "ok";
    }
    // Camera commands are split into words completely, so several blanks in a plate text count as
    // one.
    if (verb == "plate" || verb == "input" || verb == "talk" || verb == "camfault") {
        std::vector<std::string> words;
        std::istringstream in(line);
        for (std::string word; in >> word;)
            words.push_back(word);
        return CameraControl(words);
    }
    static const std::set<std::string> verbs = {"qr",    "qrhex", "frame", "raw",
                                                "fault", "set",   "cards"};
    // Checked before the board, so a mistyped verb is named as such instead of being reported as
    // lacking a board.
    if (!verbs.count(verb))
        return "error: unknown command " + verb + " (try help)";
    if (head.size() < 2)
        return "error: " + verb + " needs a board";

    std::string error;
    std::vector<size_t> boards;
    if (!FindBoards(head[1], &boards, &error))
        return "error: " + error;

    const auto now = TSimBoard::TClock::now();
    // Runs the action for each chosen board and stops at the first that fails; boards before it
    // have already acted. The outcome is delivered even on failure, so its lines are not lost. The
    // actions report their reason through the shared error variable.
    auto forEach = [&](const std::function<bool(size_t, TSimBoard::TOutcome *)> &action) {
        for (size_t index : boards) {
            TSimBoard::TOutcome outcome;
            const bool ok = action(index, &outcome);
            Deliver(index, outcome);
            if (!ok)
                return "error: " + error;
        }
        m_stateChanged = true; // written, and the replies sent, before the command's answer
        return std::string("ok");
    };

    if (verb == "qr" || verb == "qrhex") {
        std::vector<uint8_t> gbk;
        if (verb == "qr") {
            // Commands arrive as UTF-8, while the boards are given GBK. A character without a GBK
            // form refuses the whole command before any board has acted.
            const std::optional<std::string> text = TGbk::Utf8ToGbk(rest);
            if (!text)
                return "error: the text has characters without a GBK form";
            gbk.assign(text->begin(), text->end());
        }
        if (verb == "qrhex" && !TFrameCodec::ParseHex(rest, &gbk))
            return "error: bad hex";
        return forEach([&](size_t i, TSimBoard::TOutcome *out) {
            return m_boards[i].board->SendQr(gbk, now, out, &error);
        });
    }
    if (verb == "frame") {
        std::string payloadText;
        // The payload is what follows the two words: "frame 1 80 10 0102" gives control 80,
        // command 10 and the payload 01 02. Control and command must each be exactly one byte.
        const std::vector<std::string> w = Words(rest, 2, &payloadText);
        std::vector<uint8_t> control, command, payload;
        if (w.size() < 2 || !TFrameCodec::ParseHex(w[0], &control) || control.size() != 1 ||
            !TFrameCodec::ParseHex(w[1], &command) || command.size() != 1 ||
            !TFrameCodec::ParseHex(payloadText, &payload))
            return "error: frame BOARD CTL CMD [PAYLOAD], all hex";
        return forEach([&](size_t i, TSimBoard::TOutcome *out) {
            return m_boards[i].board->SendFrame(control[0], command[0], payload, now, out, &error);
        });
    }
    if (verb == "raw") {
        std::vector<uint8_t> bytes;
        if (!TFrameCodec::ParseHex(rest, &bytes) || bytes.empty())
            return "error: raw BOARD HEX";
        return forEach([&](size_t i, TSimBoard::TOutcome *out) {
            return m_boards[i].board->SendRaw(bytes, out, &error);
        });
    }
    if (verb == "fault" || verb == "set") {
        const std::vector<std::string> w = Words(rest, 2, nullptr);
        if (w.empty() || (verb == "set" && w.size() < 2))
            return "error: " + verb + " BOARD NAME VALUE";
        // The socket is bound in Open and not bound again, so a new port would have no effect on
        // it.
        if (verb == "set" && w[0] == "port")
            return "error: the port is fixed while running";
        return forEach([&](size_t i, TSimBoard::TOutcome *) {
            TSimBoard &board = *m_boards[i].board;
            // A fault named without a value is switched on.
            const std::string value = w.size() > 1 ? w[1] : std::string("on");
            if (verb == "fault" && m_boards[i].ad) {
                // Advertising faults first; "clear" clears both sides.
                std::string adError;
                if (m_boards[i].ad->SetFault(w[0], value, &adError)) {
                    // The board's own faults have to be cleared here, because the return below
                    // skips them.
                    if (w[0] == "clear")
                        board.Faults().Set(w[0], value, &error);
                    return true;
                }
                // A test for the beginning of the text: only an error that starts with "unknown"
                // passes the name on to the board's own faults. Any other, such as one about the
                // value, is final, so the wording of SetFault's errors matters here.
                if (adError.rfind("unknown", 0) != 0) {
                    error = adError;
                    return false;
                }
            }
            return verb == "fault" ? board.Faults().Set(w[0], value, &error)
                                   : board.Config().Set(w[0], value, &error);
        });
    }
    if (verb == "cards") {
        // The rest is compared as it stands, so a trailing blank is refused too.
        if (rest != "clear")
            return "error: cards BOARD clear";
        return forEach([&](size_t i, TSimBoard::TOutcome *) {
            m_boards[i].board->ClearCards();
            return true;
        });
    }
    return "error: unknown command " + verb + " (try help)";
}

void TSimPark::WriteState()
{
    // Without a state file this does nothing, so callers need not check.
    if (m_options.stateFile.empty())
        return;
    QJsonArray boards;
    for (const TEntry &entry : m_boards) {
        QJsonObject board = entry.board->ToJson();
        // The key is present only for boards with an advertising side.
        if (entry.ad)
            board.insert(QStringLiteral("advertising"), entry.ad->ToJson());
        boards.append(board);
    }
    QJsonArray cameras;
    for (auto &camera : m_cameras)
        cameras.append(camera->ToJson());
    const QByteArray json = QJsonDocument(QJsonObject{{QStringLiteral("boards"), boards},
                                                      {QStringLiteral("cameras"), cameras}})
                                .toJson();
    // A temporary file renamed over the old one: readers see the old file or the new one,
    // never half of one. No sync to disk: the file is for watching, not for keeping.
    const std::string temporary = m_options.stateFile + ".tmp" + std::to_string(::getpid());
    std::FILE *file = std::fopen(temporary.c_str(), "wb");
    bool ok = file != nullptr;
    if (file) {
        ok = std::fwrite(json.constData(), 1, static_cast<size_t>(json.size()), file) ==
             static_cast<size_t>(json.size());
        // The close stands first so that it runs even after a failed write. Its result counts as
        // well, because buffered bytes may reach the file only then.
        ok = std::fclose(file) == 0 && ok;
    }
    // A failure is only reported: the old state file stays, the temporary one is removed and the
    // simulator goes on.
    if (!ok || std::rename(temporary.c_str(), m_options.stateFile.c_str()) != 0) {
        std::fprintf(stderr, "parksim: cannot write %s: %s\n", m_options.stateFile.c_str(),
                     std::strerror(errno));
        std::remove(temporary.c_str());
    }
}
