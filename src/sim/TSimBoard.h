#pragma once

#include "protocol/TFrameCodec.h"
#include "sim/TSimBoardOptions.h"

#include <QJsonObject>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

// A UDP address and port, as the simulator writes them ("127.0.0.1:11263").
struct TSimPeer final
{
    std::string address;
    uint16_t port = 0;

    std::string Text() const { return address + ":" + std::to_string(port); }
    bool Empty() const { return address.empty(); }
};

// One simulated display board: answers frames as a board does and keeps the state that the
// display commands set. Pure logic: datagrams in, datagrams to send and stdout lines out; the
// network loop (TSimPark) owns the sockets. Not thread-safe: one thread drives it.
class TSimBoard final
{
public:
    using TClock = std::chrono::steady_clock;

    struct TSend
    {
        std::vector<uint8_t> bytes;
        TSimPeer to;
        int delayMs = 0;
    };

    struct TOutcome
    {
        std::vector<TSend> sends;
        std::vector<std::string> lines; // one per frame received (or per frameless datagram)
        bool changed = false;           // the board's state changed
    };

    TSimBoard(TSimBoardConfig config, uint32_t seed);

    const TSimBoardConfig &Config() const { return m_config; }
    TSimBoardConfig &Config() { return m_config; }
    TSimFaults &Faults() { return m_faults; }

    // A datagram for this board. viaGroup: it came to the search group, not to the board's
    // address; then only acknowledgements of the board's own frames and requests concern it,
    // other acknowledgements are left alone without a line.
    void HandleDatagram(const uint8_t *data, size_t count, const TSimPeer &from, bool viaGroup,
                        TClock::time_point now, TOutcome *out);

    // Sends a QR code frame (command 52, control 80, the GBK text as payload) to the last peer
    // that talked to the board. False when no peer has talked to it yet.
    bool SendQr(const std::vector<uint8_t> &gbk, TClock::time_point now, TOutcome *out,
                std::string *error);
    // Sends a frame built with the board's own sequence counter to the last peer.
    bool SendFrame(uint8_t control, uint8_t command, const std::vector<uint8_t> &payload,
                   TClock::time_point now, TOutcome *out, std::string *error);
    // Sends the bytes unchanged to the last peer (faults apply).
    bool SendRaw(const std::vector<uint8_t> &bytes, TOutcome *out, std::string *error);

    void ClearCards();
    int CardCount() const { return static_cast<int>(m_cards.size()); }

    QJsonObject ToJson() const;

private:
    struct TLine
    {
        std::vector<uint8_t> text;
        std::optional<uint8_t> mode;
        std::optional<uint8_t> colour;
        bool set = false;
    };
    struct TCard
    {
        std::vector<uint8_t> number; // 10 bytes
        uint8_t start[3] = {0, 0, 0};
        uint8_t end[3] = {0, 0, 0};
    };
    struct TRemembered
    {
        std::string peer;
        uint8_t sequence = 0;
        std::vector<uint8_t> raw;
        TClock::time_point when;
        uint64_t serial = 0; // position in arrival order
    };
    struct TPending
    {
        uint8_t command = 0;
        TClock::time_point when;
    };

    std::string HandleFrame(const TFrameScan::TItem &item, const TSimPeer &from, bool viaGroup,
                            TClock::time_point now, TOutcome *out, bool *claimed);
    std::string Apply(const TFrame &frame, const TSimPeer &from, TClock::time_point now,
                      TOutcome *out);
    std::string ApplyD2(const std::vector<uint8_t> &p);
    std::string ApplyCards(const TFrame &frame, const TSimPeer &from, TClock::time_point now,
                           TOutcome *out);
    void Reply(TFrame frame, const TSimPeer &to, TClock::time_point now, TOutcome *out);
    // Faults (TSimBoardFaults.cpp).
    // The reason a received datagram is lost ("dropped", "dropped (dropnext)"), empty when kept.
    std::string LostOnArrival(bool asksForAck);
    // Sends with the faults of the way out: a spoilt checksum (some frames), delay, duplication.
    void Emit(std::vector<uint8_t> bytes, const TSimPeer &to, TOutcome *out);
    // Sends the bytes unchanged but for delay and duplication.
    void Release(std::vector<uint8_t> bytes, const TSimPeer &to, TOutcome *out);
    std::vector<uint8_t> DeviceInformation() const;
    uint8_t NextSequence();
    bool Chance(double share); // true with the given probability (0..1)

    TSimBoardConfig m_config;
    TSimFaults m_faults;
    std::mt19937 m_random;
    uint8_t m_sequence = 0;

    // Display state.
    TLine m_lines[4];
    bool m_idle = false;
    std::optional<uint8_t> m_lineType, m_colourType, m_volume, m_laneDirection, m_showRemaining,
        m_field, m_lamp, m_fillLevel, m_expiryDays, m_qrType;
    std::optional<std::vector<uint8_t>> m_fillTimes, m_clock, m_tts, m_phrases, m_qrText;
    std::string m_lastCommand;

    // Cards.
    std::vector<TCard> m_cards;                          // in the order first stored
    std::unordered_map<std::string, size_t> m_cardIndex; // card number bytes -> position
    enum class TDownloadState { Idle, Open, Complete };
    static const char *DownloadStateName(TDownloadState state); // "idle", "open", "complete"
    TDownloadState m_download = TDownloadState::Idle;
    int m_downloads = 0;

    // Conversation.
    TSimPeer m_lastPeer;
    std::deque<TRemembered> m_remembered; // requests of the last 10 s, oldest first
    std::map<std::pair<std::string, uint8_t>, uint64_t> m_rememberedIndex; // newest serial
    uint64_t m_nextSerial = 0;
    std::map<uint8_t, TPending> m_pending; // sequence -> frame of ours awaiting its ack
    QJsonObject m_lastAck;

    struct TCounters
    {
        int frames = 0, heartbeats = 0, acksSent = 0, acksReceived = 0, duplicates = 0, dropped = 0,
            crcErrors = 0, unknown = 0, sent = 0;
    } m_count;
};
