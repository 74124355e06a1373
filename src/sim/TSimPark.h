#pragma once

#include "sim/TSimAdBoard.h"
#include "sim/TSimBoard.h"
#include "sim/TSimCamera.h"
#include "sim/TSimParkOptions.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The simulated car park: its boards, their UDP sockets (one per board on its own address,
// one on the search group), the control commands and the state file.
//
// Everything runs on the thread that calls Run(): a poll loop over the sockets, stdin, a stop
// descriptor and the timers of delayed replies. Stop() may be called from any thread (and is
// what SIGTERM leads to). Errors of the network (send failures, malformed datagrams) are
// logged and never end the loop.
//
// The boards' replies to what one round of the loop received (and to a control command) are
// kept until the round is done; then the state file is written once, if anything changed, and
// the replies are sent in order. So whoever got an answer finds the state on disk, and a
// search that reaches hundreds of boards at once writes the file once, not once per board.
class TSimPark final
{
public:
    using TLineSink = std::function<void(const std::string &)>;

    // sink receives every stdout line (frames received, control replies); default: stdout.
    explicit TSimPark(TSimParkOptions options, TLineSink sink = {});
    ~TSimPark();
    TSimPark(const TSimPark &) = delete;
    TSimPark &operator=(const TSimPark &) = delete;

    // Opens the sockets and writes the first state file. False with a reason.
    bool Open(std::string *error);
    // Runs until Stop(), until stopFd becomes readable (a signalfd) or a "quit" command.
    // Returns the exit status (0).
    int Run(int stopFd = -1);
    void Stop();

    // Runs one control command line; returns the reply line ("ok ..." or "error: ...").
    // Loop thread only (or before Run()).
    std::string Control(const std::string &line);

private:
    struct TEntry
    {
        std::unique_ptr<TSimBoard> board;
        int fd = -1;
        int ifindex = 0; // interface that carries the board's address
        std::unique_ptr<TSimAdBoard> ad; // the TCP side of an advertising board
    };
    struct TDelayed
    {
        size_t board = 0;
        std::vector<uint8_t> bytes;
        TSimPeer to;
    };

    void Emit(const std::string &line);
    void ReceiveBoard(size_t index);
    void ReceiveGroup();
    void ReadStdin();
    // Prints a board's lines at once; keeps its replies (and notes a change of state) for
    // FlushReplies.
    void Deliver(size_t index, TSimBoard::TOutcome &outcome);
    // Writes the state file when something changed, then sends the kept replies in order.
    void FlushReplies();
    std::string RunControl(const std::string &line);
    // Runs one step of an advertising board's TCP side, then prints and saves what it did.
    void RunAd(size_t index, const std::function<bool(std::vector<std::string> *)> &step);
    // Sends the datagrams of one board in order, in one system call when it can.
    void SendNow(size_t index, const std::vector<TSimBoard::TSend> &sends);
    void FlushDelayed();
    int NextTimeoutMs() const;
    void WriteState();
    std::string StoreFolder() const;
    bool FindBoards(const std::string &key, std::vector<size_t> *indexes, std::string *error);

    TSimParkOptions m_options;
    TLineSink m_sink;
    std::vector<TEntry> m_boards;
    int m_groupFd = -1;
    int m_wakeFd = -1;
    bool m_running = false;
    bool m_stdinOpen = false;
    std::string m_stdinBuffer;
    // A control line longer than this is answered with one error and dropped to its end.
    static constexpr size_t kMaxControlLine = 1 << 20;
    bool m_discardLine = false;
    std::vector<uint8_t> m_buffer; // a batch of datagrams
    std::multimap<TSimBoard::TClock::time_point, TDelayed> m_delayed;
    struct TReplies
    {
        size_t board = 0;
        std::vector<TSimBoard::TSend> sends;
    };
    std::vector<TReplies> m_replies; // kept by Deliver until FlushReplies
    bool m_stateChanged = false;
    // Plate cameras run on threads of their own; they signal changes and new lines here.
    std::vector<std::unique_ptr<TSimCamera>> m_cameras;
    int m_cameraFd = -1;
    void CameraNews();
    std::string CameraControl(const std::vector<std::string> &words);
};
