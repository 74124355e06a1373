#pragma once

#include "infra/TCardReply.h"
#include "infra/TSendCmdFactory.h"
#include "infra/TThreadBase.h"

#include <QObject>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class TCardTransport;

// The card download worker: takes a task (SetTask), starts it (SetDirect), and feeds the
// boards' replies (AddBusiResponse) to the running command. The factory it owns makes the
// commands. The white list download owns one worker from its creation to its end.
//
// Replies: in direct mode (SetDirect(true), which starts the download) a reply is handled at
// once on the caller's thread; before that, replies are queued and handled by the worker
// thread. A second start while a download runs is refused: SetTask returns false and Notice
// says so. Status texts go to the status callback and to StatusReported; the summary
// (message 0x0507), notices, the busy state and the progress come as signals of the worker.
//
// Threading: make, use and destroy it on one thread with a Qt event loop (the window's); only
// AddBusiResponse may also be called from other threads. Signals are queued to receivers on
// other threads. Errors: logged, never thrown.
class TSendComplexCmd : public QObject, public TThreadBase
{
    Q_OBJECT

public:
    using TStatusCallback = std::function<void(const QString &)>;

    // keyword and parameter are not kept (the task brings its own). The most-derived class
    // starts the thread (Start) and stops it (Stop) in its destructor.
    TSendComplexCmd(const QString &keyword, const QString &parameter, TStatusCallback status = {},
                    QObject *parent = nullptr);
    ~TSendComplexCmd() override;

    void SetTransport(TCardTransport *transport);
    // Prepares the task's command. False while a download runs (the running one goes on).
    bool SetTask(const QString &keyword, const QString &parameter, const TPlateLines &plateLines,
                 const QString &address);
    // Sets the direct flag and starts the prepared command (not one that already runs).
    void SetDirect(bool direct);
    void AddBusiResponse(const TCardReply &reply);
    void ReportStatus(const QString &text);

    bool IsDownloading();

signals:
    void SummaryReady(const QString &summary, int downloaded, int total);
    void Notice(const QString &text);
    void BusyChanged(bool busy);
    void Progress(int sent, int acknowledged, int total);
    void StatusReported(const QString &text);

protected:
    void BeforeRun() override;
    void DoWork() override;
    void AfterRun() override;
    virtual void HandleReply(const TCardReply &reply);

    std::recursive_mutex m_commandLock; // the current command: made, replaced, used
    std::unique_ptr<TSendCmdFactory> m_factory;

private:
    void Wire(TSendCmdAbstract *command);

    std::atomic<bool> m_stop{false};
    std::mutex m_queueLock;
    std::deque<TCardReply> m_replies;
    TCardTransport *m_transport = nullptr;
    TStatusCallback m_status;
    std::atomic<bool> m_direct{false};
};
