/*
 * Streams head, file and tail into a borrowed socket, driven by the socket's own bytesWritten
 * signal. Start() queues the head and calls Fill(), which tops up the buffer; each
 * OnBytesWritten() counts progress, restarts the stall timer and calls Fill() again. Success,
 * socket errors, stalls and Cancel() all end in Finish(), which resets the state and emits
 * Finished.
 */
#include "tools/adv/TAdvStreamWriter.h"

#include <QTcpSocket>

TAdvStreamWriter::TAdvStreamWriter(QObject *parent) : QObject(parent)
{
    m_stall.setSingleShot(true);
    connect(&m_stall, &QTimer::timeout, this, &TAdvStreamWriter::OnStall);
}

// The socket is not owned and may live on, so its signals are cut; no Finished is emitted.
TAdvStreamWriter::~TAdvStreamWriter()
{
    for (const auto &c : m_connections)
        disconnect(c);
}

bool TAdvStreamWriter::Start(QTcpSocket *socket, const QByteArray &head, const QString &filePath,
                             qint64 fileSize, const QByteArray &tail, QString *error)
{
    if (Active()) {
        *error = tr("上一个传输还在进行");
        return false;
    }
    if (!socket || socket->state() != QAbstractSocket::ConnectedState) {
        *error = tr("未连接");
        return false;
    }
    m_file.close();
    if (!filePath.isEmpty()) {
        m_file.setFileName(filePath);
        if (!m_file.open(QIODevice::ReadOnly)) {
            *error = m_file.errorString();
            return false;
        }
    }
    m_socket = socket;
    m_tail = tail;
    m_fileLeft = filePath.isEmpty() ? 0 : fileSize;
    m_tailQueued = false;
    m_total = head.size() + m_fileLeft + tail.size();
    m_queued = 0;
    m_written = 0;
    m_connections = {
        connect(socket, &QTcpSocket::bytesWritten, this, &TAdvStreamWriter::OnBytesWritten),
        connect(socket, &QTcpSocket::disconnected, this,
                [this] { Finish(false, tr("连接已关闭")); }),
        connect(socket, &QTcpSocket::errorOccurred, this,
                [this] { Finish(false, m_socket ? m_socket->errorString() : QString()); }),
    };
    // The bytes already waiting in the socket (an earlier frame) go out first; they count as
    // progress of nobody.
    m_written = -socket->bytesToWrite();
    // The negative start is taken before the head is queued, so only earlier bytes count against
    // it: with 12 waiting, m_written begins at -12.
    if (!head.isEmpty()) {
        if (socket->write(head) != head.size()) {
            Finish(false, socket->errorString());
            // True although the write failed: Finish() has already reported it, and false is kept
            // for a message that never began.
            return true;
        }
        m_queued += head.size();
    }
    // Started before Fill(), which may finish the message at once; started afterwards, the timer
    // would run on with no message.
    m_stall.start(m_stallMs);
    Fill();
    return true;
}

void TAdvStreamWriter::Fill()
{
    QTcpSocket *const socket = m_socket;
    if (!socket)
        return;
    char piece[PieceBytes];
    // A 10000-byte file is read as 4096, 4096 and 1808 bytes. If the file ends early, read()
    // returns 0 and the message fails with the count still missing.
    while (m_fileLeft > 0 && socket->bytesToWrite() < BufferedBytes) {
        const qint64 want = std::min(m_fileLeft, PieceBytes);
        const qint64 got = m_file.read(piece, want);
        if (got <= 0) {
            Finish(false, got < 0 ? m_file.errorString()
                                  : tr("文件提前结束, 还差%1字节").arg(m_fileLeft));
            return;
        }
        if (socket->write(piece, got) != got) {
            Finish(false, socket->errorString());
            return;
        }
        m_fileLeft -= got;
        m_queued += got;
    }
    // Fill() runs again after the last piece, so the flag keeps the tail from being queued twice.
    if (m_fileLeft == 0 && !m_tailQueued) {
        m_tailQueued = true;
        m_file.close();
        if (!m_tail.isEmpty() && socket->write(m_tail) != m_tail.size()) {
            Finish(false, socket->errorString());
            return;
        }
        m_queued += m_tail.size();
    }
    // Queued is not enough: the socket must have reported the full total and hold nothing more.
    if (m_tailQueued && m_written >= m_total && socket->bytesToWrite() == 0)
        Finish(true, QString());
}

void TAdvStreamWriter::OnBytesWritten(qint64 count)
{
    if (!m_socket)
        return;
    m_written += count;
    m_stall.start(m_stallMs);
    // A slot may cancel here; Fill() checks the socket again.
    emit Progress(std::max<qint64>(0, m_written), m_total);
    Fill();
}

void TAdvStreamWriter::OnStall()
{
    if (m_socket)
        Finish(false, tr("广告机%1秒未接收数据").arg(m_stallMs / 1000.0));
}

void TAdvStreamWriter::Cancel(const QString &reason)
{
    if (m_socket)
        Finish(false, reason);
}

void TAdvStreamWriter::Finish(bool whole, const QString &error)
{
    // m_socket turns null by itself if the socket is destroyed, so the connection list also tells
    // whether a message is open.
    if (!m_socket && m_connections.isEmpty())
        return;
    for (const auto &c : m_connections)
        disconnect(c);
    // Everything is reset before Finished is emitted, so a slot sees Active() false and may start
    // the next message.
    m_connections.clear();
    m_socket = nullptr;
    m_stall.stop();
    m_file.close();
    m_tail.clear();
    emit Finished(whole, error);
}
