/*
 * Connects the card download worker to a UDP service and receiver of its own. Download checks the
 * input, opens the sender and gives the worker its task; the worker then sends by calling back
 * through the transport methods here. Board replies take the opposite path, from the receiver
 * through OnFrame into the worker, whose signals are passed on as this object's own. The worker
 * must be idle before the senders are replaced.
 */
#include "tools/whitelist/TWhiteListDownload.h"

#include "infra/TBusinessConsts.h"
#include "infra/TSendCmdFactory.h"
#include "infra/TSendIDCard.h"
#include "infra/WriteLog.h"
#include "transport/TFrameReceiver.h"
#include "transport/TUDPService.h"
#include "transport/TUDPUtils.h"

#include <exception>

TWhiteListDownload::TWhiteListDownload(QObject *parent)
    : QObject(parent), m_receiver(std::make_unique<TFrameReceiver>()),
      m_service(std::make_unique<TUDPService>(m_receiver.get())),
      m_worker(std::make_unique<TSendIDCard>(QLatin1String(TBusinessConsts::TaskIdCard), QString()))
{
    connect(m_receiver.get(), &TFrameReceiver::FrameReceived, this, &TWhiteListDownload::OnFrame);
    connect(m_worker.get(), &TSendComplexCmd::SummaryReady, this,
            &TWhiteListDownload::SummaryReady);
    connect(m_worker.get(), &TSendComplexCmd::Notice, this, &TWhiteListDownload::Message);
    connect(m_worker.get(), &TSendComplexCmd::BusyChanged, this, &TWhiteListDownload::BusyChanged);
    connect(m_worker.get(), &TSendComplexCmd::Progress, this, &TWhiteListDownload::Progress);
    connect(m_worker.get(), &TSendComplexCmd::StatusReported, this,
            &TWhiteListDownload::StatusReported);
}

TWhiteListDownload::~TWhiteListDownload()
{
    // The worker goes first: it must not send through a service that is gone.
    m_worker.reset();
    // The service was built with a raw pointer to the receiver, so it is destroyed here while the
    // receiver still exists.
    m_service.reset();
}

bool TWhiteListDownload::IsDownloading() const
{
    return m_worker->IsDownloading();
}

bool TWhiteListDownload::Download(const TPlateLines &downloadLines, const QString &boardAddress,
                                  std::optional<int> listRows)
{
    TSendCmdFactory::SetCardMode(QStringLiteral("1"));
    // A given row count decides alone: 3 rows with no lines go on, 0 rows stop here. Without a
    // count, empty lines stop here.
    if (listRows ? *listRows == 0 : downloadLines.isEmpty()) {
        emit Message(tr("请导入车牌信息."));
        return false;
    }
    if (m_worker->IsDownloading()) {
        // Keep the running download's sender: only the worker says no.
        return m_worker->SetTask(QLatin1String(TBusinessConsts::TaskIdCard),
                                 QLatin1String(TBusinessConsts::TaskAll), downloadLines,
                                 boardAddress);
    }
    // Reached only while the worker is idle; closing the senders during a download would cut off
    // its conversation.
    m_service->CloseAll();
    if (!m_service->OpenSender(boardAddress, -1, TSocketType::Unicast)) {
        emit Message(tr("下载白名单车牌失败"));
        return false;
    }
    // Must precede SetTask, after which the worker may already need Send, FlagsFor and
    // ExchangeWait of this object.
    m_worker->SetTransport(this);
    if (!m_worker->SetTask(QLatin1String(TBusinessConsts::TaskIdCard),
                           QLatin1String(TBusinessConsts::TaskAll), downloadLines, boardAddress))
        return false;
    m_worker->SetDirect(true);
    // Nothing runs when no line held a card the board takes ("没有符合条件的ID卡").
    return m_worker->IsDownloading();
}

bool TWhiteListDownload::Send(const QString &body, const QString &address, const QString &)
{
    // The mode the worker passes is ignored: each body goes out in Body mode, with this object's
    // receiver named for the replies.
    return m_service->Send(body, address, TSendMode::Body, m_receiver.get());
}

QString TWhiteListDownload::FlagsFor(const QString &kind, int type) const
{
    return TUDPUtils::FlagsFor(kind, type);
}

int TWhiteListDownload::ExchangeWait(const QString &command, const QString &firstPayloadByte) const
{
    return TUDPUtils::ExchangeWait(command, firstPayloadByte);
}

void TWhiteListDownload::OnFrame(const TDeviceFrame &frame)
{
    // Exceptions are caught and logged here so that none leaves the slot and travels into Qt's
    // signal delivery.
    try {
        if (LogInstalled())
            WriteLog(QStringLiteral("Form receive data: ") + frame.PeerText());
        const QString command = frame.Command();
        // Other commands go no further than the log line above; the worker sees only these two.
        if (command == QStringLiteral("07") || command == QStringLiteral("D8"))
            m_worker->AddBusiResponse(
                TCardReply{frame.peer, command, QString::fromStdString(frame.frame.payload),
                           static_cast<int>(frame.frame.sequence)});
    } catch (const std::exception &e) {
        WriteLog(QStringLiteral("Exception in WMCopyData: ") + QString::fromUtf8(e.what()));
    }
}
