#include "tools/adv/TAdvUploader.h"

#include "protocol/TAdvMessages.h"
#include "protocol/TProtocolError.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>
#include <QThreadPool>

#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

TAdvUploader::TAdvUploader(QObject *parent) : QObject(parent)
{
    m_pause.setSingleShot(true);
    connect(&m_pause, &QTimer::timeout, this, &TAdvUploader::Next);
    connect(&m_writer, &TAdvStreamWriter::Progress, this, &TAdvUploader::Progress);
    connect(&m_writer, &TAdvStreamWriter::Finished, this, &TAdvUploader::OnWritten);
    m_connectTimer.setSingleShot(true);
    m_confirmTimer.setSingleShot(true);
    connect(&m_confirmTimer, &QTimer::timeout, this, [this] {
        EndConfirm(false, tr("广告机未确认收到文件 (%1 秒内未关闭连接)")
                              .arg(m_writer.StallTimeout() / 1000.0));
    });
}

TAdvUploader::~TAdvUploader()
{
    if (m_cancelDigest)
        *m_cancelDigest = true;
    m_confirmNotifier.reset();
    if (m_confirmFd >= 0)
        ::close(m_confirmFd);
    disconnect(m_connected);
    disconnect(m_connectError);
    disconnect(m_drain);
}

void TAdvUploader::Drain()
{
    if (!m_socket)
        return;
    char piece[16384];
    for (;;) {
        const qint64 got = m_socket->read(piece, sizeof(piece));
        if (got <= 0)
            break;
        m_drained += got;
    }
}

QString TAdvUploader::Md5Hex(const QString &path, QString *error, const std::atomic<bool> *cancel)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return {};
    }
    QCryptographicHash hash(QCryptographicHash::Md5);
    QByteArray piece(256 * 1024, Qt::Uninitialized);
    for (;;) {
        if (cancel && *cancel)
            return {};
        const qint64 got = file.read(piece.data(), piece.size());
        if (got < 0) {
            *error = file.errorString();
            return {};
        }
        if (got == 0)
            break;
        hash.addData(QByteArrayView(piece.constData(), got));
    }
    return QString::fromLatin1(hash.result().toHex());
}

bool TAdvUploader::Start(QTcpSocket *socket, QList<TAdvUploadItem> items,
                         std::function<std::uint8_t()> nextSequence)
{
    if (m_active || !socket || socket->state() != QAbstractSocket::ConnectedState)
        return false;
    m_socket = socket;
    m_host = socket->peerName().isEmpty() ? socket->peerAddress().toString() : socket->peerName();
    m_port = socket->peerPort();
    m_drained = 0;
    // Nothing the board sends here is kept: the socket holds at most 64 KiB, and that is read
    // and dropped as it comes.
    socket->setReadBufferSize(64 * 1024);
    disconnect(m_drain);
    m_drain = connect(socket, &QTcpSocket::readyRead, this, &TAdvUploader::Drain);
    m_items = std::move(items);
    m_nextSequence = std::move(nextSequence);
    m_index = -1;
    m_whole = 0;
    m_active = true;
    m_connectionLost = false;
    Next();
    return true;
}

void TAdvUploader::Next()
{
    ++m_index;
    if (m_index >= m_items.size() || !m_socket) {
        if (m_index < m_items.size())
            m_connectionLost = true;
        EndRun();
        return;
    }
    const QString path = m_items[m_index].path;
    m_inFile = true;
    emit FileStarted(m_index, path);
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) {
        EndFile(false, QString());
        return;
    }
    m_size = info.size();
    if (m_socket->state() == QAbstractSocket::ConnectedState)
        StartFile();
    else
        Reconnect();
}

