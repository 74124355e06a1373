/*
 * Runs card downloads and takes in the boards' replies. SetTask has the factory make a command,
 * whose signals Wire passes on as this object's own, and SetDirect starts it. AddBusiResponse
 * handles a reply at once in direct mode; otherwise it queues the reply for DoWork, which takes
 * one per run. Either way HandleReply stops the command's reply timer. One lock guards the command
 * and another the queue, and no method here holds both.
 */
#include "infra/TSendComplexCmd.h"

#include "infra/WriteLog.h"

#include <exception>

TSendComplexCmd::TSendComplexCmd(const QString &, const QString &, TStatusCallback status,
                                 QObject *parent)
    : QObject(parent), m_factory(std::make_unique<TSendCmdFactory>(m_commandLock)),
      m_status(std::move(status))
{
    // Connected before a task can be set, so each command the factory makes is wired before
    // Prepare returns.
    connect(m_factory.get(), &TSendCmdFactory::CommandMade, this, &TSendComplexCmd::Wire);
}

TSendComplexCmd::~TSendComplexCmd()
{
    // Called in this destructor because the queue, the locks and the factory that DoWork uses are
    // gone once it has finished.
    Stop();
}

void TSendComplexCmd::BeforeRun()
{
    SetInterval(40);
    // An idle worker sleeps until a reply is queued.
    SetPauseUntilWoken(true);
}

void TSendComplexCmd::AfterRun()
{
    // Set before the queue is cleared, so replies arriving later are turned away by
    // AddBusiResponse.
    m_stop = true;
    std::lock_guard lock(m_queueLock);
    m_replies.clear();
}

void TSendComplexCmd::Wire(TSendCmdAbstract *command)
{
    connect(command, &TSendCmdAbstract::SummaryReady, this, &TSendComplexCmd::SummaryReady);
    connect(command, &TSendCmdAbstract::Notice, this, &TSendComplexCmd::Notice);
    connect(command, &TSendCmdAbstract::BusyChanged, this, &TSendComplexCmd::BusyChanged);
    connect(command, &TSendCmdAbstract::Progress, this, &TSendComplexCmd::Progress);
}

void TSendComplexCmd::SetTransport(TCardTransport *transport)
{
    std::lock_guard lock(m_commandLock);
    m_transport = transport;
    m_factory->SetTransport(transport);
    // The factory gives its transport only to commands it makes from now on, so the current one
    // has to be told separately.
    if (TSendCmdAbstract *command = m_factory->CurrentCommand())
        command->SetTransport(transport);
}

bool TSendComplexCmd::SetTask(const QString &keyword, const QString &parameter,
                              const TPlateLines &plateLines, const QString &address)
{
    std::lock_guard lock(m_commandLock);
    // Prepare would refuse as well, but only by returning false; checking here lets the operator
    // and the log learn the reason.
    if (m_factory->CurrentCommand() && !m_factory->CurrentCommand()->IsIdle()) {
        WriteLog(QStringLiteral("TSendComplexCmd.SetTask refused: a download is running"));
        emit Notice(tr("正在下载ID卡,请等本次下载结束后再试."));
        return false;
    }
    if (!m_factory->Prepare(keyword, parameter, plateLines, address))
        return false;
    if (TSendCmdAbstract *command = m_factory->CurrentCommand())
        command->SetTransport(m_transport);
    return true;
}

void TSendComplexCmd::SetDirect(bool direct)
{
    std::lock_guard lock(m_commandLock);
    m_direct = direct;
    // Besides setting the mode this starts the prepared command, so call it after SetTask. With no
    // command, or one that is running, only the mode changes.
    TSendCmdAbstract *command = m_factory->CurrentCommand();
    if (command && command->IsIdle())
        command->BeginDownload();
}

bool TSendComplexCmd::IsDownloading()
{
    std::lock_guard lock(m_commandLock);
    TSendCmdAbstract *command = m_factory->CurrentCommand();
    return command && !command->IsIdle();
}

void TSendComplexCmd::AddBusiResponse(const TCardReply &reply)
{
    if (m_stop)
        return;
    try {
        if (m_direct) {
            HandleReply(reply);
            return;
        }
        {
            std::lock_guard lock(m_queueLock);
            m_replies.push_back(reply);
        }
        // The reply is queued before the wake-up, so the run it causes finds it.
        Wake();
    } catch (const std::exception &e) {
        WriteLog(QStringLiteral("TSendComplexCmd.AddBusiResponse exception: ") +
                 QString::fromUtf8(e.what()));
    }
}

void TSendComplexCmd::ReportStatus(const QString &text)
{
    if (m_status)
        m_status(text);
    emit StatusReported(text);
}

void TSendComplexCmd::DoWork()
{
    TCardReply reply;
    bool more = false;
    {
        // The lock is held only to take the reply out, so others can be queued while HandleReply
        // waits for the command lock.
        std::lock_guard lock(m_queueLock);
        if (m_replies.empty())
            return;
        reply = std::move(m_replies.front());
        m_replies.pop_front();
        more = !m_replies.empty();
    }
    HandleReply(reply);
    // Each run handles one reply and the worker then pauses until woken. With two queued, the
    // first run must ask for another, or the second reply would wait until a further one arrived.
    if (more)
        Wake();
}

void TSendComplexCmd::HandleReply(const TCardReply &)
{
    std::lock_guard lock(m_commandLock);
    // The command may have been released while the reply was queued, so there may be none left to
    // tell.
    if (TSendCmdAbstract *command = m_factory->CurrentCommand())
        command->StopTimer();
}
