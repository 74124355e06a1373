/*
 * Holds the state shared by download commands and drives their repeating reply timer. StartTimer
 * arms it and marks the state "BEGIN"; if the interval passes before StopTimer, OnTimeout ends the
 * wait and calls the derived class's OnFailure. Calls from other threads are queued to the owning
 * thread, because a QTimer may only be started and stopped there.
 */
#include "infra/TSendCmdAbstract.h"

#include "infra/WriteLog.h"

#include <QThread>

TSendCmdAbstract::TSendCmdAbstract(QObject *parent) : QObject(parent), m_timer(this)
{
    m_timer.setInterval(3000);
    m_timer.setSingleShot(false);
    // A coarse timer may fire 5 % early; the transport gives a frame up 200 ms before the reply
    // wait ends, and a resend queued before that would be dropped with it.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &TSendCmdAbstract::OnTimeout);
}

TSendCmdAbstract::~TSendCmdAbstract() = default;

void TSendCmdAbstract::StartTimer()
{
    std::lock_guard lock(m_lock);
    m_stateText = QStringLiteral("NO");
    // Captured by value, so an arm that runs later from the event loop still uses the time-out
    // read by this call.
    const int interval = m_timeOut;
    auto arm = [this, interval]() {
        m_timer.stop();
        m_timer.setInterval(interval);
        m_timer.start();
    };
    if (QThread::currentThread() == thread())
        arm();
    else
        QMetaObject::invokeMethod(this, arm, Qt::QueuedConnection);
    m_stateText = QStringLiteral("BEGIN");
}

void TSendCmdAbstract::StopTimer()
{
    if (QThread::currentThread() == thread())
        m_timer.stop();
    else
        QMetaObject::invokeMethod(
            this, [this]() { m_timer.stop(); }, Qt::QueuedConnection);
}

void TSendCmdAbstract::OnTimeout()
{
    std::lock_guard lock(m_lock);
    if (m_stateText == QStringLiteral("NO"))
        return;
    emit BusyChanged(false);
    // The timer repeats, so it must be stopped or the failure would be reported again. Doing so
    // before OnFailure leaves alone a timer that OnFailure starts.
    m_timer.stop();
    WriteLog(QStringLiteral("Time out"));
    OnFailure(QString());
}

void TSendCmdAbstract::SetPlateLines(const TPlateLines &lines)
{
    std::lock_guard lock(m_lock);
    m_plateLines = lines;
}

void TSendCmdAbstract::SetTimeOut(int ms)
{
    m_timeOut = ms;
}

void TSendCmdAbstract::SetStateCode(int code)
{
    m_stateCode = code;
}

void TSendCmdAbstract::SetTransport(TCardTransport *transport)
{
    std::lock_guard lock(m_lock);
    m_transport = transport;
}
