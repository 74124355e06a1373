/*
 * Turns the English causes of frame builder errors into text for the user by matching them against
 * a table of patterns. Each entry pairs a regular expression with a source text, whose %1 and %2
 * stand for the captured values. The table is constant and the one function keeps no state.
 */
#include "tools/display/TCommandError.h"

#include "infra/TLocalCause.h"

namespace {

// Must stay equal to the context named in the QT_TRANSLATE_NOOP entries, because Qt finds a
// translation by context and source text together.
constexpr const char *kContext = "TCommandError";

// The causes the frame builders give for values the window lets through.
const TCauseForm kForms[] = {
    {R"re(text cannot be written in GBK: (.*))re",
     QT_TRANSLATE_NOOP("TCommandError", "文字中有显示屏无法显示的字符: %1")},
    {R"re(the text "(.*)" holds characters GBK cannot carry)re",
     QT_TRANSLATE_NOOP("TCommandError", "文字 \"%1\" 中有显示屏无法显示的字符")},
    {R"re(the date field holds the years 2000 to 2099, not (-?\d+))re",
     QT_TRANSLATE_NOOP("TCommandError", "日期的年份须在 2000 到 2099 之间, 不能是 %1")},
    {R"re(hour (-?\d+) is outside 0 to 23)re",
     QT_TRANSLATE_NOOP("TCommandError", "小时 %1 不在 0 到 23 之间")},
    {R"re(minute (-?\d+) is outside 0 to 59)re",
     QT_TRANSLATE_NOOP("TCommandError", "分钟 %1 不在 0 到 59 之间")},
    {R"re(reminder days (-?\d+) is outside 0 to 100)re",
     QT_TRANSLATE_NOOP("TCommandError", "提醒天数 %1 不在 0 到 100 之间")},
    {R"re(volume level (-?\d+) is outside 0 to 9)re",
     QT_TRANSLATE_NOOP("TCommandError", "音量 %1 不在 0 到 9 之间")},
    {R"re(fill-lamp intensity (-?\d+) is below 0)re",
     QT_TRANSLATE_NOOP("TCommandError", "补光亮度 %1 小于 0")},
    {R"re(clock fields out of range)re", QT_TRANSLATE_NOOP("TCommandError", "时间超出范围")},
    {R"re(line (-?\d+) is outside 1 to (\d+))re",
     QT_TRANSLATE_NOOP("TCommandError", "行号 %1 不在 1 到 %2 之间")},
    {R"re(.* (-?\d+) is outside 0 to (\d+))re",
     QT_TRANSLATE_NOOP("TCommandError", "数值 %1 不在 0 到 %2 之间")},
    {R"re(colour position (-?\d+) is not in the list of (\d+) colours of a .*)re",
     QT_TRANSLATE_NOOP("TCommandError", "颜色序号 %1 不在这种屏的 %2 种颜色之中")},
    {R"re(phrase codes are not hex bytes: (.*))re",
     QT_TRANSLATE_NOOP("TCommandError", "语音编码不是十六进制字节: %1")},
};

} // namespace

QString TCommandError::Local(const QString &cause)
{
    // "hour 25 is outside 0 to 23" fits both the hour form and the general "outside 0 to" form, so
    // keep special forms ahead of the general one.
    return TLocalCause::Local(kContext, cause, kForms,
                              QT_TRANSLATE_NOOP("TCommandError", "指令参数无效"));
}
