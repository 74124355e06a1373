#pragma once

#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The raw Ethernet part of the device search, for cameras that answer no UDP search: every
// Ethernet adapter that is up and not loopback gets its own capture (libpcap: snapshot 65535,
// promiscuous, 1 ms read timeout, filter "ether proto 0xfff1") and sends its own broadcast
// search frame (ethertype FFF0) from its own MAC address. A camera answers with ethertype FFF1
// and its IPv4 address in the first four payload bytes.
//
// One capture thread waits on all captures (poll) and hands each usable reply to the GUI
// thread by the queued signal CameraFound. Replies shorter than 18 bytes, with another
// ethertype, or sent from one of this machine's own MAC addresses are ignored; replies that
// name no device address (not unicast IPv4: 0.0.0.0, loopback, multicast, 240/4, the
// broadcast) are dropped with the log line "TRawSearch: not a device address, answer
// dropped: " + address + " from " + MAC.
//
// Log lines: "Packet is successfully sent: " / "Fail to send packet: " + the frame text per
// adapter; "SendPacket Error:" + the capture's error text for an adapter that cannot be
// opened. Without the right to capture, CaptureDenied carries the error once per Start.
//
// Least privilege: capturing needs CAP_NET_RAW, which only the small helper program
// kq_rawsearchd (beside the program; QtCore and libpcap, no widgets, no camera libraries) is
// given at install. When the helper is there, Start runs it over a pipe instead of capturing
// in this process: the helper does the captures and sends the frames, and reports one line per
// event on its standard output ("log TEXT", "denied ERROR", "sent N", "found IP MAC"); it ends
// when its standard input closes (Close) or this process ends. Lines are read with bounded
// length and count; nothing but "found" lines with a dotted address and a MAC text becomes a
// camera. Without the helper (or with KQ_RAWSEARCH_HELPER=in-process) the capture runs here,
// as the helper itself does, and also when the helper cannot be started (a file capability
// beyond this process's bounding set makes exec fail). KQ_RAWSEARCH_HELPER=PATH names another
// helper program.
//
// Start and Close belong to the thread that made the object (the GUI thread); Close waits for
// the capture thread and closes every capture, so nothing arrives after it returns.
class TRawSearch final : public QObject
{
    Q_OBJECT

public:
    using TMac = std::array<std::uint8_t, 6>;
    struct TAdapter
    {
        std::string name;
        TMac mac{};
    };
    struct TReply
    {
        QString ipAddress; // dotted decimal
        QString macText;   // 6 + "-" + 6 upper-case hex digits
    };

    explicit TRawSearch(QObject *parent = nullptr);
    ~TRawSearch() override;

    // The adapters a search goes out on: Ethernet, up, not loopback, with a MAC address.
    static std::vector<TAdapter> Adapters();
    // The MAC addresses of every adapter of this machine.
    static std::vector<TMac> OwnMacs();

    // Closes an earlier search, opens the captures and sends the search frames, on every
    // adapter or, when `only` names some, on those alone. Returns the number of adapters whose
    // frame was sent.
    int Start(const std::vector<std::string> &only = {});
    // Stops the capture thread and closes every capture.
    void Close();
    bool IsOpen() const;

    // Capture in this process even when the helper is there (the helper itself does).
    void SetInProcess(bool inProcess);
    // Where the log lines go (default: WriteLog); the helper sends them to its parent.
    void SetLogSink(std::function<void(const QString &)> sink);
    // The helper program Start would run: KQ_RAWSEARCH_HELPER, else kq_rawsearchd beside the
    // running program when it is executable; empty: capture in this process.
    static QString HelperPath();

    // "FFFFFFFFFFFF" + the adapter's MAC + "FFF0"
    static QString SearchFrameText(const TMac &mac);
    // A captured frame as the search reads it; nothing when it is to be ignored.
    static std::optional<TReply> ParseReply(std::span<const std::uint8_t> frame,
                                            const std::vector<TMac> &ownMacs);

signals:
    void CameraFound(const QString &ipAddress, const QString &macText);
    void CaptureDenied(const QString &error);

private:
    // The number of adapters the helper sent on, or -1 when it could not be started.
    int StartHelper(const QString &helper, const std::vector<std::string> &only);
    void CloseHelper();
    void Log(const QString &text);

    struct TState;
    std::unique_ptr<TState> m_state;
};
