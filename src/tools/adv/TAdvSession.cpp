/*
 * Runs the talk with one board over two sockets: m_command for frames and pictures, m_file for
 * uploads. Connect() opens only the command socket; once that is up, OnCommandConnected() opens
 * the file socket to the same host and starts the heartbeat. Frames pass through SendFrameText()
 * and WriteCommandBytes(), which holds them in m_afterPicture while a picture occupies the command
 * socket. Uploads go to m_uploader at once or wait in m_waitingUpload until the file socket is
 * connected. Socket, timer and writer results come back as slots that turn them into signals.
 */
#include "tools/adv/TAdvSession.h"

#include "protocol/TFrameCodec.h"
#include "protocol/TProtocolError.h"

#include <QFileInfo>

namespace {

QString Q(const std::string &text)
{
    return QString::fromStdString(text);
}

} // namespace

TAdvSession::TAdvSession(QObject *parent, TAdvCommands *commands)
    : QObject(parent), m_commands(commands ? commands : &m_ownCommands)
{
    m_heartbeat.setInterval(HeartbeatMs);
    m_commandTimeout.setSingleShot(true);
    m_fileTimeout.setSingleShot(true);
    connect(&m_heartbeat, &QTimer::timeout, this, &TAdvSession::OnHeartbeat);
    connect(&m_commandTimeout, &QTimer::timeout, this, &TAdvSession::OnCommandTimeout);
    // abort() reports no error of its own, so the timeout is passed on by hand; OnFileError() then
    // also ends a waiting upload.
    connect(&m_fileTimeout, &QTimer::timeout, this, [this] {
        m_file.abort();
        OnFileError(QAbstractSocket::SocketTimeoutError);
    });

    connect(&m_command, &QTcpSocket::stateChanged, this, &TAdvSession::OnCommandState);
    connect(&m_command, &QTcpSocket::connected, this, &TAdvSession::OnCommandConnected);
    connect(&m_command, &QTcpSocket::disconnected, this, &TAdvSession::OnCommandDisconnected);
    connect(&m_command, &QTcpSocket::errorOccurred, this, &TAdvSession::OnCommandError);
    connect(&m_command, &QTcpSocket::readyRead, this, &TAdvSession::OnReadyRead);

    connect(&m_file, &QTcpSocket::stateChanged, this, &TAdvSession::OnFileState);
    connect(&m_file, &QTcpSocket::connected, this, [this] {
        m_fileTimeout.stop();
        emit FileStateChanged(0, tr("已连接"));
        // An upload that waited for the file connection to come back starts now.
        if (!m_waitingUpload.isEmpty()) {
            // The list is emptied before the start, because Upload() refuses new work while it
            // holds items.
            const QList<TAdvUploadItem> items = std::exchange(m_waitingUpload, {});
            StartUpload(items);
        }
        emit Log(tr("12021文件传输端口已连接成功"));
    });
    connect(&m_file, &QTcpSocket::disconnected, this, [this] {
        emit Log(tr("12021文件传输端口已断开"));
        emit FileStateChanged(1, tr("已断开"));
    });
    connect(&m_file, &QTcpSocket::errorOccurred, this, &TAdvSession::OnFileError);
    // Nothing comes back on the file connection; whatever does is dropped.
    connect(&m_file, &QTcpSocket::readyRead, this, [this] { m_file.readAll(); });

    connect(&m_uploader, &TAdvUploader::FileStarted, this, [this](int, const QString &path) {
        emit UploadFileStarted(path);
        emit Log(tr("正在上传文件:") + path);
    });
    connect(&m_uploader, &TAdvUploader::Progress, this, &TAdvSession::UploadProgress);
    connect(&m_uploader, &TAdvUploader::FileFinished, this,
            [this](int, const QString &path, bool whole, const QString &error) {
                // A file that was not sent whole and has no error text is logged as missing.
                if (!whole && !error.isEmpty())
                    emit Log(tr("上传文件出错.Exception: ") + error);
                else if (!whole)
                    emit Log(tr("文件不存在, 未上传:") + path);
                emit UploadFileFinished(path);
            });
    connect(&m_uploader, &TAdvUploader::Finished, this, [this](int whole, int notTried) {
        if (notTried > 0)
            emit Log(tr("其余%1个文件未上传: 文件传输连接已断开").arg(notTried));
        // Files not tried count as failed: of 5 files with 3 whole and 1 not tried, the line says
        // 5, 3 and 2.
        emit Log(tr("文件上传结束: 共%1个, 成功%2个, 失败%3个")
                     .arg(m_uploadCount)
                     .arg(whole)
                     .arg(m_uploadCount - whole));
        // Each file ends with the board's close of its connection: the file connection is
        // opened again for the next "发送文件" while the command connection is up.
        if (CommandOpen() && m_file.state() == QAbstractSocket::UnconnectedState) {
            m_fileTimeout.start(m_connectTimeoutMs);
            m_file.connectToHost(m_command.peerName(), FilePort);
        }
        emit UploadFinished();
    });
    connect(&m_picture, &TAdvStreamWriter::Finished, this, &TAdvSession::OnPictureWritten);
}

