/*
 * Converts number box text to an int and words the error.
 */
#include "camdemo/TNumberText.h"

#include <QCoreApplication>

std::optional<int> TNumberText::ToInt(const QString &text)
{
    bool ok = false;
    // Empty text, "0x1F" and 2147483648 all clear ok.
    const int value = text.trimmed().toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

QString TNumberText::NotANumberMessage(const QString &text)
{
    return QCoreApplication::translate("TNumberText", "'%1' 不是有效的整数").arg(text);
}
