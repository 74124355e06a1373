#include "field/TUnicastSearch.h"

#include "infra/WriteLog.h"
#include "protocol/TFrameCodec.h"
#include "transport/TDeviceService.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QRandomGenerator>
#include <QUdpSocket>
#include <QVariant>

#include <algorithm>

namespace {

constexpr int kPaceMs = 5;
constexpr qint64 kMaxDatagram = 2048;

} // namespace

TUnicastSearch::TUnicastSearch(QObject *parent) : QObject(parent)
{
    m_pace.setInterval(kPaceMs);
    m_pace.setTimerType(Qt::PreciseTimer);
    connect(&m_pace, &QTimer::timeout, this, &TUnicastSearch::SendSome);
    m_wait.setSingleShot(true);
    connect(&m_wait, &QTimer::timeout, this, &TUnicastSearch::EndRound);
}

TUnicastSearch::~TUnicastSearch() = default;

bool TUnicastSearch::Start(const std::vector<std::uint32_t> &addresses, const QString &foundBy,
                           const TOptions &options)
{
    Stop();
    m_socket = std::make_unique<QUdpSocket>();
    if (!m_socket->bind(QHostAddress::AnyIPv4, 0)) {
        WriteLog(QStringLiteral("TUnicastSearch: no socket: ") + m_socket->errorString());
        m_socket.reset();
        return false;
    }
    // Two hundred boards answer within a few milliseconds of each other.
    m_socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, QVariant(4 << 20));
    connect(m_socket.get(), &QUdpSocket::readyRead, this, &TUnicastSearch::ReadPending);
    m_options = options;
    m_options.ratePerSecond = std::clamp(m_options.ratePerSecond, 1, 100000);
    m_options.rounds = std::clamp(m_options.rounds, 1, 5);
    m_options.waitMs = std::clamp(m_options.waitMs, 0, 60000);
    m_foundBy = foundBy;
    m_addresses = addresses;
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
    SendSome();
    return true;
}

void TUnicastSearch::Stop()
{
    m_pace.stop();
    m_wait.stop();
    m_running = false;
    if (m_socket) {
        // Stop may run inside the socket's own signal: it goes when the event loop next turns.
        m_socket->disconnect(this);
        m_socket.release()->deleteLater();
    }
}

void TUnicastSearch::SendSome()
{
    if (!m_socket)
        return;
    TFrame request;
    request.sequence = m_sequence;
    request.control = 0x8F;
    request.command = m_options.command;
    request.payload = {0x00};
    const std::vector<std::uint8_t> bytes = request.Build();
    const QByteArray datagram(reinterpret_cast<const char *>(bytes.data()),
                              static_cast<qsizetype>(bytes.size()));
    // The rate holds over the round, however late the timer comes.
    if (m_next == 0) {
        m_roundClock.start();
        m_sentInRound = 0;
    }
    const qint64 allowed =
        std::max<qint64>(1, m_options.ratePerSecond * (m_roundClock.elapsed() + kPaceMs) / 1000);
    while (m_sentInRound < allowed && m_next < m_round.size()) {
        const std::uint32_t address = m_round[m_next++];
        if (m_answered.contains(address))
            continue;
        m_socket->writeDatagram(datagram, QHostAddress(address),
                                static_cast<quint16>(m_options.port));
        ++m_sentInRound;
    }
    if (m_next >= m_round.size()) {
        m_pace.stop();
        m_wait.start(m_options.waitMs);
    }
}

void TUnicastSearch::EndRound()
{
    if (m_roundNumber < m_options.rounds && m_answered.size() < m_asked.size()) {
        ++m_roundNumber;
        m_round.clear();
        for (const std::uint32_t a : m_addresses)
            if (!m_answered.contains(a))
                m_round.push_back(a);
        m_next = 0;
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
    if (!m_socket)
        return;
    TDeviceService decoder;
    while (m_socket && m_socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket->receiveDatagram(kMaxDatagram);
        bool isIpv4 = false;
        const std::uint32_t peer = datagram.senderAddress().toIPv4Address(&isIpv4);
        if (!isIpv4 || !m_asked.contains(peer))
            continue;
        const QByteArray data = datagram.data();
        const TFrameScan scan = TFrameCodec::ScanDatagram(
            reinterpret_cast<const std::uint8_t *>(data.constData()),
            static_cast<std::size_t>(data.size()));
        for (const TFrameScan::TItem &item : scan.frames) {
            const TFrame &frame = item.frame;
            if (!item.crcOk || frame.IsAck() || frame.command != m_options.command ||
                frame.payload.empty() || frame.payload[0] != 0x00)
                continue;
            if (frame.NeedsAck()) {
                const std::vector<std::uint8_t> ack = frame.AckOf().Build();
                m_socket->writeDatagram(reinterpret_cast<const char *>(ack.data()),
                                        static_cast<qint64>(ack.size()), datagram.senderAddress(),
                                        static_cast<quint16>(datagram.senderPort()));
            }
            if (m_answered.contains(peer))
                continue;
            const QString peerText = datagram.senderAddress().toString();
            const auto info = decoder.Decode(
                QString::fromStdString(TFrameCodec::BytesToHex(frame.payload)), peerText);
            if (!info)
                continue;
            m_answered.insert(peer);
            m_found.push_back(*info);
            emit DeviceFound(*info, m_foundBy);
        }
    }
    if (m_running && m_answered.size() == m_asked.size() && m_next >= m_round.size()) {
        Stop();
        emit Finished();
    }
}
