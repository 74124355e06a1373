#pragma once

#include "sim/TSimBoard.h"
#include "sdk/camwire/TCamMessage.h"

#include <QJsonObject>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

// What a simulated plate camera is (--kqcam / --qorcam). See docs/parksim.md for the keys.
struct TSimCameraConfig final
{
    std::string family = "kq"; // "kq" (004相机) or "qor" (005相机)
    std::string address;       // dotted IPv4 the camera listens on
    uint16_t port = 80;        // TCP port (qor: 8117)
    std::string iface;         // qor: interface of the raw Ethernet search
    std::string user = "admin";
    std::string password = "vetra";
    std::string userPassword = "860294713"; // key of enciphered plates
    bool encipher = false;
    int plateEveryMs = 0;             // plates on a schedule; 0 = only on demand
    std::string plate = "京A12345";    // UTF-8
    int colour = 1;                   // kq colour number (qor: name from it)
    int fps = 25;                     // video frames per second
    int model = 7;
    uint32_t idHigh = 0x00C0FFEE;
    uint32_t idLow = 0; // the address when 0
    std::string firmware = "20190510120000";
    std::string mac; // 12 hex digits; from the address when empty

    // Parses "ADDR[:PORT][,key=value...]" (kq) or "IFACE,ADDR[,key=value...]" (qor).
    static bool Parse(const std::string &family, const std::string &text, TSimCameraConfig *out,
                      std::string *error);
};

// One simulated plate camera: a TCP server speaking the camera protocol
// (docs/camera-protocol.md), the search (UDP group for kq, raw Ethernet for qor), plates on a
// schedule and on demand, a JPEG video stream, stored records, a white list, settings, and a
// display board on its RS-485 port that answers as a board on UDP would.
//
// The camera runs on a thread of its own. Control(), ToJson() and TakeLines() may be called
// from another thread; one lock guards the camera's state. notify() is called (from the
// camera's thread, without the lock) after a change or a new line.
class TSimCamera final
{
public:
    TSimCamera(TSimCameraConfig config, std::function<void()> notify);
    ~TSimCamera();
    TSimCamera(const TSimCamera &) = delete;
    TSimCamera &operator=(const TSimCamera &) = delete;

    bool Open(std::string *error); // sockets, then the thread
    void Stop();

    const TSimCameraConfig &Config() const { return m_config; }
    // A control command without the leading verb's address: words[0] is the verb
    // ("plate", "fault", "input", "talk"). Returns "ok ..." or "error: ...".
    std::string Control(const std::vector<std::string> &words);
    QJsonObject ToJson();
    std::vector<std::string> TakeLines();

private:
    struct TClient
    {
        int fd = -1;
        std::string peer;
        std::vector<uint8_t> buffer;
        std::string challenge;
        bool loggedIn = false;
        bool plates = false;
        bool video = false;
        bool talk = false;
        std::set<int64_t> serialPorts;
    };
    struct TRecord
    {
        int id = 0;
        std::string plate; // as sent (GBK or enciphered field)
        std::string clearPlate;
        int colour = 0;
        int kind = 0;
        int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
        std::string timeText; // "yyyy-MM-dd hh:mm:ss"
        bool pictureGone = false;
    };

    void Run();
    void Accept();
    void ReadClient(TClient &client);
    void Handle(TClient &client, const TCamMessage &request);
    bool HandleKq(TClient &client, const TCamMessage &request, TCamMessage *answer);
    bool HandleQor(TClient &client, const TCamMessage &request, TCamMessage *answer);
    bool HandleCommon(TClient &client, const TCamMessage &request, TCamMessage *answer);
    bool OpenSearch(std::string *error); // kq: the UDP search group
    bool OpenRaw(std::string *error);    // qor: the raw Ethernet search
    void HandleSearch();
    void HandleRaw();
    void SerialIn(int64_t port, const std::string &bytes);
    void SendPlate(const std::string &gbk, int colour, int kind);
    void SendVideo();
    void Send(TClient &client, const TCamMessage &message);
    void Drop(TClient &client);
    void Line(const std::string &text);
    void Changed();
    bool Failing(const std::string &name);
    TCamMessage Hello(TClient &client);

    TSimCameraConfig m_config;
    std::function<void()> m_notify;
    std::mutex m_lock;
    std::thread m_thread;
    int m_listenFd = -1;
    int m_searchFd = -1; // kq: UDP group socket
    int m_rawFd = -1;    // qor: packet socket
    int m_wakeFd = -1;
    std::atomic<bool> m_running{false};
    bool m_notifyPending = false;

    std::vector<std::unique_ptr<TClient>> m_clients;
    std::unique_ptr<TSimBoard> m_board;
    std::vector<std::string> m_lines;
    int m_nextFrame = 0;
    int64_t m_nextPlateAt = 0; // ms, steady clock
    int64_t m_nextFrameAt = 0;

    // State.
    std::map<std::string, std::string> m_settings;
    std::vector<std::string> m_whiteList; // 416-byte vehicle records (kq)
    struct TQorItem
    {
        std::string plate, startDate, endDate, startTime, endTime;
    };
    std::vector<TQorItem> m_qorList;
    std::vector<TRecord> m_records;
    int m_nextRecordId = 1;
    int m_plates = 0;
    int m_logins = 0, m_loginFailures = 0;
    int m_serialFrames = 0;
    int m_outputPulses = 0;
    int m_inputs[3] = {1, 1, 1};
    bool m_talking = false;
    std::string m_lastVoice;
    std::string m_netParam;
    std::string m_lastSerial; // hex of the last bytes written to the port
    std::string m_clock;
    int m_rawSearches = 0, m_searches = 0;
    int m_videoFrames = 0; // frames sent to clients (not a change of state: written with the next one)

    // Faults.
    bool m_down = false;            // connections refused and dropped
    bool m_refusePlates = false;    // plate subscriptions refused
    std::set<std::string> m_failing; // operations (or setting names) that fail
    std::map<std::string, int> m_failNth; // ... that fail at their N-th call from now
};
