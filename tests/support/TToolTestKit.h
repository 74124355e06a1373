#pragma once

#include "camera/TCameraLink.h"

#include <QList>
#include <QStringList>

#include <atomic>
#include <mutex>

class QWidget;

namespace kqtest {

// A camera as the tool windows see it, recording what they hand it.
class TFakeCamera final : public TCameraLink
{
public:
    bool SendData(const QString &address, const QString &frameText,
                  const QByteArray &bytes) override;
    bool IsConnected() override { return connected; }
    bool DownloadWhiteList(int kind, const std::vector<TBlackWhiteDto> &entries) override;

    std::atomic<bool> connected{true};
    bool acceptFrames = true;
    bool downloadResult = true;
    QStringList frames;    // "address frameText" per SendData whose bytes matched the text
    std::vector<TBlackWhiteDto> downloaded;
    int downloadKind = -1;
    std::atomic<int> downloads{0};
    std::mutex lock;
};

// The texts of the tool message boxes (TToolDialogs) open under `parent`, oldest first.
QStringList MessageTexts(const QWidget *parent);
// Their window titles, in the same order.
QStringList MessageTitles(const QWidget *parent);
// Closes them all.
void CloseMessages(QWidget *parent);

} // namespace kqtest
