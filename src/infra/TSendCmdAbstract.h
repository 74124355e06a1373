#pragma once

#include "infra/TCommSendCmdDAOAbstract.h"

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <atomic>
#include <memory>
#include <mutex>

class TCardTransport;

// Base of the card download commands: one command runs the download conversation of one task
// with the boards of its channels: a frame out, the board's reply (or the reply timer) in, the
// next frame out, until every channel is done; then a summary.
//
// The reply timer runs on the thread that owns the command (a Qt event loop); it is armed after
// every send and stopped by every reply. Replies may be handed in from the card download worker
// thread: the command's lock serialises them with the timer, and timer starts from another
// thread are passed to the owning thread. Signals are delivered queued to receivers on other
// threads.
// Errors: a board that does not answer is a failure of the exchange (OnFailure); the summary
// counts what was downloaded.
class TSendCmdAbstract : public QObject
{
    Q_OBJECT

public:
    static constexpr int kIdle = 10;
    static constexpr int kRunning = 0;

    explicit TSendCmdAbstract(QObject *parent = nullptr);
    ~TSendCmdAbstract() override;

    virtual void BeginDownload() = 0;
    virtual void OnReply(const QString &text) = 0;
    virtual void Finish() = 0;
    virtual void OnFailure(const QString &text) = 0;
    // The command keeps the data source; its channels come from the source's GetBusinessItems.
    virtual void AttachSource(std::unique_ptr<TCommSendCmdDAOAbstract> source) = 0;

    void StartTimer();
    void StopTimer();

    void SetPlateLines(const TPlateLines &lines);
    void SetTimeOut(int ms);
    void SetStateCode(int code);
    void SetTransport(TCardTransport *transport);
    int StateCode() const { return m_stateCode.load(); }
    bool IsIdle() const { return m_stateCode.load() == kIdle; }
    int TimeOut() const { return m_timeOut; }

signals:
    // The closing summary of a download (the system's message 0x0507), with the cards
    // downloaded and the cards that were to be downloaded.
    void SummaryReady(const QString &summary, int downloaded, int total);
    // A short message for the operator ("没有符合条件的ID卡").
    void Notice(const QString &text);
    // The download started (true: hourglass cursor) or ended (false: normal cursor).
    void BusyChanged(bool busy);
    // Cards sent in data packets and cards the boards took, out of all cards of the task.
    void Progress(int sent, int acknowledged, int total);

protected:
    // The reply timer's event: nothing while the state text is "NO"; otherwise normal cursor,
    // timer off, log "Time out", OnFailure with no text.
    void OnTimeout();

    std::recursive_mutex m_lock;
    QString m_stateText;
    std::atomic<int> m_stateCode{kIdle};
    TPlateLines m_plateLines;
    TChannelList m_channels;
    QTimer m_timer;
    TCardTransport *m_transport = nullptr;
    int m_timeOut = 3000;
};
