// A white list file read with plain reads: what was read is one version of the file, or the
// read ends with a cause when the file changed meanwhile.
#include "sheets/TSheetCause.h"
#include "sheets/TSheetFile.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

QByteArray Bytes(qsizetype n)
{
    QByteArray bytes(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i)
        bytes[i] = static_cast<char>('a' + i % 26);
    return bytes;
}

// The file with its time of last change an hour back, so that a change shows in it too.
void Write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                 QFileDevice::FileModificationTime));
}

} // namespace

// A workbook is read whole, a text file a piece at a time: a change after the file was opened
// (cut short, emptied, grown, saved again as long as before, written over in place) ends
// either with the cause, never with the bytes of another version or a crash.
TEST(TSheetFile, AFileThatChangesAfterItWasOpenedIsNotReadAsIfItHadNot)
{
    const QByteArray bytes = Bytes(3 * 1024 * 1024 + 5);
    const QByteArray other = QByteArray(bytes).replace('a', 'A');
    struct Case
    {
        const char *what;
        std::function<void(const QString &path)> change;
    };
    const Case cases[] = {
        {"cut short", [](const QString &path) { QFile::resize(path, 4096); }},
        {"emptied", [](const QString &path) { QFile::resize(path, 0); }},
        {"grown",
         [](const QString &path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::Append));
             ASSERT_EQ(file.write("more"), 4);
         }},
        {"saved again",
         [&](const QString &path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
             ASSERT_EQ(file.write(other), other.size());
         }},
        {"written over in place",
         [&](const QString &path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             ASSERT_TRUE(file.seek(2 * 1024 * 1024));
             ASSERT_EQ(file.write("XYZ"), 3);
         }},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.xlsx"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Whole, changed between the opening and the reading.
        Write(path, bytes);
        TSheetFile whole(path);
        QString error;
        ASSERT_TRUE(whole.Open(&error)) << error.toStdString();
        c.change(path);
        QByteArray read;
        EXPECT_FALSE(whole.ReadAll(&read, &error));
        EXPECT_EQ(error, TSheetFile::ChangedCause());
        EXPECT_EQ(TSheetCause::Local(error), QStringLiteral("读取时文件被改动"));

        // In pieces, changed after the first.
        Write(path, bytes);
        TSheetFile pieces(path);
        ASSERT_TRUE(pieces.Open(&error)) << error.toStdString();
        QByteArray first;
        bool end = false;
        ASSERT_TRUE(pieces.Read(1024 * 1024, &first, &end, &error)) << error.toStdString();
        EXPECT_EQ(first, bytes.first(1024 * 1024));
        EXPECT_FALSE(end);
        c.change(path);
        QByteArray rest;
        EXPECT_FALSE(pieces.Read(4 * 1024 * 1024, &rest, &end, &error));
        EXPECT_EQ(error, TSheetFile::ChangedCause());
        EXPECT_TRUE(rest.isEmpty());
        // Read again from the start, it is another file than the one opened.
        EXPECT_FALSE(pieces.Rewind(&error));
    }

    // Unchanged: whole, in pieces, again from the start.
    Write(path, bytes);
    TSheetFile file(path);
    QString error;
    ASSERT_TRUE(file.Open(&error)) << error.toStdString();
    EXPECT_EQ(file.Size(), bytes.size());
    EXPECT_EQ(file.Head(8), bytes.first(8));
    QByteArray read;
    ASSERT_TRUE(file.ReadAll(&read, &error)) << error.toStdString();
    EXPECT_TRUE(read == bytes);
    ASSERT_TRUE(file.Rewind(&error));
    read.clear();
    bool end = false;
    while (!end)
        ASSERT_TRUE(file.Read(1024 * 1024, &read, &end, &error)) << error.toStdString();
    EXPECT_TRUE(read == bytes);
}

// The size bound holds for every kind of file, before anything is read; what cannot be opened
// gives the file system's cause.
TEST(TSheetFile, TooLargeOrMissingFilesAreRefusedWhenOpened)
{
    QTemporaryDir dir;
    const QString big = dir.filePath(QStringLiteral("big.xls"));
    Write(big, "x");
    ASSERT_TRUE(QFile::resize(big, TSheetFile::MaxBytes + 1)); // sparse: no disk used
    TSheetFile file(big);
    QString error;
    EXPECT_FALSE(file.Open(&error));
    EXPECT_EQ(error, QStringLiteral("the file is larger than 256 MiB"));

    TSheetFile missing(dir.filePath(QStringLiteral("missing.csv")));
    EXPECT_FALSE(missing.Open(&error));
    EXPECT_EQ(error, QStringLiteral("No such file or directory"));
}
