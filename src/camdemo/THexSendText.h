#pragma once

#include <QByteArray>
#include <QString>

// The serial console's hexadecimal send text: groups of two hexadecimal digits, each followed
// by a blank or the end of the text ("01 FE", "01 FE "). Nothing is sent unless the whole text
// reads: a group without its blank, a character that is not a hexadecimal digit, digits left
// over after the last whole group, or more bytes than the send buffer holds stop the send.
class THexSendText final
{
public:
    static constexpr int MaxBytes = 1024; // the console's send buffer

    enum class TStatus { Ok, BadFormat, BadDigit, TooLong };
    struct TResult
    {
        TStatus status = TStatus::Ok;
        QByteArray bytes;  // when Ok
        QString badGroup;  // the two characters that are not hexadecimal (BadDigit)
    };

    static TResult Parse(const QString &text);

    // The messages the console shows.
    static QString FormatMessage(); // "16进制数据输入格式不正确，参考(00 01 02 F1 F3... )"
    static QString DigitMessage(const QString &group);
    static QString TooLongMessage();
};