TAdvSession::~TAdvSession()
{
    // Destroying the window closes both connections; nothing is reported any more.
    disconnect(&m_command, nullptr, this, nullptr);
    disconnect(&m_file, nullptr, this, nullptr);
    disconnect(&m_uploader, nullptr, this, nullptr);
    disconnect(&m_picture, nullptr, this, nullptr);
    // Cancelling a picture emits Finished synchronously. Had its slot not been disconnected above,
    // OnPictureWritten() would still log and abort the command socket from inside the destructor.
    m_uploader.Cancel(tr("窗口已关闭"));
    m_picture.Cancel(tr("窗口已关闭"));
    m_command.abort();
    m_file.abort();
}

void TAdvSession::SetStallTimeout(int ms)
{
    m_uploader.SetStallTimeout(ms);
    m_picture.SetStallTimeout(ms);
}

void TAdvSession::Connect(const QString &host, quint16 port)
{
    if (m_command.state() != QAbstractSocket::UnconnectedState) {
        // A connection still pending (or up) gives way to the new one, quietly.
        QSignalBlocker blocker(&m_command);
        // With signals blocked OnCommandDisconnected() does not run, so a running heartbeat timer
        // keeps ticking; its ticks do nothing until CommandOpen() is true again.
        m_command.abort();
        m_commandTimeout.stop();
    }
    // Both belong to one attempt: the next error may be reported again, and replies are watched
    // afresh for the new connection.
    m_errorShown = false;
    m_replyWatch = TAdvReplyWatch();
    m_commandTimeout.start(m_connectTimeoutMs);
    m_command.connectToHost(host, port);
}

void TAdvSession::Disconnect()
{
    // A waiting upload has not reached m_uploader, so its end has to be signalled here.
    if (!m_waitingUpload.isEmpty()) {
        m_waitingUpload.clear();
        emit UploadFinished();
    }
    // Both cancels come before the timers stop and the file socket is aborted. The command socket
    // may still be up here, so the uploader's Finished handler can reopen the file connection; the
    // steps below take that back.
    m_uploader.Cancel(tr("连接已断开"));
    m_picture.Cancel(tr("连接已断开"));
    m_commandTimeout.stop();
    m_fileTimeout.stop();
    // Cancelling an active picture has already aborted the command socket through
    // OnPictureWritten(); then neither branch runs.
    if (m_command.state() == QAbstractSocket::ConnectedState) {
        m_command.disconnectFromHost();
    } else if (m_command.state() != QAbstractSocket::UnconnectedState) {
        // Qt emits disconnected only for a connection that was up, so for a pending one the slot
        // is called directly to report the state.
        m_command.abort();
        OnCommandDisconnected();
    }
    if (m_file.state() != QAbstractSocket::UnconnectedState)
        m_file.abort();
    // Held frames belong to this connection and must not go out on the next one.
    m_afterPicture.clear();
}

void TAdvSession::OnCommandState(QAbstractSocket::SocketState state)
{
    if (state == QAbstractSocket::ConnectingState) {
        emit CommandStateChanged(1, tr("正在连接"));
        emit Log(tr("正在连接"));
    }
}

void TAdvSession::OnCommandConnected()
{
    m_commandTimeout.stop();
    emit CommandStateChanged(0, tr("已连接"));
    emit CommandConnectedChanged(true);
    emit Log(tr("5000 指令传输端口已连接成功"));
    // connectToHost() needs an unconnected socket, so a file connection left from before is
    // dropped first.
    if (m_file.state() != QAbstractSocket::UnconnectedState)
        m_file.abort();
    m_fileTimeout.start(m_connectTimeoutMs);
    m_file.connectToHost(m_command.peerName(), FilePort);
    m_heartbeat.start();
}

