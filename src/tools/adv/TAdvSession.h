#pragma once

#include "protocol/TAdvCommands.h"
#include "protocol/TAdvMessages.h"
#include "tools/adv/TAdvStreamWriter.h"
#include "tools/adv/TAdvUploader.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpSocket>
#include <QTimer>
#include <functional>

// What the advertising tool does with one advertising board, without its widgets: the command
// connection (frames both ways, heartbeat every 2000 ms, picture messages) and the file
// connection (port 12021, uploads), each with a 5 s connect timeout; the busy rule that keeps
// the heartbeat out of the tool's own work; the volume announcement on the board's reply.
//
// Everything is event-driven on the thread that owns the object (the GUI thread): no call
// waits on the network. Log lines (without time) and state changes go out as signals; the
// window adds the time and shows them.
class TAdvSession final : public QObject
{
    Q_OBJECT

public:
    static constexpr quint16 FilePort = 12021;
    static constexpr int HeartbeatMs = 2000;
    static constexpr int ConnectTimeoutMs = 5000;

    // commands: the tool's command catalogue with its sequence counter, which outlives the
    // session (the advertising tool's lives for the whole run); none: a catalogue of its own.
    explicit TAdvSession(QObject *parent = nullptr, TAdvCommands *commands = nullptr);
    ~TAdvSession() override;

    TAdvCommands &Commands() { return *m_commands; }
    // The level text the volume announcement names (the level list's shown text).
    void SetVolumeLevelText(std::function<QString()> levelText) { m_levelText = std::move(levelText); }
    void SetConnectTimeout(int ms)
    {
        m_connectTimeoutMs = ms;
        m_uploader.SetConnectTimeout(ms);
    }
    void SetStallTimeout(int ms);
    void SetUploadPause(int ms) { m_uploader.SetPause(ms); }

    // "连接": aborts a connection still pending, then opens the command connection.
    void Connect(const QString &host, quint16 port);
    // "断开": closes both connections; an upload or picture under way is cancelled.
    void Disconnect();

    bool CommandOpen() const { return m_command.state() == QAbstractSocket::ConnectedState; }
    bool FileOpen() const { return m_file.state() == QAbstractSocket::ConnectedState; }
    // Set while the tool's own work runs: a frame being sent, received data being handled, an
    // upload, a picture. The heartbeat is skipped meanwhile.
    bool Busy() const { return m_sending || m_receiving || m_uploader.Active() || m_picture.Active(); }
    bool Uploading() const { return m_uploader.Active(); }
    bool HeartbeatRunning() const { return m_heartbeat.isActive(); }

    // Sends frame text on the command connection (blanks removed); nothing when it is not open.
    // Odd, non-hex or over-long text is logged and not sent; non-hex text also gives
    // SendFailed. Bytes written while a picture
    // message is on its way follow it.
    void SendFrameText(const QString &text);

    // "发送文件" once the window checked the list. When the file connection dropped while the
    // command connection is up, it is made again first and the upload starts once it is up
    // (a failure logs why and ends with UploadFinished). Logs a line for a missing file and,
    // at the end, "文件上传结束: 共n个, 成功m个, 失败k个".
    void Upload(const QList<TAdvUploadItem> &items);
    // "图片显示" once the window checked that the file exists.
    void SendPicture(const QString &path);

signals:
    void Log(const QString &message);
    // image 0 connected, 1 otherwise; text "未连接", "正在连接", "已连接", "已断开", "连接出错"
    void CommandStateChanged(int image, const QString &text);
    void FileStateChanged(int image, const QString &text);
    void CommandConnectedChanged(bool connected);
    void UploadFileStarted(const QString &path);
    void UploadProgress(qint64 written, qint64 total);
    void UploadFileFinished(const QString &path);
    void UploadFinished();
    // A frame text that is no hex (the tool shows "连接出错", as the display tool does).
    void SendFailed();

private:
    void StartUpload(const QList<TAdvUploadItem> &items);
    void OnCommandState(QAbstractSocket::SocketState state);
    void OnCommandConnected();
    void OnCommandDisconnected();
    void OnCommandError(QAbstractSocket::SocketError error);
    void OnCommandTimeout();
    void OnFileState(QAbstractSocket::SocketState state);
    void OnFileError(QAbstractSocket::SocketError error);
    void OnReadyRead();
    void OnHeartbeat();
    void WriteCommandBytes(const QByteArray &bytes);
    void OnPictureWritten(bool whole, const QString &error);

    TAdvCommands m_ownCommands;
    TAdvCommands *m_commands = &m_ownCommands;
    QTcpSocket m_command;
    QTcpSocket m_file;
    QTimer m_heartbeat;
    QTimer m_commandTimeout;
    QTimer m_fileTimeout;
    int m_connectTimeoutMs = ConnectTimeoutMs;
    TAdvReplyWatch m_replyWatch;
    TAdvUploader m_uploader;
    TAdvStreamWriter m_picture;
    QString m_picturePath;
    QByteArray m_afterPicture; // command bytes that wait for the picture message
    QList<TAdvUploadItem> m_waitingUpload; // an upload waiting for the file connection
    int m_uploadCount = 0;                 // files of the upload under way
    std::function<QString()> m_levelText;
    bool m_sending = false;
    bool m_receiving = false;
    bool m_errorShown = false; // the error of this attempt was reported
};