void TAdvUploader::Reconnect()
{
    // The file before ended with the board's close: this file gets a connection of its own.
    QTcpSocket *const socket = m_socket;
    if (socket->state() != QAbstractSocket::UnconnectedState)
        socket->abort();
    auto fail = [this](const QString &why) {
        disconnect(m_connected);
        disconnect(m_connectError);
        m_connectTimer.stop();
        disconnect(&m_connectTimer, nullptr, this, nullptr);
        if (m_socket)
            m_socket->abort();
        m_connectionLost = true;
        EndFile(false, why);
    };
    m_connected = connect(socket, &QTcpSocket::connected, this, [this] {
        disconnect(m_connected);
        disconnect(m_connectError);
        m_connectTimer.stop();
        disconnect(&m_connectTimer, nullptr, this, nullptr);
        disconnect(m_drain);
        m_drain = connect(m_socket, &QTcpSocket::readyRead, this, &TAdvUploader::Drain);
        StartFile();
    });
    m_connectError = connect(socket, &QTcpSocket::errorOccurred, this, [this, fail] {
        fail(tr("无法重新连接: ") +
             (m_socket ? m_socket->errorString() : QString()));
    });
    connect(&m_connectTimer, &QTimer::timeout, this, [this, fail] {
        fail(tr("无法重新连接: %1 秒内无应答")
                 .arg(m_connectTimeoutMs / 1000.0));
    });
    m_connectTimer.start(m_connectTimeoutMs);
    socket->connectToHost(m_host, m_port);
}

void TAdvUploader::StartFile()
{
    const QString path = m_items[m_index].path;
    // The digest pass may take seconds for a large file: it runs on a pool thread, and its
    // answer comes back through the event loop (dropped when this object is gone).
    const quint64 run = ++m_run;
    m_cancelDigest = std::make_shared<std::atomic<bool>>(false);
    auto cancel = m_cancelDigest;
    QPointer<TAdvUploader> self(this);
    QThreadPool::globalInstance()->start([self, cancel, path, run] {
        QString error;
        const QString md5 = Md5Hex(path, &error, cancel.get());
        if (*cancel)
            return;
        QMetaObject::invokeMethod(
            self.data(), [self, run, md5, error] {
                if (self)
                    self->OnDigest(run, md5, error);
            },
            Qt::QueuedConnection);
    });
}

void TAdvUploader::OnDigest(quint64 run, const QString &md5, const QString &error)
{
    if (run != m_run || !m_active || m_writer.Active())
        return;
    if (md5.isEmpty()) {
        EndFile(false, error);
        return;
    }
    const TAdvUploadItem &item = m_items[m_index];
    QByteArray header;
    try {
        const QString name = QFileInfo(item.path).fileName();
        const auto bytes = TAdvMessages::UploadHeader(0, item.type, name.toStdString(),
                                                      static_cast<std::uint64_t>(m_size),
                                                      md5.toStdString());
        header = QByteArray(reinterpret_cast<const char *>(bytes.data()),
                            static_cast<qsizetype>(bytes.size()));
    } catch (const TProtocolError &e) {
        EndFile(false, QString::fromStdString(e.what()));
        return;
    }
    // The sequence number is taken only for a header that is sent.
    header[2] = static_cast<char>(m_nextSequence ? m_nextSequence() : 0);
    QString why;
    if (!m_writer.Start(m_socket, header, item.path, m_size, QByteArray(), &why)) {
        m_connectionLost = !m_socket || m_socket->state() != QAbstractSocket::ConnectedState;
        EndFile(false, why);
    }
}

void TAdvUploader::OnWritten(bool whole, const QString &error)
{
    if (!m_active)
        return;
    if (!whole) {
        // Part of a file is on the wire: whatever followed would be read as its rest.
        m_connectionLost = true;
        if (m_socket)
            m_socket->abort();
        EndFile(false, error);
        return;
    }
    Confirm();
}

