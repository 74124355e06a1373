#pragma once

#include <QDateTime>
#include <QString>

// One white list entry as the cameras take it: a plate without blanks and the period in which
// it may pass. Made by the white list import, read by a camera adapter's DownloadWhiteList.
// A plain value record; copy it freely between threads.
struct TBlackWhiteDto final
{
    QString plate;       // plate text, every blank removed
    QDateTime endDate;   // last moment of validity
    QDateTime startDate; // first moment of validity
};
