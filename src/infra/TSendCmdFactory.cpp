/*
 * Owns the command of the current card download task. Prepare refuses while that command is busy;
 * otherwise it builds a new one, supplies its plate lines, transport and data source, and
 * announces it through CommandMade. While the command is idle, OnTick first empties the task list
 * and on a later tick clears the keyword, after which ticks do nothing. The caller's lock must be
 * recursive, since Prepare calls ReleaseCommands while holding it.
 */
#include "infra/TSendCmdFactory.h"

#include "infra/TBusinessConsts.h"
#include "infra/TIDCardSendCmd.h"
#include "infra/TIDCardSendCmdDAO.h"

namespace {

std::mutex g_cardModeLock;
QString g_cardMode = QStringLiteral("1");

} // namespace

void TSendCmdFactory::SetCardMode(const QString &mode)
{
    std::lock_guard lock(g_cardModeLock);
    g_cardMode = mode;
}

QString TSendCmdFactory::CardMode()
{
    std::lock_guard lock(g_cardModeLock);
    return g_cardMode;
}

TSendCmdFactory::TSendCmdFactory(std::recursive_mutex &lock, QObject *parent)
    : QObject(parent), m_lock(lock), m_timer(this)
{
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &TSendCmdFactory::OnTick);
    m_timer.start();
}

TSendCmdFactory::~TSendCmdFactory()
{
    m_timer.stop();
    ReleaseCommands();
}

void TSendCmdFactory::ReleaseCommands()
{
    std::lock_guard lock(m_lock);
    m_command.reset();
}

bool TSendCmdFactory::Prepare(const QString &keyword, const QString &parameter,
                              const TPlateLines &plateLines, const QString &address)
{
    std::lock_guard lock(m_lock);
    if (m_command && !m_command->IsIdle())
        return false;
    if (keyword.toLower() != QLatin1String(TBusinessConsts::TaskIdCard)) {
        ReleaseCommands();
        return false;
    }
    ReleaseCommands();
    m_keyword = keyword;
    m_tasks = QStringList{keyword + QStringLiteral("--") + parameter};
    // The card mode is read once here, so a later SetCardMode affects only commands made after it.
    auto command = std::make_unique<TIDCardSendCmd>(CardMode());
    command->SetPlateLines(plateLines);
    command->SetTransport(m_transport);
    command->AttachSource(std::make_unique<TIDCardSendCmdDAO>(parameter, address));
    m_command = std::move(command);
    // Emitted once the command is supplied and stored, so a directly connected receiver can
    // already reach it through CurrentCommand.
    emit CommandMade(m_command.get());
    return true;
}

void TSendCmdFactory::OnTick()
{
    std::lock_guard lock(m_lock);
    if (m_keyword.toLower() != QLatin1String(TBusinessConsts::TaskIdCard) || !m_command ||
        !m_command->IsIdle())
        return;
    // Tasks are refused while one runs, so only the finished one can be queued here.
    if (m_tasks.isEmpty())
        m_keyword.clear();
    else
        m_tasks.removeFirst();
}