void TAdvSession::OnCommandDisconnected()
{
    m_heartbeat.stop();
    // The writer watches the same socket and may have finished already; Cancel() then does
    // nothing.
    m_picture.Cancel(tr("连接已断开"));
    emit CommandStateChanged(1, tr("已断开"));
    emit CommandConnectedChanged(false);
    emit Log(tr("已断开连接"));
}

void TAdvSession::OnCommandError(QAbstractSocket::SocketError error)
{
    // A board that closes the connection has disconnected, not failed.
    if (error == QAbstractSocket::RemoteHostClosedError || m_errorShown)
        return;
    // Stays set until the next Connect(), so one attempt reports at most one error.
    m_errorShown = true;
    m_commandTimeout.stop();
    m_heartbeat.stop();
    emit Log(tr("连接出错"));
    emit CommandStateChanged(1, tr("连接出错"));
    emit CommandConnectedChanged(false);
}

void TAdvSession::OnCommandTimeout()
{
    // The connection may have come up just as the timer fired; it is then kept.
    if (m_command.state() == QAbstractSocket::ConnectedState)
        return;
    {
        // Blocked signals keep the abort from reporting a state of its own; OnCommandError() below
        // gives the single report.
        QSignalBlocker blocker(&m_command);
        m_command.abort();
    }
    OnCommandError(QAbstractSocket::SocketTimeoutError);
}

void TAdvSession::OnFileState(QAbstractSocket::SocketState state)
{
    if (state == QAbstractSocket::ConnectingState) {
        emit FileStateChanged(1, tr("正在连接"));
        emit Log(tr("12021文件传输端口正在连接"));
    }
}

void TAdvSession::OnFileError(QAbstractSocket::SocketError error)
{
    // The board closes this connection after each file, so a remote close is the normal end and
    // not an error.
    if (error == QAbstractSocket::RemoteHostClosedError)
        return;
    m_fileTimeout.stop();
    emit FileStateChanged(1, tr("连接出错"));
    emit Log(tr("12021文件传输端连接出错"));
    if (!m_waitingUpload.isEmpty()) {
        // Cleared before the signal, so a slot on UploadFinished may call Upload() again without
        // being refused.
        m_waitingUpload.clear();
        emit Log(tr("文件未上传: 无法连接广告机传输文件服务器"));
        emit UploadFinished();
    }
}

void TAdvSession::OnReadyRead()
{
    m_receiving = true;
    // Everything waiting is read; the log shows it in lines of at most 2048 bytes.
    const QByteArray bytes = m_command.readAll();
    // 5000 bytes give three lines, of 2048, 2048 and 904 bytes. The slices are for the log only;
    // the reply watch gets the bytes in one piece.
    for (qsizetype at = 0; at < bytes.size(); at += 2048) {
        const qsizetype count = std::min<qsizetype>(2048, bytes.size() - at);
        emit Log(tr("接收数据:") +
                 Q(TFrameCodec::BytesToHex(bytes.constData() + at, static_cast<size_t>(count))));
    }
    const bool volumeReply = m_replyWatch.Feed(reinterpret_cast<const uint8_t *>(bytes.constData()),
                                               static_cast<size_t>(bytes.size()));
    m_receiving = false;
    if (volumeReply) {
        // Without a level callback the announcement names level 5.
        const QString level = m_levelText ? m_levelText() : QStringLiteral("5");
        SendFrameText(Q(m_commands->VolumeAnnouncement(level.toStdString())));
    }
}

void TAdvSession::OnHeartbeat()
{
    // A skipped tick is not made up for; the next chance comes one interval later.
    if (Busy() || !CommandOpen())
        return;
    emit Log(tr("发送心跳:") + QLatin1String(TAdvCommands::HeartbeatFrame));
    SendFrameText(QLatin1String(TAdvCommands::HeartbeatFrame));
}

void TAdvSession::SendFrameText(const QString &text)
{
    if (!CommandOpen())
        return;
    // Each way out below must clear this flag again, or Busy() stays true and no further heartbeat
    // is sent.
    m_sending = true;
    const TFrameBytes bytes = TFrameCodec::ToSendBytes(text.toStdString());
    if (!bytes.Ok()) {
        emit Log(Q(bytes.message));
        // The flag is cleared before SendFailed, so its slots do not find the session busy. Other
        // text errors are only logged.
        if (bytes.error == TFrameTextError::NotHex) {
            m_sending = false;
            emit SendFailed();
            return;
        }
    } else {
        WriteCommandBytes(QByteArray(reinterpret_cast<const char *>(bytes.bytes.data()),
                                     static_cast<qsizetype>(bytes.bytes.size())));
    }
    m_sending = false;
}