void TAdvUploader::Confirm()
{
    // Every byte is with the system; the board has not said it read them. Its close after our
    // end of stream says so. Qt would read a reset as an orderly close, so the descriptor is
    // taken over for this wait.
    const int fd = m_socket ? static_cast<int>(m_socket->socketDescriptor()) : -1;
    m_confirmFd = fd >= 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
    if (m_confirmFd < 0) {
        m_connectionLost = true;
        if (m_socket)
            m_socket->abort();
        EndFile(false, tr("连接已断开"));
        return;
    }
    Drain();
    disconnect(m_drain);
    m_socket->abort(); // lets go of its descriptor; ours keeps the connection
    ::shutdown(m_confirmFd, SHUT_WR);
    m_confirmNotifier = std::make_unique<QSocketNotifier>(m_confirmFd, QSocketNotifier::Read);
    connect(m_confirmNotifier.get(), &QSocketNotifier::activated, this,
            &TAdvUploader::OnConfirmReadable);
    m_confirmTimer.start(m_writer.StallTimeout());
    // Looked at from the event loop, not here: this runs inside the socket's own signal, and a
    // board that has closed already would end the file, start the next one's connection on
    // the same socket and end the run from in there; the socket then finishes its signal and
    // turns off the write notice that the new connection waits for.
    QMetaObject::invokeMethod(this, &TAdvUploader::OnConfirmReadable, Qt::QueuedConnection);
}

void TAdvUploader::OnConfirmReadable()
{
    if (m_confirmFd < 0)
        return;
    char piece[16384];
    for (int n = 0; n < 64; ++n) {
        const ssize_t got = ::recv(m_confirmFd, piece, sizeof(piece), MSG_DONTWAIT);
        if (got > 0) {
            m_drained += got; // dropped; does not count as the board's confirmation
            continue;
        }
        if (got == 0) {
            EndConfirm(true, QString());
            return;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            EndConfirm(false, tr("广告机在收到最后一个字节后重置了连接"));
        return;
    }
}

void TAdvUploader::EndConfirm(bool whole, const QString &error)
{
    m_confirmTimer.stop();
    m_confirmNotifier.reset();
    if (m_confirmFd >= 0) {
        ::close(m_confirmFd);
        m_confirmFd = -1;
    }
    if (!whole)
        m_connectionLost = true;
    EndFile(whole, error);
}

void TAdvUploader::EndFile(bool whole, const QString &error)
{
    m_inFile = false;
    if (whole)
        ++m_whole;
    const QString path = m_items[m_index].path;
    emit FileFinished(m_index, path, whole, error);
    if (!m_active)
        return; // cancelled from a slot of FileFinished
    if (m_connectionLost || m_index + 1 >= m_items.size()) {
        ++m_index;
        EndRun();
        return;
    }
    m_pause.start(m_pauseMs);
}

void TAdvUploader::Cancel(const QString &reason)
{
    if (!m_active)
        return;
    m_pause.stop();
    if (m_cancelDigest)
        *m_cancelDigest = true;
    ++m_run;
    m_connectionLost = true;
    if (m_writer.Active()) {
        m_writer.Cancel(reason); // ends the file through OnWritten
        return;
    }
    if (m_confirmFd >= 0) {
        EndConfirm(false, reason);
        return;
    }
    if (m_connectTimer.isActive()) {
        disconnect(m_connected);
        disconnect(m_connectError);
        m_connectTimer.stop();
        disconnect(&m_connectTimer, nullptr, this, nullptr);
        if (m_socket)
            m_socket->abort();
    }
    if (m_inFile) {
        // While the digest runs: the current file was not sent.
        m_inFile = false;
        emit FileFinished(m_index, m_items[m_index].path, false, reason);
    }
    ++m_index; // past the current file, or past the one finished before the pause
    EndRun();
}

void TAdvUploader::EndRun()
{
    if (!m_active)
        return;
    m_active = false;
    m_pause.stop();
    disconnect(m_drain);
    const int notTried = std::max<int>(0, static_cast<int>(m_items.size()) - std::max(m_index, 0));
    emit Finished(m_whole, notTried);
}
