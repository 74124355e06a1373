/*
 * Turns typed hexadecimal text into bytes by stepping through it three characters at a time, two
 * digits and a blank. The first problem found decides the status, and the size limit is tested
 * only once the whole text has been read.
 */
#include "camdemo/THexSendText.h"

#include "protocol/THexText.h"

#include <QCoreApplication>

namespace {

int HexValue(QChar c)
{
    // The range test comes before the cast, which could cut a wide character down to a digit:
    // U+0141 would become 0x41, 'A'.
    return c.unicode() < 0x80 ? THexText::DigitValue(static_cast<char>(c.unicode())) : -1;
}

} // namespace

THexSendText::TResult THexSendText::Parse(const QString &text)
{
    TResult result;
    // Adding 1 stands in for the blank the last group may lack: "01 FE" has 5 characters, (5 + 1)
    // / 3 = 2 groups. It also guarantees that at + 1 is inside the text for each group.
    const qsizetype groups = (text.size() + 1) / 3;
    for (qsizetype g = 0; g < groups; ++g) {
        const qsizetype at = g * 3;
        if (at + 2 < text.size() && text.at(at + 2) != QLatin1Char(' ')) {
            result.status = TStatus::BadFormat;
            return result;
        }
        const int high = HexValue(text.at(at));
        const int low = HexValue(text.at(at + 1));
        if (high < 0 || low < 0) {
            result.status = TStatus::BadDigit;
            result.badGroup = text.mid(at, 2);
            return result;
        }
        // "F1" gives 15 * 16 + 1 = 241.
        result.bytes.append(char(high * 16 + low));
    }
    // Characters after the last whole group ("01 F") would be dropped silently.
    for (qsizetype i = groups * 3; i < text.size(); ++i)
        if (text.at(i) != QLatin1Char(' ')) {
            result.status = TStatus::BadFormat;
            result.bytes.clear();
            return result;
        }
    if (result.bytes.size() > MaxBytes) {
        result.status = TStatus::TooLong;
        result.bytes.clear();
    }
    if (result.status != TStatus::Ok)
        result.bytes.clear();
    return result;
}

QString THexSendText::FormatMessage()
{
    return QCoreApplication::translate("THexSendText", "16进制数据输入格式不正确，参考(00 01 02 F1 F3... )");
}

QString THexSendText::DigitMessage(const QString &group)
{
    return QCoreApplication::translate("THexSendText", "'$%1' 不是有效的整数").arg(group);
}

QString THexSendText::TooLongMessage()
{
    return QCoreApplication::translate("THexSendText", "发送数据不能超过1024个字节!");
}
