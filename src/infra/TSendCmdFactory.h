#pragma once

#include "infra/TSendCmdAbstract.h"

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <memory>
#include <mutex>

class TCardTransport;

// Queues card download tasks (keyword + "--" + parameter) and makes one command per task.
// The only kind of task is the ID card download, keyword "idcard".
//
// A task is refused (Prepare gives false) while the current command still runs. A new task
// always gets a fresh command, so the same import may be downloaded again at once.
// A 1000 ms timer, running from construction on the owning thread's event loop, tidies the
// task queue once the command is idle.
// Threading: lives on the thread that owns the card download worker; `lock` (the worker's) is
// held whenever the current command is made, replaced or used.
class TSendCmdFactory final : public QObject
{
    Q_OBJECT

public:
    explicit TSendCmdFactory(std::recursive_mutex &lock, QObject *parent = nullptr);
    ~TSendCmdFactory() override;

    // Makes the command of a task with its plate lines and the board's address. False, and
    // nothing changes, while the current command runs, or for a keyword other than "idcard"
    // (that one also releases the current command).
    bool Prepare(const QString &keyword, const QString &parameter, const TPlateLines &plateLines,
                 const QString &address);
    // Frees the current command (and its data source).
    void ReleaseCommands();
    void OnTick();

    void SetTransport(TCardTransport *transport) { m_transport = transport; }
    TSendCmdAbstract *CurrentCommand() const { return m_command.get(); }
    QString CurrentKeyword() const { return m_keyword; }
    QStringList Tasks() const { return m_tasks; }

    // The process-wide card mode, read by every new command ("1": display board).
    static void SetCardMode(const QString &mode);
    static QString CardMode();

signals:
    // A new command was made; the worker connects its signals.
    void CommandMade(TSendCmdAbstract *command);

private:
    std::recursive_mutex &m_lock;
    QStringList m_tasks;
    QTimer m_timer;
    std::unique_ptr<TSendCmdAbstract> m_command;
    QString m_keyword;
    TCardTransport *m_transport = nullptr;
};
