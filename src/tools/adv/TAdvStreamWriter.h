#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <QTcpSocket>

// Writes one message to a connected TCP socket without holding the event loop: a head, the
// content of a file read from disk in pieces, and a tail. The socket's write buffer is kept
// topped up to a bound and refilled as the system takes the bytes, so the file is never held
// whole in memory and the window stays responsive.
//
// The message is "whole" when every byte was handed to the system on a connection that stayed
// up. A closed or failed connection, a file that cannot be read or is shorter than announced,
// a stall (no byte taken for StallTimeout()) or Cancel() end it early. After a failure the
// socket carries part of a message; the caller decides whether to close it.
//
// GUI (or any event-loop) thread; the socket must live on the same thread.
class TAdvStreamWriter final : public QObject
{
    Q_OBJECT

public:
    static constexpr int DefaultStallMs = 30000;
    static constexpr qint64 PieceBytes = 4096;          // one read from the file
    static constexpr qint64 BufferedBytes = 1024 * 1024; // at most this much in the socket's buffer

    explicit TAdvStreamWriter(QObject *parent = nullptr);
    ~TAdvStreamWriter() override;

    void SetStallTimeout(int ms) { m_stallMs = ms; }
    int StallTimeout() const { return m_stallMs; }

    // Starts writing head + the first fileSize bytes of filePath (none when empty) + tail.
    // False with *error when the file cannot be opened or a message is still being written.
    bool Start(QTcpSocket *socket, const QByteArray &head, const QString &filePath,
               qint64 fileSize, const QByteArray &tail, QString *error);
    // Ends the message now: Finished(false, reason). Nothing when none is being written.
    void Cancel(const QString &reason);
    bool Active() const { return m_socket != nullptr; }

    qint64 Total() const { return m_total; }
    qint64 Written() const { return m_written; }

signals:
    // Bytes handed to the system so far, of the message's total.
    void Progress(qint64 written, qint64 total);
    // Once per Start(): whole, or why not.
    void Finished(bool whole, const QString &error);

private:
    void Fill();
    void OnBytesWritten(qint64 count);
    void OnStall();
    void Finish(bool whole, const QString &error);

    QPointer<QTcpSocket> m_socket;
    QFile m_file;
    QByteArray m_tail;
    qint64 m_fileLeft = 0;  // file bytes still to read
    bool m_tailQueued = false;
    qint64 m_total = 0;     // bytes of the whole message
    qint64 m_queued = 0;    // bytes handed to the socket
    qint64 m_written = 0;   // bytes the socket reported as written
    int m_stallMs = DefaultStallMs;
    QTimer m_stall;
    QList<QMetaObject::Connection> m_connections;
};
