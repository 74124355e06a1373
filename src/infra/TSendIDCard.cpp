/*
 * Turns a board's reply into the next step of the running card download. The constructor starts
 * the worker thread and the destructor stops it. HandleReply drops a reply that doesn't fit the
 * waiting packet while a download is active, lets the base class take the rest, and then
 * translates step and status into a status text and a call of OnReply or OnFailure on the command.
 */
#include "infra/TSendIDCard.h"

#include "infra/TIDCardSendCmd.h"
#include "infra/WriteLog.h"

TSendIDCard::TSendIDCard(const QString &keyword, const QString &parameter, TStatusCallback status,
                         QObject *parent)
    : TSendComplexCmd(keyword, parameter, std::move(status), parent)
{
    // Started here and not in the base class: by now the virtual calls made by the loop reach this
    // class's overrides.
    Start();
}

TSendIDCard::~TSendIDCard()
{
    // Ends the loop while the object is still whole; the base destructor would be too late, since
    // the loop calls virtual methods.
    Stop();
}

void TSendIDCard::HandleReply(const TCardReply &reply)
{
    // Held to the end, so the command can't be replaced between the checks and the final OnReply
    // or OnFailure. The mutex is recursive, so calls made from here may take it again on this
    // thread.
    std::lock_guard lock(m_commandLock);
    // Gives null when there is no command or one of another kind; the checks below are then
    // skipped, but the base class still gets the reply.
    auto *command = qobject_cast<TIDCardSendCmd *>(m_factory->CurrentCommand());
    if (command && !command->IsIdle()) {
        const QString address = command->CurrentAddress();
        if (!address.isEmpty() && reply.peerAddress != address) {
            WriteLog(QStringLiteral("通讯数据异常,不处理该数据包, Data:") + reply.peerAddress +
                     QStringLiteral(" -- IndexIP: ") + command->CurrentKey());
            return;
        }
        // An answer to another packet than the one waiting (late, or a repeated datagram).
        if (!address.isEmpty() && !command->ExpectsStep(reply.payload.mid(0, 2))) {
            WriteLog(QStringLiteral("通讯数据异常,不处理该数据包, Data:") + reply.payload +
                     QStringLiteral(" -- IndexIP: ") + command->CurrentKey());
            return;
        }
        // The answer taken already, delivered again: it is not the answer to the packet sent
        // since, which must still get its own (or be sent again).
        if (!address.isEmpty() && !command->TakeReply(reply.sequence, reply.payload.mid(0, 2))) {
            WriteLog(QStringLiteral("通讯数据异常,不处理该数据包, Data:") + reply.payload +
                     QStringLiteral(" -- IndexIP: ") + command->CurrentKey());
            return;
        }
    }
    // Comes before the test of the code, so replies with other command codes reach the base class
    // too.
    TSendComplexCmd::HandleReply(reply);
    const QString code = reply.command.toUpper();
    if (code != QStringLiteral("07") && code != QStringLiteral("D8"))
        return;
    if (!command)
        return;

    // Two characters each: payload "0200" gives step "02" and status "00", a successful
    // completion. A payload too short for a step gives an empty string, which matches no branch.
    const QString step = reply.payload.mid(0, 2);
    const QString status = reply.payload.mid(2, 2);
    const QString controller = QStringLiteral("Controller :") + reply.peerAddress;
    if (step == QStringLiteral("00")) {
        if (status == QStringLiteral("00")) {
            ReportStatus(tr("%1 ID卡准备接收Ok ").arg(controller));
            command->OnReply(reply.peerAddress);
        } else {
            ReportStatus(tr("%1 ID卡准备接收失败 ").arg(controller));
            command->OnFailure(reply.peerAddress);
        }
    } else if (step == QStringLiteral("01") || step == QStringLiteral("04")) {
        ReportStatus(tr("%1 ID卡下载Ok").arg(controller));
        command->OnReply(reply.payload);
    } else if (step == QStringLiteral("02")) {
        if (status == QStringLiteral("00")) {
            ReportStatus(tr("%1 ID卡接收完成成功").arg(controller));
            command->OnReply(reply.payload);
        } else {
            ReportStatus(tr("%1 ID卡接收完成失败").arg(controller));
            command->OnFailure(reply.payload);
        }
    } else if (step == QStringLiteral("03")) {
        // Status "00" means failure here, the reverse of steps 00 and 02: "0300" ends in
        // OnFailure, "0301" in OnReply.
        if (status == QStringLiteral("00")) {
            ReportStatus(tr("%1 ID卡删除失败").arg(controller));
            command->OnFailure(reply.payload);
        } else {
            ReportStatus(tr("%1 ID卡删除成功").arg(controller));
            command->OnReply(reply.payload);
        }
    }
}