void TAdvSession::WriteCommandBytes(const QByteArray &bytes)
{
    // The writer refills the socket piece by piece, so a frame written now would land in the
    // middle of the picture's file bytes. OnPictureWritten() sends the held bytes, in order, after
    // a whole picture.
    if (m_picture.Active()) {
        m_afterPicture += bytes;
        return;
    }
    m_command.write(bytes);
}

void TAdvSession::Upload(const QList<TAdvUploadItem> &items)
{
    // A second upload is dropped without a signal while one runs or waits.
    if (m_uploader.Active() || !m_waitingUpload.isEmpty())
        return;
    if (FileOpen()) {
        StartUpload(items);
        return;
    }
    if (!CommandOpen()) {
        emit Log(tr("文件未上传: 未连接广告机"));
        emit UploadFinished();
        return;
    }
    // The file connection dropped (a board that stalled and was given up): made again, then
    // the upload starts.
    m_waitingUpload = items;
    emit Log(tr("12021文件传输端口重新连接"));
    if (m_file.state() != QAbstractSocket::UnconnectedState)
        m_file.abort();
    m_fileTimeout.start(m_connectTimeoutMs);
    m_file.connectToHost(m_command.peerName(), FilePort);
}

void TAdvSession::StartUpload(const QList<TAdvUploadItem> &items)
{
    // Set before the start, because the Finished handler computes the failed count from it.
    // Uploads and pictures draw their sequence numbers from the same builder.
    m_uploadCount = static_cast<int>(items.size());
    if (!m_uploader.Start(&m_file, items, [this] { return m_commands->Builder().NextSequence(); }))
        emit UploadFinished();
}

void TAdvSession::SendPicture(const QString &path)
{
    if (!CommandOpen()) {
        emit Log(tr("发送图片文件出错.Exception: 未连接广告机"));
        return;
    }
    if (m_picture.Active()) {
        emit Log(tr("发送图片文件出错.Exception: 上一个图片还在发送"));
        return;
    }
    emit Log(tr("正在发送图片文件:") + path);
    const QFileInfo info(path);
    QByteArray head;
    // The head is built with sequence 0 and gets its real number in byte 2 only after nothing has
    // thrown, so a rejected picture uses up no number. The size in the head is also the byte count
    // given to the writer, which keeps the two in step.
    try {
        const auto bytes = TAdvMessages::PictureHead(0, TAdvMessages::PictureType(path.toStdString()),
                                                     static_cast<std::uint64_t>(info.size()));
        head = QByteArray(reinterpret_cast<const char *>(bytes.data()),
                          static_cast<qsizetype>(bytes.size()));
    } catch (const TProtocolError &e) {
        emit Log(tr("发送图片文件出错.Exception: ") + Q(e.what()));
        return;
    }
    head[2] = static_cast<char>(m_commands->Builder().NextSequence());
    const auto tail = TAdvMessages::PictureTail();
    m_picturePath = path;
    QString error;
    // False means the writer never began. Later failures, even one during this call, arrive
    // through OnPictureWritten().
    if (!m_picture.Start(&m_command, head, path, info.size(),
                         QByteArray(reinterpret_cast<const char *>(tail.data()),
                                    static_cast<qsizetype>(tail.size())),
                         &error)) {
        emit Log(tr("发送图片文件出错.Exception: ") + error);
    }
}

void TAdvSession::OnPictureWritten(bool whole, const QString &error)
{
    if (whole) {
        emit Log(tr("发送图片文件完成:") + m_picturePath);
    } else {
        emit Log(tr("发送图片文件出错.Exception: ") + error);
        // Part of a picture is on the wire: the board would read what follows as its rest.
        m_afterPicture.clear();
        // The abort emits disconnected, so OnCommandDisconnected() reports the new state and stops
        // the heartbeat.
        if (m_command.state() == QAbstractSocket::ConnectedState)
            m_command.abort();
    }
    if (!m_afterPicture.isEmpty() && CommandOpen()) {
        // The writer is already inactive when it emits Finished, so these bytes can go straight to
        // the socket.
        const QByteArray rest = std::exchange(m_afterPicture, QByteArray());
        m_command.write(rest);
    }
}
