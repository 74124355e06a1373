/*
 * Checks the 256-byte receive buffer: what it keeps when an arrival does not fit, and how it shows
 * its bytes.
 */
#include "camdemo/TSerialRecvBuffer.h"

#include <gtest/gtest.h>

TEST(TSerialRecvBuffer, AnArrivalThatOverflowsStartsTheBufferAgain)
{
    TSerialRecvBuffer buffer;
    buffer.Append(QByteArray(100, 'a'));
    // 100 + 200 would exceed 256, so the old bytes are dropped and only the new 200 remain. The
    // next 56 fit exactly and are appended.
    buffer.Append(QByteArray(200, 'b'));
    EXPECT_EQ(buffer.Bytes(), QByteArray(200, 'b'));
    buffer.Append(QByteArray(56, 'c')); // exactly full
    EXPECT_EQ(buffer.Bytes().size(), 256);
    buffer.Append(QByteArray(300, 'd')); // cut to 256, after starting again
    EXPECT_EQ(buffer.Bytes(), QByteArray(256, 'd'));
}

TEST(TSerialRecvBuffer, ShowsHexOrTextUpToTheFirstZero)
{
    TSerialRecvBuffer buffer;
    // The explicit length keeps the zero and the two bytes after it in the array.
    buffer.Append(QByteArray("AB\0CD", 5));
    EXPECT_EQ(buffer.Show(true), QStringLiteral("41 42 00 43 44 "));
    EXPECT_EQ(buffer.Show(false), QStringLiteral("AB"));
    TSerialRecvBuffer gbk;
    gbk.Append(QByteArray("\xC4\xE3\xBA\xC3", 4)); // GBK of "你好"
    EXPECT_EQ(gbk.Show(false), QStringLiteral("你好"));
}
