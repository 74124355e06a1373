#pragma once

#include "net/TNetInterfaces.h"
#include "net/TUdpSetup.h"
#include "protocol/TDeviceReply.h"
#include "protocol/TFrameReassembler.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// The multicast device search without Qt, for ledctl: what the transport does for a search
// (TUDPService::SendAuto of the search request to "224.211.6.29" with the sender it makes for
// it), on plain sockets and one poll loop, so that a search starts as fast as a small C
// program.
//
// On the wire, as the transport's multicast sender: a local port from 5211 to 14999 (not one of
// the reserved 11023, 11025, 11027; another draw, up to 16, when another program holds it or
// its port + 2), the port + 2 joined to group 224.211.6.28 on every network
// card (net/TUdpSetup.h), 4 MiB receive buffers; the request (sequence 01, body 8FFF000100)
// sent to 224.211.6.29:5000 through every card. Replies are read from both sockets, up to
// 10001 bytes a datagram of which the first 8024 are read as frames, and cut into frames per
// peer (protocol/TFrameReassembler.h), each checked once (protocol/TFrameCodec.h). Frames from
// the program's own address (net/TNetInterfaces LocalAddress) are dropped; the rest are taken by
// the receive paths' rule (protocol/TFrameKind.h): heartbeat replies (FE) and acknowledgements
// finish nothing here; a request (control bit 7) is acknowledged (control 40, its command and
// sequence) through every card to the search group, as the transport's multicast sender does; a repeat from the same peer with the same
// sequence within 10 s is acknowledged again but not read. Every other frame that is a
// device-information reply is decoded (protocol/TDeviceReply.h) and handed to the caller, in
// arrival order; a duplicate reply is handed on again, as the transport forwards it.
//
// Bounds on what the network controls: datagrams are read into a fixed buffer; at most
// MaxPeers peers have a reassembler (datagrams of further peers are dropped and logged); the
// duplicate memory keeps at most MaxKept requests; nothing else is kept per reply (the caller
// keeps what it wants).
//
// Threading: one thread; not thread-safe. Errors: Start's result and text; what the transport
// would log goes to the log function given (ledctl gives none).
class TMulticastSearch final
{
public:
    using TLog = std::function<void(std::string_view line)>;
    using TOnDevice = std::function<void(const TDeviceRecord &device)>;

    static constexpr std::size_t FrameBytesRead = 8024;
    static constexpr std::size_t MaxPeers = 65536;
    static constexpr std::size_t MaxKept = 65536;
    static constexpr auto DuplicateMemory = std::chrono::seconds(10);

    explicit TMulticastSearch(TLog log = {});
    ~TMulticastSearch();
    TMulticastSearch(const TMulticastSearch &) = delete;
    TMulticastSearch &operator=(const TMulticastSearch &) = delete;

    // Opens the sockets and sends the request; false with the reason in `error` when no socket
    // could be opened or the request could not be sent.
    bool Start(std::string *error);
    // Reads replies until `timeoutMs` have passed since this call or `stopFd` (when 0 or more)
    // becomes readable; `onDevice` gets every device-information reply that decodes,
    // `beforeWait` runs each time the loop is about to wait for the network.
    void Run(int timeoutMs, int stopFd, const TOnDevice &onDevice,
             const std::function<void()> &beforeWait);
    // One datagram as if the sockets had read it (the loop's own path).
    void Take(const std::uint8_t *bytes, std::size_t count, const std::string &peer,
              const TOnDevice &onDevice);

    int LocalPort() const { return m_port; }
    // Interface indexes the reply group was joined on.
    const std::vector<unsigned> &JoinedInterfaces() const { return m_joined; }

private:
    struct TKept
    {
        std::string key; // peer + "/" + sequence
        std::chrono::steady_clock::time_point at;
    };

    // False with the reason; `portTaken` when another program holds the port or port + 2.
    bool Open(std::uint16_t port, const std::vector<TNetInterface> &interfaces,
              std::string *error, bool *portTaken);
    void Close();
    void ReadSocket(int which, const TOnDevice &onDevice);
    void HandleFrame(const std::string &text, const std::string &peer, const TOnDevice &onDevice);
    bool CheckAndKeep(const std::string &peer, std::uint8_t sequence);
    // Through every card: those of the list given, or read afresh (as the transport does).
    int SendToGroup(std::string_view frameText, const std::vector<TNetInterface> *interfaces = nullptr);
    void Log(std::string_view line) const;

    TLog m_log;
    int m_fd[2] = {-1, -1}; // [0] sends and takes unicast replies, [1] the reply group
    int m_port = 0;
    std::uint32_t m_replyGroup = 0;
    std::vector<unsigned> m_joined;
    std::string m_localAddress;
    TUdpSetup::TDatagramBatch m_batch;
    std::unordered_map<std::string, TFrameReassembler> m_peers;
    std::deque<TKept> m_kept; // arrival order
    std::unordered_set<std::string> m_keptKeys;
};
