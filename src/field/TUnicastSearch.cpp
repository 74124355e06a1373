/*
 * Asks the addresses of a list by UDP and reports the devices that answer. Start opens the socket
 * and begins the first round; the pace timer drives SendSome until the round's list is used up,
 * and the wait timer then leads to EndRound, which asks the silent addresses again or finishes.
 * Meanwhile the notifier calls ReadPending, which fills m_answered, the set that sending and the
 * next round both consult. All of it runs on one event loop, so the shared state needs no lock.
 * Stop emits no Finished; only a search that runs to its end does.
 */
#include "field/TUnicastSearch.h"

#include "infra/WriteLog.h"
#include "protocol/TFrameCodec.h"
#include "transport/TDeviceService.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The time between bursts: at 2000 requests per second each tick of 5 ms releases about 10.
constexpr int kPaceMs = 5;
constexpr std::size_t kMaxDatagram = 2048;

} // namespace

TUnicastSearch::TUnicastSearch(QObject *parent) : QObject(parent)
{
    m_pace.setInterval(kPaceMs);
    m_pace.setTimerType(Qt::PreciseTimer);
    connect(&m_pace, &QTimer::timeout, this, &TUnicastSearch::SendSome);
    m_wait.setSingleShot(true);
    connect(&m_wait, &QTimer::timeout, this, &TUnicastSearch::EndRound);
}

TUnicastSearch::~TUnicastSearch()
{
    // The notifier goes with this object (its child).
    if (m_socket >= 0)
        ::close(m_socket);
}

bool TUnicastSearch::Start(const std::vector<std::uint32_t> &addresses, const QString &foundBy,
                           const TOptions &options)
{
    // A search still running is dropped without Finished, and its socket is closed before the new
    // one is opened.
    Stop();
    m_socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // The port stays 0, so the system picks a free one.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    if (m_socket < 0 ||
        ::bind(m_socket, reinterpret_cast<const sockaddr *>(&local), sizeof(local)) != 0) {
        WriteLog(QStringLiteral("TUnicastSearch: no socket: ") +
                 QString::fromLocal8Bit(std::strerror(errno)));
        if (m_socket >= 0)
            ::close(m_socket);
        m_socket = -1;
        return false;
    }
    // Two hundred boards answer within a few milliseconds of each other.
    const int receiveBuffer = 4 << 20;
    ::setsockopt(m_socket, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof(receiveBuffer));
    // An address of a range may be a subnet's broadcast address.
    const int broadcast = 1;
    ::setsockopt(m_socket, SOL_SOCKET, SO_BROADCAST, &broadcast, sizeof(broadcast));
    m_notifier = new QSocketNotifier(m_socket, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TUnicastSearch::ReadPending);
    m_options = options;
    // The limits keep the later arithmetic sound: the rate is at least 1, and with at most 5
    // rounds the sequence numbers of one search cannot repeat.
    m_options.ratePerSecond = std::clamp(m_options.ratePerSecond, 1, 100000);
    m_options.rounds = std::clamp(m_options.rounds, 1, 5);
    m_options.waitMs = std::clamp(m_options.waitMs, 0, 60000);
    m_foundBy = foundBy;
    m_addresses = addresses;
    // The set counts an address once even when the list repeats it. ReadPending adds only members
    // of this set to m_answered, so comparing the two sizes is enough to tell that everyone has
    // answered.
    m_asked = QSet<std::uint32_t>(addresses.begin(), addresses.end());
    m_answered.clear();
    m_found.clear();
    m_round = addresses;
    m_next = 0;
    m_roundNumber = 1;
    // A board ignores a request it saw from the same peer with the same number in the last
    // 10 s, so every round has a number of its own.
    m_sequence = static_cast<std::uint8_t>(QRandomGenerator::global()->bounded(1, 255));
    m_running = true;
    m_pace.start();
    // The first burst leaves now instead of waiting for the first tick.
    SendSome();
    return true;
}

void TUnicastSearch::Stop()
{
    // Can be called at any time, also when nothing runs. m_found is kept, so the results stay
    // readable until the next Start.
    m_pace.stop();
    m_wait.stop();
    m_running = false;
    if (m_notifier) {
        // Stop may run inside the notifier's own signal: it goes when the event loop next turns.
        m_notifier->setEnabled(false);
        m_notifier->disconnect(this);
        m_notifier->deleteLater();
        m_notifier = nullptr;
    }
    // Closed only after the notifier is disabled, so the event loop does not watch a descriptor
    // number that may already belong to something else.
    if (m_socket >= 0) {
        ::close(m_socket);
        m_socket = -1;
    }
}

void TUnicastSearch::Send(const std::vector<std::uint8_t> &bytes, std::uint32_t address,
                          std::uint16_t port)
{
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_addr.s_addr = htonl(address);
    peer.sin_port = htons(port);
    // A datagram the socket cannot take now is lost like one lost on the way (the next round
    // asks again).
    [[maybe_unused]] const ssize_t sent =
        ::sendto(m_socket, bytes.data(), bytes.size(), MSG_NOSIGNAL,
                 reinterpret_cast<const sockaddr *>(&peer), sizeof(peer));
}

