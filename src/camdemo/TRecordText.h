#pragma once

#include <QDate>
#include <QString>
#include <QTime>

// Texts of the rows that the white-list and plate-query dialogs show, and the expiry text read
// back by the edit dialog.
class TRecordText final
{
public:
    // "%d-%.2d-%.2d %.2d:%.2d:%.2d"
    static QString DateTime(int year, int month, int day, int hour, int minute, int second);
    // Kind byte of a query result: 1 "稳定结果", 2 "手动触发", 3 "地感触发", 4 "虚拟线圈", else "".
    static QString TriggerType(int kind);
    // Colour code: 0 "未知", 1 "蓝色", 2 "黄色", 3 "白色", 4 "黑色", 5 "绿色", else "".
    static QString Colour(int code);

    // An expiry text as the white list shows it: the date from its first ten characters
    // (year-month-day), the time from the characters after the blank (hour:minute:second).
    // Invalid parts come back invalid.
    static QDate ExpiryDate(const QString &text);
    static QTime ExpiryTime(const QString &text);
};
