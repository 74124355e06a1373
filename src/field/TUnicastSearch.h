#pragma once

#include "transport/TDeviceInfo.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <vector>

class QSocketNotifier;

// The device search (command FF) or the read-back of a board's information (command 02) sent
// by unicast to each address of a list, for devices that the multicast search cannot reach
// (another subnet behind a router, a VLAN that does not forward multicast).
//
// One UDP socket on a free local port (a plain datagram socket watched by the event loop); requests leave at a bounded rate (RatePerSecond, in
// small bursts on a timer), each address once per round; a second round goes to the addresses
// that have not answered (a lost datagram is not a missing device). Replies are taken from any
// address of the list (a board answers from its own address), decoded with TDeviceService,
// reported once per address (DeviceFound), and acknowledged when they ask for it. Finished
// comes WaitMs after the last request of the last round, or at once when every address has
// answered. A reply's size is bounded by the datagram buffer (2048 bytes).
//
// Lives on the thread that makes it, which runs a Qt event loop; not thread-safe.
// Errors: Start returns false (no socket); replies that do not decode are logged and dropped.
class TUnicastSearch final : public QObject
{
    Q_OBJECT

public:
    struct TOptions
    {
        std::uint8_t command = 0xFF;  // FF search, 02 read-back
        int port = 5000;              // the devices' UDP port
        int ratePerSecond = 2000;     // requests per second, at most
        int rounds = 2;               // rounds of requests (the later ones to the silent only)
        int waitMs = 1000;            // wait after the last request of a round
    };

    explicit TUnicastSearch(QObject *parent = nullptr);
    ~TUnicastSearch() override;

    // Starts a search of the addresses (host byte order); `foundBy` is handed back with every
    // device ("按地址 10.0.2.1-40").
    bool Start(const std::vector<std::uint32_t> &addresses, const QString &foundBy,
               const TOptions &options);
    bool Start(const std::vector<std::uint32_t> &addresses, const QString &foundBy)
    {
        return Start(addresses, foundBy, TOptions{});
    }
    void Stop();
    bool Running() const { return m_running; }
    // Addresses that answered, in the order their answers came.
    const std::vector<TDeviceInfo> &Found() const { return m_found; }

signals:
    void DeviceFound(const TDeviceInfo &device, const QString &foundBy);
    void Finished();

private:
    void SendSome();
    void ReadPending();
    void EndRound();

    void Send(const std::vector<std::uint8_t> &bytes, std::uint32_t address, std::uint16_t port);

    int m_socket = -1;
    QSocketNotifier *m_notifier = nullptr; // watches m_socket; deleted by the event loop
    QTimer m_pace;
    QTimer m_wait;
    TOptions m_options;
    QString m_foundBy;
    std::vector<std::uint32_t> m_addresses;
    QSet<std::uint32_t> m_asked;
    QSet<std::uint32_t> m_answered;
    std::vector<std::uint32_t> m_round;
    std::size_t m_next = 0;
    QElapsedTimer m_roundClock;
    qint64 m_sentInRound = 0;
    int m_roundNumber = 0;
    std::uint8_t m_sequence = 1;
    bool m_running = false;
    std::vector<TDeviceInfo> m_found;
};
