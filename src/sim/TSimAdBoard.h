#pragma once

#include "sim/TSimBoard.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonObject>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <poll.h>
#include <string>
#include <vector>

// Faults an advertising board shows on demand.
struct TSimAdFaults final
{
    bool refuseCommand = false; // the command port (5000) refuses connections
    bool refuseFile = false;    // the file port (12021) refuses connections
    bool stall = false;         // nothing is read on either port (the sender's buffers fill up)
    int64_t cutFile = 0;        // once: the file connection closes after N bytes of a file
    int lateMs = 0;             // once: connections wait this long before they are accepted
    bool closeCommand = false;  // once: the open command connections are closed
    int64_t stopFile = 0;       // a file connection is no longer read after N bytes (0: off)
    int64_t resetFile = 0;      // once: the file connection is reset after N bytes
    int64_t floodFile = 0;      // the board sends N bytes on each new file connection

    // Sets one fault ("refusecmd", "refusefile", "stall", "cutfile", "late", "closecmd",
    // "stopfile", "resetfile", "floodfile", or "clear" for all off); false with a reason for an unknown name or a bad value.
    bool Set(const std::string &name, const std::string &value, std::string *error);
};

// One simulated advertising board's TCP side: a command port (5000) that takes frames, picture
// messages and heartbeats, and a file port (12021) that takes uploads (a 128-byte header, then
// the file). Its UDP side (device search, type 04) is an ordinary TSimBoard on the same address.
//
// Command stream: frames are reassembled across reads (and several in one read are taken one
// by one), checked (checksum, tail), and bytes that are no frame are skipped up to the next
// head. 02 is answered with the device information, D2 02 with the volume reply
// (control 00, D2, 0001, 02); a picture message (80 DA, type, 4-byte size, bytes, 00 00 AF) is
// streamed to a file of the store. Uploads: the header is checked (head, 04 D9 0076, name
// length, size, MD5 text); the file is stored under the board's store folder by its base name
// (a name with "/", "\", "..", NUL or none is refused: it comes from the network) and its MD5
// compared with the header's. Every frame, heartbeat, picture and upload is an event of the
// state file.
//
// Driven by TSimPark's poll loop; one thread. Network errors end a connection, never the loop.
class TSimAdBoard final
{
public:
    using TClock = std::chrono::steady_clock;
    static constexpr uint16_t FilePort = 12021;

    // config: the board's identity (its address; its port is the command port).
    TSimAdBoard(const TSimBoardConfig &config, std::string storeFolder, TSimAdFaults faults);
    ~TSimAdBoard();
    TSimAdBoard(const TSimAdBoard &) = delete;
    TSimAdBoard &operator=(const TSimAdBoard &) = delete;

    // Listens on both ports (unless refused). False with a reason.
    bool Open(std::string *error);

    // Sets a fault and applies it at once (closing or reopening listeners and connections).
    bool SetFault(const std::string &name, const std::string &value, std::string *error);
    const TSimAdFaults &Faults() const { return m_faults; }
    const std::string &StoreFolder() const { return m_store; }

    // Appends the descriptors this board waits on; OnPoll() takes the results in that order.
    void AddPollFds(std::vector<pollfd> *fds);
    // Handles what poll() reported for the descriptors of the last AddPollFds(); stdout lines
    // go to *lines. True when the state changed.
    bool OnPoll(const pollfd *fds, std::vector<std::string> *lines);
    // Milliseconds until the next timer of the board (-1 for none), and its handling.
    int NextTimeoutMs(TClock::time_point now) const;
    bool OnTimer(TClock::time_point now, std::vector<std::string> *lines);

    QJsonObject ToJson() const;

private:
    static constexpr int MaxKept = 200; // uploads and pictures kept in the state
    enum class TKind { Command, File };
    struct TUpload
    {
        int serial = 0;
        uint8_t sequence = 0, type = 0;
        std::string name; // UTF-8
        std::string refused;
        uint64_t size = 0, received = 0;
        std::string md5Header;
        std::unique_ptr<QCryptographicHash> hash;
        int fd = -1;      // the part file while it arrives
        std::string part; // its path
    };
    struct TPicture
    {
        uint8_t sequence = 0, type = 0;
        uint64_t size = 0, received = 0;
        std::unique_ptr<QCryptographicHash> hash;
        int fd = -1;
        std::string path;
    };
    struct TConnection
    {
        int fd = -1;
        TKind kind = TKind::Command;
        std::string peer;
        std::vector<uint8_t> buffer; // command bytes not yet a whole frame; an upload header
        std::optional<TUpload> upload;
        std::optional<TPicture> picture;
        bool closed = false;
        uint64_t fileBytes = 0; // bytes read on a file connection
        int64_t floodLeft = 0;  // bytes still to send on it (floodfile)
    };

    bool Listen(TKind kind, std::string *error);
    void CloseListener(TKind kind);
    void Plug(TKind kind);
    void Unplug();
    void Accept(TKind kind, std::vector<std::string> *lines);
    bool Read(TConnection &c, std::vector<std::string> *lines);
    bool FeedCommand(TConnection &c, const uint8_t *data, size_t count,
                     std::vector<std::string> *lines);
    bool ConsumeCommand(TConnection &c, std::vector<std::string> *lines);
    bool ConsumePicture(TConnection &c, const uint8_t *data, size_t count, size_t *used,
                        std::vector<std::string> *lines);
    bool ConsumeFile(TConnection &c, const uint8_t *data, size_t count,
                     std::vector<std::string> *lines);
    void StartUpload(TConnection &c, std::vector<std::string> *lines);
    void EndUpload(TConnection &c, bool complete, std::vector<std::string> *lines);
    void EndPicture(TConnection &c, bool tailOk, std::vector<std::string> *lines);
    bool HandleFrame(TConnection &c, const uint8_t *frame, size_t size,
                     std::vector<std::string> *lines);
    void SendFrame(TConnection &c, uint8_t control, uint8_t command,
                   const std::vector<uint8_t> &payload);
    void Close(TConnection &c, const std::string &why, std::vector<std::string> *lines);
    // The file-connection faults (TSimAdBoardFaults.cpp).
    bool FileReadable(const TConnection &c) const;
    size_t FileReadLimit(const TConnection &c, size_t want) const;
    bool AfterFileRead(TConnection &c, std::vector<std::string> *lines);
    void Flood(TConnection &c);
    void Event(QJsonObject event);
    std::string Prefix(const TConnection &c) const;
    std::vector<uint8_t> DeviceInformation() const;

    TSimBoardConfig m_config;
    std::string m_store;
    TSimAdFaults m_faults;
    int m_listen[2] = {-1, -1};
    std::vector<int> m_plugs;              // own connections that fill a listener's queue
    std::vector<std::string> m_plugPeers;  // their addresses, to be dropped when accepted
    std::optional<TClock::time_point> m_lateUntil;
    std::vector<std::unique_ptr<TConnection>> m_connections;
    std::vector<TConnection *> m_polled;         // connection per descriptor after the listeners
    uint8_t m_sequence = 0;
    int m_nextSerial = 1;
    int m_pictureCount = 0;
    TClock::time_point m_started = TClock::now();

    // Display state the frames set.
    QJsonObject m_display;
    QJsonArray m_events; // the last MaxEvents events, oldest first
    QJsonArray m_uploads, m_pictures;
    struct TCounters
    {
        int frames = 0, heartbeats = 0, crcErrors = 0, noiseBytes = 0, pictures = 0, uploads = 0,
            uploadsMatched = 0, connections = 0, replies = 0;
    } m_count;
};
