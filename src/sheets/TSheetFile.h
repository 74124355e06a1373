#pragma once

#include "sheets/TCsvSheetReader.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <ctime>

// A white list file read with plain reads, never through a mapping: a mapped file that another
// program cuts short while it is read kills the process on the first page past the new end.
// The size and the time of the last change are taken when the file is opened; a read that
// ends before that size, or a file whose size or time of last change moves while it is read,
// ends the reading with ChangedCause(): what was read is one version of the file or nothing.
// Files larger than MaxBytes are refused when opened. One thread at a time.
class TSheetFile final : public TCsvInput
{
public:
    static constexpr qint64 MaxBytes = 256LL * 1024 * 1024;

    explicit TSheetFile(const QString &path);

    // False with the file system's cause, for a device, pipe or socket (NotAPlainFileCause), or
    // when the file is larger than MaxBytes.
    bool Open(QString *error);
    qint64 Size() const { return m_size; }
    // Up to n bytes from the start (what there is), to tell the kind of file.
    QByteArray Head(qsizetype n);
    // The whole file.
    bool ReadAll(QByteArray *bytes, QString *error);

    // TCsvInput: want bytes at a time (fewer at the end), after the last ones read.
    bool Read(qsizetype want, QByteArray *to, bool *end, QString *error) override;
    bool Rewind(QString *error) override;

    static QString ChangedCause();
    // Open's cause for a path that names a device, a pipe or a socket.
    static QString NotAPlainFileCause();

private:
    // False with ChangedCause when the size or the time of the last change moved.
    bool Unchanged(QString *error) const;

    QFile m_file;
    qint64 m_size = 0;
    timespec m_changed{};
    qint64 m_offset = 0;
};
