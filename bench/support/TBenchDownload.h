#pragma once

#include "tools/whitelist/TWhiteListDownload.h"

#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <optional>

// One card download by the white list tool, run to its summary in a local event loop: the
// number of cards the summary reports (-1 when none came within 10 minutes), or none when the
// download did not start. *startSeconds grows by the time Download() took (the cards prepared,
// the start packet queued).
inline std::optional<int> RunToolDownload(const TPlateLines &lines, const QString &board,
                                          double *startSeconds = nullptr)
{
    TWhiteListDownload download;
    QEventLoop loop;
    int downloaded = -1;
    QObject::connect(&download, &TWhiteListDownload::SummaryReady, &loop, [&](const QString &, int ok, int) {
        downloaded = ok;
        loop.quit();
    });
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);
    const auto start = std::chrono::steady_clock::now();
    if (!download.Download(lines, board))
        return std::nullopt;
    if (startSeconds)
        *startSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    loop.exec();
    return downloaded;
}