void TUnicastSearch::SendSome()
{
    if (m_socket < 0)
        return;
    TFrame request;
    request.sequence = m_sequence;
    request.control = 0x8F;
    request.command = m_options.command;
    request.payload = {0x00};
    const std::vector<std::uint8_t> bytes = request.Build();
    // The rate holds over the round, however late the timer comes.
    if (m_next == 0) {
        // Index 0 marks the start of a round. At least one request is allowed per call, so the
        // index has moved on by the next tick and the clock is not started again within the round.
        m_roundClock.start();
        m_sentInRound = 0;
    }
    // The total allowed since the round began, not the share of one tick. At 2000 per second the
    // first call allows 2000 * 5 / 1000 = 10; a tick that comes 20 ms into the round allows 50 in
    // all, so 40 more go out. The minimum of 1 keeps very low rates from rounding down to nothing
    // at the start.
    const qint64 allowed =
        std::max<qint64>(1, m_options.ratePerSecond * (m_roundClock.elapsed() + kPaceMs) / 1000);
    while (m_sentInRound < allowed && m_next < m_round.size()) {
        const std::uint32_t address = m_round[m_next++];
        // Answered since the round's list was made; skipping it does not use up the rate.
        if (m_answered.contains(address))
            continue;
        Send(bytes, address, static_cast<std::uint16_t>(m_options.port));
        ++m_sentInRound;
    }
    // An empty list gets here at once, so it also ends with Finished.
    if (m_next >= m_round.size()) {
        m_pace.stop();
        m_wait.start(m_options.waitMs);
    }
}

void TUnicastSearch::EndRound()
{
    if (m_roundNumber < m_options.rounds && m_answered.size() < m_asked.size()) {
        ++m_roundNumber;
        // Only the silent addresses are asked again, in the order of the original list.
        m_round.clear();
        for (const std::uint32_t a : m_addresses)
            if (!m_answered.contains(a))
                m_round.push_back(a);
        m_next = 0;
        // Wraps from 255 to 1, leaving out 0: a search that starts at 254 goes on with 255, 1, 2.
        m_sequence = static_cast<std::uint8_t>(m_sequence == 255 ? 1 : m_sequence + 1);
        m_pace.start();
        SendSome();
        return;
    }
    Stop();
    emit Finished();
}

void TUnicastSearch::ReadPending()
{
    if (m_socket < 0)
        return;
    TDeviceService decoder;
    std::uint8_t data[kMaxDatagram];
    // Reads until the socket is empty. The socket is tested each time because a slot of
    // DeviceFound may call Stop in between.
    while (m_socket >= 0) {
        sockaddr_in from{};
        socklen_t fromLength = sizeof(from);
        // A longer datagram is cut to the buffer's size.
        const ssize_t got = ::recvfrom(m_socket, data, sizeof(data), MSG_DONTWAIT,
                                       reinterpret_cast<sockaddr *>(&from), &fromLength);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            break; // drained (EAGAIN), or an error the next wake-up reports again
        }
        if (from.sin_family != AF_INET)
            continue;
        const std::uint32_t peer = ntohl(from.sin_addr.s_addr);
        const std::uint16_t peerPort = ntohs(from.sin_port);
        // Answers from addresses not on the list are ignored, which also keeps m_answered within
        // m_asked.
        if (!m_asked.contains(peer))
            continue;
        const TFrameScan scan =
            TFrameCodec::ScanDatagram(data, static_cast<std::size_t>(got));
        for (const TFrameScan::TItem &item : scan.frames) {
            const TFrame &frame = item.frame;
            if (!item.crcOk || frame.IsAck() || frame.command != m_options.command ||
                frame.payload.empty() || frame.payload[0] != 0x00)
                continue;
            // Acknowledged before the test for a repeat, so a device that sends its answer again
            // gets another acknowledgement although it is not reported twice. It goes to the port
            // the answer came from, not to the port of the options.
            if (frame.NeedsAck()) {
                const std::vector<std::uint8_t> ack = frame.AckOf().Build();
                Send(ack, peer, peerPort);
            }
            if (m_answered.contains(peer))
                continue;
            char peerText[INET_ADDRSTRLEN] = {};
            ::inet_ntop(AF_INET, &from.sin_addr, peerText, sizeof(peerText));
            const auto info = decoder.Decode(
                QString::fromStdString(TFrameCodec::BytesToHex(frame.payload)),
                QString::fromLatin1(peerText));
            // The address stays unanswered, so a later round asks it again.
            if (!info)
                continue;
            m_answered.insert(peer);
            m_found.push_back(*info);
            emit DeviceFound(*info, m_foundBy);
        }
    }
    // Ends early without the wait. m_running is false when a slot has stopped the search, and then
    // no Finished follows. If part of the round's list is still unsent, SendSome skips through it
    // and EndRound finishes.
    if (m_running && m_answered.size() == m_asked.size() && m_next >= m_round.size()) {
        Stop();
        emit Finished();
    }
}
