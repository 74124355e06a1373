/*
 * Checks how THexSendText::Parse turns typed text into bytes, with a status that tells a wrong
 * layout from a wrong digit and from too much data. A refused text yields no bytes at all, not the
 * part read so far.
 */
#include "camdemo/THexSendText.h"

#include <gtest/gtest.h>

TEST(THexSendText, ReadsGroupsOfTwoDigitsAndABlank)
{
    using S = THexSendText::TStatus;
    struct TCase { const char *text; S status; QByteArray bytes; };
    // Lengths are given explicitly because the "\x00" row would otherwise be read as an empty
    // string. Empty text is Ok with no bytes.
    const TCase cases[] = {
        {"01 FE", S::Ok, QByteArray("\x01\xFE", 2)},
        {"01 FE ", S::Ok, QByteArray("\x01\xFE", 2)},
        {"01FE", S::BadFormat, {}},
        {"ab cd ef", S::Ok, QByteArray("\xAB\xCD\xEF", 3)},
        {"00", S::Ok, QByteArray("\x00", 1)},
        {"", S::Ok, {}},
        {"01 F", S::BadFormat, {}},   // a digit left after the last whole group
        {"01-FE", S::BadFormat, {}},
        {"0G FE", S::BadDigit, {}},
        {"01 FE  ", S::Ok, QByteArray("\x01\xFE", 2)},
    };
    for (const TCase &c : cases) {
        const THexSendText::TResult r = THexSendText::Parse(QString::fromUtf8(c.text));
        EXPECT_EQ(r.status, c.status) << c.text;
        EXPECT_EQ(r.bytes, c.bytes) << c.text;
    }
    EXPECT_EQ(THexSendText::Parse(QStringLiteral("0G FE")).badGroup, QStringLiteral("0G"));
}

TEST(THexSendText, RefusesMoreBytesThanTheSendBuffer)
{
    QString text;
    for (int i = 0; i < THexSendText::MaxBytes; ++i)
        text += QStringLiteral("5A ");
    EXPECT_EQ(THexSendText::Parse(text).bytes.size(), THexSendText::MaxBytes);
    // The text already held exactly MaxBytes groups and was accepted, trailing blank included. One
    // more group exceeds the limit.
    text += QStringLiteral("5A");
    const THexSendText::TResult r = THexSendText::Parse(text);
    EXPECT_EQ(r.status, THexSendText::TStatus::TooLong);
    EXPECT_TRUE(r.bytes.isEmpty());
}
