#include "tools/adv/TAdvUploader.h"

#include "protocol/TAdvMessages.h"
#include "protocol/TProtocolError.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>
#include <QThreadPool>

TAdvUploader::TAdvUploader(QObject *parent) : QObject(parent)
{
    m_pause.setSingleShot(true);
    connect(&m_pause, &QTimer::timeout, this, &TAdvUploader::Next);
    connect(&m_writer, &TAdvStreamWriter::Progress, this, &TAdvUploader::Progress);
    connect(&m_writer, &TAdvStreamWriter::Finished, this, &TAdvUploader::OnWritten);
}

TAdvUploader::~TAdvUploader()
{
    if (m_cancelDigest)
        *m_cancelDigest = true;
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
    if (m_index >= m_items.size() || !m_socket ||
        m_socket->state() != QAbstractSocket::ConnectedState) {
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
    }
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
    const int notTried = std::max<int>(0, static_cast<int>(m_items.size()) - std::max(m_index, 0));
    emit Finished(m_whole, notTried);
}
