/*
 * Keeps the last sequence number in a small text file that stays open and locked for the object's
 * lifetime. The constructor reads the number under the lock and Store rewrites it through the same
 * descriptor. With no usable descriptor, m_last alone carries the count within the run.
 */
#include "cli/TSendSequence.h"

#include <QDir>
#include <QStandardPaths>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

TSendSequence::TSendSequence()
{
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
        QStringLiteral("/ledctl");
    if (folder.startsWith(QLatin1Char('/')) && QDir().mkpath(folder)) {
        const QByteArray path = QFile::encodeName(folder + QStringLiteral("/sequence"));
        m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    }
    if (m_fd < 0)
        return;
    // Waits while another run holds the lock, so the number read below already includes what that
    // run stored.
    if (::flock(m_fd, LOCK_EX) != 0) {
        ::close(m_fd);
        m_fd = -1;
        return;
    }
    char text[8] = {};
    const ssize_t n = ::pread(m_fd, text, sizeof text - 1, 0);
    if (n > 0) {
        int value = 0;
        int digits = 0;
        for (ssize_t i = 0; i < n && text[i] >= '0' && text[i] <= '9'; ++i, ++digits)
            value = value * 10 + (text[i] - '0');
        // Anything else than a number from 0 to 255 counts as a fresh start.
        if (digits > 0 && digits <= 3 && value <= 255)
            m_last = value;
    }
}

TSendSequence::~TSendSequence()
{
    if (m_fd >= 0)
        ::close(m_fd); // also releases the lock
}

void TSendSequence::Store(int last)
{
    // Wraps to one byte: 256 is kept as 0, and Next() then gives 1.
    m_last = last & 0xFF;
    if (m_fd < 0)
        return;
    const std::string text = std::to_string(m_last) + '\n';
    if (::ftruncate(m_fd, 0) == 0)
        (void)!::pwrite(m_fd, text.data(), text.size(), 0);
}
