/*
 * Reads a file through its open handle and makes sure that all pieces come from one version of it.
 * Open records size and modification time, and Read and Rewind compare them again through
 * Unchanged, so Open has to succeed before anything else is called. Read moves along m_offset,
 * while Head reads from the start without touching it. Reads use pread with explicit offsets, so
 * the handle's own position plays no part.
 */
#include "sheets/TSheetFile.h"

#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

TSheetFile::TSheetFile(const QString &path) : m_file(path) {}

bool TSheetFile::Open(QString *error)
{
    // A pipe would hold the open until a writer came, a device would never end: neither is a
    // white list. (A folder gets the file system's own cause from the open.)
    const QFileInfo info(m_file.fileName());
    if (info.exists() && !info.isDir() && !info.isFile()) {
        *error = NotAPlainFileCause();
        return false;
    }
    if (!m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        *error = m_file.errorString();
        return false;
    }
    // The open handle is asked and not the path, so the size and time belong to the very file that
    // will be read.
    struct stat st{};
    if (fstat(m_file.handle(), &st) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // Anything but a plain file (a device, a pipe) is read as empty.
    m_size = S_ISREG(st.st_mode) ? static_cast<qint64>(st.st_size) : 0;
    m_changed = st.st_mtim;
    m_offset = 0;
    if (m_size > MaxBytes) {
        *error = QStringLiteral("the file is larger than %1 MiB").arg(MaxBytes / 1024 / 1024);
        return false;
    }
    return true;
}

// A read error only makes the result shorter, so the caller must cope with fewer than n bytes,
// even none.
QByteArray TSheetFile::Head(qsizetype n)
{
    QByteArray head(static_cast<qsizetype>(std::min<qint64>(n, m_size)), Qt::Uninitialized);
    qsizetype got = 0;
    while (got < head.size()) {
        const ssize_t r = pread(m_file.handle(), head.data() + got,
                                static_cast<size_t>(head.size() - got), got);
        // A signal interrupted the call before it read anything; the same read is tried again.
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        got += r;
    }
    head.truncate(got);
    return head;
}

bool TSheetFile::ReadAll(QByteArray *bytes, QString *error)
{
    bytes->clear();
    bool end = false;
    // Rewind comes first because an earlier Read may have left m_offset further on.
    return Rewind(error) && Read(m_size, bytes, &end, error);
}

// Appends to *to, and on failure cuts it back to the length it had. With a size of 10 and a want
// of 4, three calls add 4, 4 and 2 bytes, and the third sets *end; a further call adds nothing and
// sets it again.
bool TSheetFile::Read(qsizetype want, QByteArray *to, bool *end, QString *error)
{
    const qsizetype n = static_cast<qsizetype>(std::min<qint64>(want, m_size - m_offset));
    const qsizetype at = to->size();
    to->resize(at + n);
    qsizetype got = 0;
    while (got < n) {
        const ssize_t r = pread(m_file.handle(), to->data() + at + got,
                                static_cast<size_t>(n - got), m_offset + got);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0) {
            to->truncate(at);
            *error = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        if (r == 0) { // the file ends before the size it had
            to->truncate(at);
            *error = ChangedCause();
            return false;
        }
        got += r;
    }
    m_offset += n;
    *end = m_offset >= m_size;
    // Checked after the bytes are in, so a change made during this read, the last one included, is
    // noticed before they are handed on.
    if (!Unchanged(error)) {
        to->truncate(at);
        return false;
    }
    return true;
}

bool TSheetFile::Rewind(QString *error)
{
    m_offset = 0;
    // A second pass must see the same version as the first, so a change between the two fails
    // here.
    return Unchanged(error);
}

QString TSheetFile::NotAPlainFileCause()
{
    return QStringLiteral("not a plain file (a device, a pipe or a socket)");
}

QString TSheetFile::ChangedCause()
{
    return QStringLiteral("the file changed while it was read");
}

bool TSheetFile::Unchanged(QString *error) const
{
    struct stat st{};
    if (fstat(m_file.handle(), &st) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // The size is worked out by the same rule as in Open; otherwise a file that is not a regular
    // one would seem to have changed.
    const qint64 size = S_ISREG(st.st_mode) ? static_cast<qint64>(st.st_size) : 0;
    if (size != m_size || st.st_mtim.tv_sec != m_changed.tv_sec ||
        st.st_mtim.tv_nsec != m_changed.tv_nsec) {
        *error = ChangedCause();
        return false;
    }
    return true;
}
