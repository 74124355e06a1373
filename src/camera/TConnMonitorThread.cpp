/*
 * Runs a supplied refresh function at a fixed interval on its own thread and logs exceptions
 * derived from std::exception.
 */
#include "camera/TConnMonitorThread.h"

#include "infra/WriteLog.h"

#include <exception>

TConnMonitorThread::TConnMonitorThread(QString family, std::function<void()> refresh)
    : m_family(std::move(family)), m_refresh(std::move(refresh))
{
}

TConnMonitorThread::~TConnMonitorThread()
{
    // Stopping here matters because DoWork uses m_family and m_refresh, which are already
    // destroyed when the base destructor runs.
    Stop();
}

void TConnMonitorThread::BeforeRun()
{
    SetInterval(CycleMs);
}

void TConnMonitorThread::DoWork()
{
    try {
        m_refresh();
    } catch (const std::exception &e) {
        WriteLog(QStringLiteral(" TConnMonitorThread.DoWork ") + m_family + QStringLiteral(" exception: ") +
                 QString::fromUtf8(e.what()));
    }
}
