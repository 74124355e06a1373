// Why a command was not built, in the display tool's Chinese words: the causes the frame
// builders really give, each matched (no English left, the values carried over).
#include "tools/display/TCommandError.h"

#include "protocol/TCommFuncUtils.h"
#include "protocol/TCommandValues.h"
#include "protocol/TDisplayCommands.h"
#include "protocol/TProtocolError.h"

#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>

// Each case calls a real frame builder with input it refuses, catches the TProtocolError and gives
// its text to TCommandError::Local. The answer is compared with exact Chinese words where the
// table has them. Every answer must also be free of English words and differ from the one for a
// made-up cause.
TEST(TCommandError, TheBuildersCausesAreShownInChinese)
{
    TDisplayCommands commands;
    const struct
    {
        std::function<void()> build;
        // Null leaves out the exact comparison; the two general checks at the end of the loop
        // still run.
        const char *shown;
    } cases[] = {
        {[&] { commands.ShowText(1, TDisplayMode::Fixed, "ü😀"); }, "文字中有显示屏无法显示的字符: ü?"},
        {[&] { commands.SetFillTime(24, 0, 6, 0); }, "小时 24 不在 0 到 23 之间"},
        {[&] { commands.SetFillTime(18, 60, 6, 0); }, "分钟 60 不在 0 到 59 之间"},
        {[&] { commands.SetExpiryReminder(101); }, "提醒天数 101 不在 0 到 100 之间"},
        {[&] { commands.SetVolume(10, TVoiceModule::E6); }, "音量 10 不在 0 到 9 之间"},
        {[&] { commands.SetFillLevel(-10); }, "补光亮度 -10 小于 0"},
        {[&] { commands.SetLineColour(5, 0, TScreenColourType::Tri); }, nullptr},
        {[&] { commands.SetLineColour(1, 40, TScreenColourType::Full); }, nullptr},
        {[&] { commands.SetLane(2); }, "数值 2 不在 0 到 1 之间"},
        {[&] { commands.PlayPhrases("zz"); }, "语音编码不是十六进制字节: zz"},
        {[&] { TCommFuncUtils::DateToHexField(std::chrono::year(2100) / 1 / 1); },
         "日期的年份须在 2000 到 2099 之间, 不能是 2100"},
    };
    // Three letters in a row count as English, so a value carried over, such as zz, passes.
    static const QRegularExpression english(QStringLiteral("[A-Za-z]{3,}"));
    for (const auto &c : cases) {
        QString cause;
        try {
            c.build();
        } catch (const TProtocolError &e) {
            cause = QString::fromUtf8(e.what());
        }
        // An empty cause means no TProtocolError was thrown, and the checks below would say
        // nothing about the builder.
        ASSERT_FALSE(cause.isEmpty()) << (c.shown ? c.shown : "a colour");
        const QString shown = TCommandError::Local(cause);
        if (c.shown)
            EXPECT_EQ(shown, QString::fromUtf8(c.shown)) << cause.toStdString();
        EXPECT_FALSE(shown.contains(english)) << shown.toStdString() << " for " << cause.toStdString();
        EXPECT_NE(shown, TCommandError::Local(QStringLiteral("no builder says this"))) << cause.toStdString();
    }
}
