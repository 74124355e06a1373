/*
 * Supplies the entries of the serial parameter lists and finds the list position for a stored
 * value. Parity and stop bit positions are computed from the value, not searched for, so
 * reordering those lists means changing their position functions too.
 */
#include "camdemo/TSerialParamRules.h"

#include <QCoreApplication>

QStringList TSerialParamRules::Ports()
{
    return {QStringLiteral("1"), QStringLiteral("2")};
}

QStringList TSerialParamRules::BaudRates()
{
    return {QStringLiteral("2400"),  QStringLiteral("4800"),  QStringLiteral("9600"),
            QStringLiteral("19200"), QStringLiteral("38400"), QStringLiteral("57600"),
            QStringLiteral("115200")};
}

QStringList TSerialParamRules::Parities()
{
    return {QCoreApplication::translate("TSerialParamRules", "无校验"), QCoreApplication::translate("TSerialParamRules", "奇校验"), QCoreApplication::translate("TSerialParamRules", "偶校验")};
}

QStringList TSerialParamRules::StopBits()
{
    return {QStringLiteral("1"), QStringLiteral("2")};
}

QStringList TSerialParamRules::DataBits()
{
    return {QStringLiteral("8")};
}

int TSerialParamRules::BaudPositionOf(int baud)
{
    // Looks for the number's decimal text, so 9600 gives position 2, and a rate added to the list
    // is found without a change here.
    return int(BaudRates().indexOf(QString::number(baud)));
}

int TSerialParamRules::ParityPositionOf(int parity)
{
    return parity >= 0 && parity <= 2 ? parity : -1;
}

int TSerialParamRules::StopBitPositionOf(int stopBits)
{
    return stopBits == 1 || stopBits == 2 ? stopBits - 1 : -1;
}
