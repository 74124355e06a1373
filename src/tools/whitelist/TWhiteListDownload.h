#pragma once

#include "infra/TCardTransport.h"
#include "infra/TPlateLine.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class TFrameReceiver;
struct TDeviceFrame;
class TSendIDCard;
class TUDPService;

// The board path of the white list download, as the white list window drives it: a UDP service
// of its own (whose frames all come back here), the card download worker, and the hand-over of
// the board's replies (command "07" or "D8") to the worker.
//
// Download(lines, address) closes every sender, opens a unicast sender for the board (port hint
// -1), hands the service to the worker, sets the task ("idcard", "all") and starts it in direct
// mode; the conversation then runs on replies and timers of this thread's event loop and ends
// with SummaryReady. While a download runs, a second one is refused (Notice says so).
//
// Threading: make and use it on a thread with a Qt event loop (the window's); all signals
// arrive on that thread. Errors: Message carries the operator's message ("请导入车牌信息.",
// "下载白名单车牌失败"); a frame that cannot be read is logged.
class TWhiteListDownload final : public QObject, private TCardTransport
{
    Q_OBJECT

public:
    explicit TWhiteListDownload(QObject *parent = nullptr);
    ~TWhiteListDownload() override;

    // Starts the download of the plate lines (as the import read them) to the board. False
    // when nothing was started (no lines, no sender, a download already running).
    // listRows: the rows of the imported list (none: just the lines). An empty list gives
    // "请导入车牌信息."; a list whose rows give no line (no date converts) goes to the board path
    // like any other and ends with "没有符合条件的ID卡".
    bool Download(const TPlateLines &downloadLines, const QString &boardAddress,
                  std::optional<int> listRows = std::nullopt);
    bool IsDownloading() const;

    // The window's own UDP service (for tests: the sender's local port, more senders).
    TUDPService *Service() const { return m_service.get(); }
    TSendIDCard *Worker() const { return m_worker.get(); }

signals:
    // The download's closing summary (message 0x0507): shown trimmed + five blanks in a message
    // box "提示信息". downloaded/total: cards the board took, cards to download.
    void SummaryReady(const QString &summary, int downloaded, int total);
    // A short message for a message box.
    void Message(const QString &text);
    void BusyChanged(bool busy);
    void Progress(int sent, int acknowledged, int total);
    void StatusReported(const QString &text);

private:
    bool Send(const QString &body, const QString &address, const QString &mode) override;
    QString FlagsFor(const QString &kind, int type) const override;
    int ExchangeWait(const QString &command, const QString &firstPayloadByte) const override;
    void OnFrame(const TDeviceFrame &frame);

    std::unique_ptr<TFrameReceiver> m_receiver;
    std::unique_ptr<TUDPService> m_service;
    std::unique_ptr<TSendIDCard> m_worker;
};
