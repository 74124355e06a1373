// "保存" of the tools' log panes: the pane's text into a UTF-8 text file, a failure shown.
#include "ui/TToolDialogs.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(ToolDialogs, SaveLogWritesThePaneAsUtf8Text)
{
    QTemporaryDir dir;
    QWidget window;
    QPlainTextEdit log(&window);
    log.setPlainText(QStringLiteral("2026-12-18 08:00:00 : 发送指令 : AA55\n接收二维码--> 京A12345"));
    const QString path = dir.filePath(QStringLiteral("log.txt"));
    TToolDialogs::SetSavePathHook([&] { return path; });
    TToolDialogs::SaveLog(&window, &log);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), log.toPlainText() + QLatin1Char('\n'));

    // A folder that cannot be written: a message box, the pane untouched.
    TToolDialogs::SetSavePathHook([] { return QStringLiteral("/nonexistent/folder/log.txt"); });
    TToolDialogs::SaveLog(&window, &log);
    const auto boxes = window.findChildren<QMessageBox *>();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0]->text().startsWith(QStringLiteral("保存失败")));
    EXPECT_FALSE(log.toPlainText().isEmpty());
    // Cancelled: nothing happens.
    TToolDialogs::SetSavePathHook([] { return QString(); });
    TToolDialogs::SaveLog(&window, &log);
    EXPECT_EQ(window.findChildren<QMessageBox *>().size(), 1);
    TToolDialogs::SetSavePathHook(nullptr);
}

} // namespace
