/*
 * Fills a camera vehicle record from the values of a dialog. An empty return means the record is
 * complete; any other return is the message to show, and the record must then not be used.
 */
#include "camdemo/TWhiteListVehicle.h"

#include <QCoreApplication>

#include "camdemo/TPlateText.h"

QString TWhiteListVehicle::Build(int id, const QString &plate, bool enabled,
                                 const QDateTime &expiry, bool alarm, bool plateAgain,
                                 KqLPRVehicle *vehicle)
{
    *vehicle = KqLPRVehicle{};
    // The record has been cleared by now, so a refused plate also wipes what it held before.
    // Trimming serves this test alone; the plate goes on to ToField as it was given.
    if (plate.trimmed().isEmpty())
        return QCoreApplication::translate("TWhiteListVehicle", "车牌号不能为空!");
    if (!TPlateText::ToField(plate, vehicle->plate, sizeof vehicle->plate))
        return QCoreApplication::translate("TWhiteListVehicle", "车牌号不能超过31个字节!");
    if (plateAgain)
        TPlateText::ToField(plate, vehicle->plate2, sizeof vehicle->plate2);
    vehicle->id = id;
    vehicle->flag36 = 1;
    vehicle->flag48 = 1;
    vehicle->flag76 = 1;
    vehicle->enabled = enabled ? 1 : 0;
    vehicle->alarm = alarm ? 1 : 0;
    const QDate date = expiry.date();
    const QTime time = expiry.time();
    // Expiry is stored as six 16-bit words in the order year, month, day, hour, minute, second;
    // milliseconds are dropped.
    vehicle->expiry[0] = uint16_t(date.year());
    vehicle->expiry[1] = uint16_t(date.month());
    vehicle->expiry[2] = uint16_t(date.day());
    vehicle->expiry[3] = uint16_t(time.hour());
    vehicle->expiry[4] = uint16_t(time.minute());
    vehicle->expiry[5] = uint16_t(time.second());
    return {};
}
