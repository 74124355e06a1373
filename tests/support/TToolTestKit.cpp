/*
 * Plays the camera for the tool windows and reads the message boxes they open. The fake records
 * each call under its lock and answers with the result the test set; the message functions share
 * Boxes, which skips hidden boxes, so a closed one no longer counts.
 */
#include "support/TToolTestKit.h"


#include <QMessageBox>
#include <QWidget>
#include <gtest/gtest.h>

namespace kqtest {

bool TFakeCamera::SendData(const QString &address, const QString &frameText,
                           const QByteArray &bytes)
{
    std::lock_guard guard(lock);
    // The text has to be upper-case hex without separators: bytes 0A FF match "0AFF". A mismatch
    // shows in frames, not in the return value.
    const bool same = QString::fromLatin1(bytes.toHex().toUpper()) == frameText;
    frames << address + QLatin1Char(' ') + (same ? frameText : QStringLiteral("<bytes differ>"));
    return acceptFrames;
}

bool TFakeCamera::DownloadWhiteList(int kind, const std::vector<TBlackWhiteDto> &entries)
{
    std::lock_guard guard(lock);
    downloadKind = kind;
    downloaded = entries;
    // Counted last, so a test polling this atomic finds the list already stored.
    ++downloads;
    return downloadResult;
}

namespace {

QList<QMessageBox *> Boxes(const QWidget *parent)
{
    QList<QMessageBox *> out;
    for (QMessageBox *box : parent->findChildren<QMessageBox *>(QStringLiteral("msgTool")))
        if (box->isVisible())
            out << box;
    return out;
}

} // namespace

QStringList MessageTexts(const QWidget *parent)
{
    QStringList out;
    for (QMessageBox *box : Boxes(parent)) {
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        out << box->text();
    }
    return out;
}

QStringList MessageTitles(const QWidget *parent)
{
    QStringList out;
    for (QMessageBox *box : Boxes(parent))
        out << box->windowTitle();
    return out;
}

void CloseMessages(QWidget *parent)
{
    for (QMessageBox *box : Boxes(parent))
        box->close();
}

} // namespace kqtest
