#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QTimer;
class TCameraLink;
class TFrameReceiver;
class TUDPService;

namespace Ui {
class TfrmDisplay;
}

// The display tool: tests and configures one LED display and voice controller. Every command
// button builds its frame from the display command catalogue (TDisplayCommands), shows the
// frame text in the command box and sends it like "发送": over UDP through the program's UDP
// service (device kind 0) or through the camera the board hangs on (kinds 1 and 2,
// TCameraLink). What is sent and every datagram the board sends back are written to the log
// ("信息"), which is emptied before a line when it holds more than 2000 lines. The status bar
// shows the link state, polled every 200 ms by BeatTimer while the window is shown.
//
// The main window makes the window, gives it the device (SetDevice), the device pane text and
// the camera link, and shows it modally; closing the window closes every sender of the UDP
// service (the board's sender is the main window's). The frames' sequence numbers continue from
// one display tool to the next for the whole run of the program.
//
// GUI thread only. Failures: a frame text with an odd number of digits or more than 2048
// digits is logged and not sent; one that cannot be handed over shows "连接出错".
class TfrmDisplay : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmDisplay(TUDPService *service, QWidget *parent = nullptr);
    ~TfrmDisplay() override;

    // The device's address and kind (0 board over UDP, 1 "004相机", 2 "005相机").
    void SetDevice(const QString &address, int kind);
    QString DeviceAddress() const { return m_address; }
    int DeviceKind() const { return m_kind; }
    // The device pane of the status bar: the device's type text, "IP : " and its address.
    void SetDevicePane(const QString &text);
    // The camera a board of kind 1 or 2 is reached through (owned by the main window).
    void SetCameraLink(TCameraLink *camera);
    // Shows or hides "白名单下载" (the main window shows it).
    void SetWhiteListVisible(bool visible);
    // What "白名单下载" does for a camera: start the camera maker's parameter program for the
    // device kind and address (the main window sets it).
    void SetCameraToolStarter(std::function<void(int kind, const QString &address)> starter);

    // A random port hint for the board's sender, 1 to 99: a positive hint gives the sender its
    // heartbeat, which is what brings the link state up.
    static int RandomPortHint();
    // What the main window does before it opens the tool for a board over UDP
    // (TUDPService::OpenBoardSender): closes every sender and opens a unicast sender for the
    // address with a random hint (other hints when that port is taken). False when no sender
    // could be made.
    static bool OpenBoardSender(TUDPService &service, const QString &address);

    // The status area's message (empty when there is none).
    QString Notice() const;

public slots:
    // Writes a line to the log: local time "yyyy-MM-dd hh:mm:ss:zzz", " : ", the message.
    void Log(const QString &message);
    // The line for a QR code a board read (command 52): " : 接收二维码--> " and the text.
    void AddQrCode(const QString &text);
    // Writes a whole line as given (the main window's QR lines come made), plain text.
    void AppendLogLine(const QString &line);

protected:
    void done(int result) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    using TFrameMaker = std::function<std::vector<std::string>()>;

    void WireCommand(class QPushButton *button, TFrameMaker make);
    void SendCommandFrames(const TFrameMaker &make);
    void btnSendClick();
    void SendFrameText(const QString &frameText);
    void OnRawReceived(const QString &peer, const QByteArray &datagram);
    void BeatTimerTimer();
    void UpdateBeatTimer();
    void ApplyColourType();
    void ApplyLineType();
    QList<QWidget *> Line34Widgets() const;
    // A short message in the status area (no modal box): a command that was not built or not
    // sent, a frame the board did not acknowledge. The callers log it too.
    void ShowNotice(const QString &text);
    void btnVoiceListClick();
    void btnWhiteListClick();
    void ShowLogMenu(const QPoint &at);
    void ShowLinkState(const QString &text, bool connected);

    std::unique_ptr<Ui::TfrmDisplay> ui;
    QPointer<TUDPService> m_service;
    std::unique_ptr<TFrameReceiver> m_receiver;
    TCameraLink *m_camera = nullptr;
    std::function<void(int, const QString &)> m_cameraToolStarter;
    QTimer *m_beatTimer = nullptr;
    class QLabel *m_notice = nullptr; // lblNotice, in the status area
    class QMenu *m_logMenu = nullptr;
    QString m_address;
    int m_kind = 0;
    bool m_lastLinkState = false;
    qint64 m_clockSecond = -1;
};
