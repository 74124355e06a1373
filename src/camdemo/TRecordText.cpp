/*
 * Turns the numbers of a query record into display text and reads an expiry text back as a date
 * and a time. The functions are static and share no state, so the two expiry readers can be called
 * on the same string in either order. Unknown codes give an empty string; text that cannot be read
 * gives an invalid QDate or QTime, which a caller can test with isValid().
 */
#include "camdemo/TRecordText.h"

#include <QCoreApplication>

#include <QStringList>

QString TRecordText::DateTime(int year, int month, int day, int hour, int minute, int second)
{
    // Pads everything but the year to two digits, so 2024, 3, 5, 7, 8, 9 gives "2024-03-05
    // 07:08:09". The numbers are not range-checked.
    return QString::asprintf("%d-%.2d-%.2d %.2d:%.2d:%.2d", year, month, day, hour, minute, second);
}

QString TRecordText::TriggerType(int kind)
{
    switch (kind) {
    case 1: return QCoreApplication::translate("TRecordText", "稳定结果");
    case 2: return QCoreApplication::translate("TRecordText", "手动触发");
    case 3: return QCoreApplication::translate("TRecordText", "地感触发");
    case 4: return QCoreApplication::translate("TRecordText", "虚拟线圈");
    default: return {};
    }
}

QString TRecordText::Colour(int code)
{
    switch (code) {
    case 0: return QCoreApplication::translate("TRecordText", "未知");
    case 1: return QCoreApplication::translate("TRecordText", "蓝色");
    case 2: return QCoreApplication::translate("TRecordText", "黄色");
    case 3: return QCoreApplication::translate("TRecordText", "白色");
    case 4: return QCoreApplication::translate("TRecordText", "黑色");
    case 5: return QCoreApplication::translate("TRecordText", "绿色");
    default: return {};
    }
}

QDate TRecordText::ExpiryDate(const QString &text)
{
    // Ten characters hold the date only when month and day are padded: "2024-3-5 07:08:09" leaves
    // "5 0" as the day, which is no number, and the result is invalid.
    const QStringList parts = text.left(10).split(QLatin1Char('-'));
    if (parts.size() != 3)
        return {};
    bool okY = false, okM = false, okD = false;
    const QDate date(parts[0].toInt(&okY), parts[1].toInt(&okM), parts[2].toInt(&okD));
    return okY && okM && okD ? date : QDate();
}

QTime TRecordText::ExpiryTime(const QString &text)
{
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    if (blank < 0)
        return {};
    const QStringList parts = text.mid(blank + 1).trimmed().split(QLatin1Char(':'));
    if (parts.size() != 3)
        return {};
    bool okH = false, okM = false, okS = false;
    const QTime time(parts[0].toInt(&okH), parts[1].toInt(&okM), parts[2].toInt(&okS));
    // A failed toInt yields 0, a valid hour, minute or second, so without the flags "xx:10:20"
    // would pass as 00:10:20.
    return okH && okM && okS ? time : QTime();
}
