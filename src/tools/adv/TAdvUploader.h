#pragma once

#include "tools/adv/TAdvStreamWriter.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QSocketNotifier>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include <QTcpSocket>

// One file to upload and the type byte its header carries (1 pictures, 2 videos, 3 texts,
// 4 all files).
struct TAdvUploadItem final
{
    QString path;
    std::uint8_t type = 4;
};

// Uploads files to an advertising board over its file connection (port 12021), one after
// another: for each, the MD5 is computed in a first pass on a pool thread (the file is read in
// pieces, never held whole), then the 128-byte header and the file's bytes are streamed by a
// TAdvStreamWriter, then it pauses PauseMs before the next file.
//
// The board sends no receipt, so a file counts as sent only when the board confirmed it: after
// its last byte the uploader shuts down the write side and waits for the board to close the
// connection in order (it has then read everything up to the end). A reset, a close before the
// last byte, or no close within the stall time-out is "not sent". So every file has a file
// connection of its own: the next file reconnects to the same address and port (within
// ConnectTimeoutMs). Whatever the board sends on the file connection is read and dropped
// (counted in DrainedBytes()), never kept.
//
// A file that does not exist is skipped (FileFinished with whole false and an empty error; the
// session logs it). A file the header cannot describe (name over 82 GBK bytes, 4 GiB or more,
// a name GBK cannot carry) or that cannot be read fails on its own and the next file is tried.
// A failure of the connection (closed, write error, a stall) or Cancel() aborts the file
// connection, since the board would read the rest as a new header, and ends the run: the files
// not tried are counted in Finished().
//
// GUI (or any event-loop) thread. The socket is not owned; it must outlive the run or Cancel()
// must be called first.
class TAdvUploader final : public QObject
{
    Q_OBJECT

public:
    static constexpr int PauseMs = 1600;
    static constexpr int ConnectTimeoutMs = 5000;

    explicit TAdvUploader(QObject *parent = nullptr);
    ~TAdvUploader() override;

    void SetStallTimeout(int ms) { m_writer.SetStallTimeout(ms); }
    void SetConnectTimeout(int ms) { m_connectTimeoutMs = ms; }
    // Bytes the board sent on the file connection during the run (read and dropped).
    qint64 DrainedBytes() const { return m_drained; }
    void SetPause(int ms) { m_pauseMs = ms; }

    // Starts the run. `nextSequence` gives the sequence number of each header (the tool's
    // counter). False when a run is active or the socket is not connected.
    bool Start(QTcpSocket *socket, QList<TAdvUploadItem> items,
               std::function<std::uint8_t()> nextSequence);
    // Ends the run now (the current file fails with `reason`).
    void Cancel(const QString &reason);
    bool Active() const { return m_active; }

    // MD5 of a file as 32 lower-case hex digits, read in pieces; empty with *error when it
    // cannot be read; empty too when *cancel becomes true. Any thread.
    static QString Md5Hex(const QString &path, QString *error,
                          const std::atomic<bool> *cancel = nullptr);

signals:
    void FileStarted(int index, const QString &path);
    void Progress(qint64 written, qint64 total);
    // whole: every byte written and the board closed the connection in order after the last
    // one. A skipped (missing) file comes with whole false and an empty error.
    void FileFinished(int index, const QString &path, bool whole, const QString &error);
    // The run ended: how many files were sent whole, and how many were not tried because the
    // connection failed or the run was cancelled.
    void Finished(int whole, int notTried);

private:
    void Next();
    void OnDigest(quint64 run, const QString &md5, const QString &error);
    void OnWritten(bool whole, const QString &error);
    void StartFile();
    void Reconnect();
    void Confirm();
    void OnConfirmReadable();
    void EndConfirm(bool whole, const QString &error);
    void Drain();
    void EndFile(bool whole, const QString &error);
    void EndRun();

    QPointer<QTcpSocket> m_socket;
    QList<TAdvUploadItem> m_items;
    std::function<std::uint8_t()> m_nextSequence;
    TAdvStreamWriter m_writer;
    QTimer m_pause;
    int m_pauseMs = PauseMs;
    int m_index = -1;
    int m_whole = 0;
    bool m_active = false;
    bool m_connectionLost = false;
    bool m_inFile = false; // between FileStarted and FileFinished
    qint64 m_size = 0;
    quint64 m_run = 0; // tells a late digest of an abandoned file from the current one
    std::shared_ptr<std::atomic<bool>> m_cancelDigest;
    QString m_host;
    quint16 m_port = 0;
    int m_connectTimeoutMs = ConnectTimeoutMs;
    QTimer m_connectTimer;
    QMetaObject::Connection m_connected, m_connectError;
    // The confirmation: the connection's descriptor (taken from the socket), its notifier and
    // the time-out.
    int m_confirmFd = -1;
    std::unique_ptr<QSocketNotifier> m_confirmNotifier;
    QTimer m_confirmTimer;
    qint64 m_drained = 0;
    QMetaObject::Connection m_drain;
};
