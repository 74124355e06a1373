#pragma once

#include <QDateTime>
#include <QString>

// One card (a plate) of a card download: its number as stored by the data source (the GBK
// bytes of the plate as frame text, padded with "FF" to at least 20 digits) and its period.
struct TCardDate final
{
    QString cardNumber;
    QDateTime startDate;
    QDateTime endDate;
};
