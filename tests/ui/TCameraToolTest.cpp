// Starting the camera makers' programs beside the program: missing, not startable, started
// with the camera's address.
#include "ui/TCameraTool.h"
#include "support/TParkSim.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString S(const char *text) { return QString::fromUtf8(text); }

TEST(TCameraTool, MessagesAndTheStartedProgram)
{
    QTemporaryDir dir;
    const QString seen = dir.filePath(S("seen"));
    // ASSERT_TRUE returns from the function around it, so the lambda has to return void, and a
    // failed open leaves only the lambda, not the test.
    auto write = [&](const char *name, const QByteArray &text, bool executable) {
        QFile f(dir.filePath(S(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        f.setPermissions(executable ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                    : QFile::ReadOwner | QFile::WriteOwner);
    };
    const struct
    {
        int kind;
        const char *message;
    } missing[] = {{1, "当前安装目录中没有 004 工具 "}, {2, "当前安装目录中没有 005 工具 "},
                   {0, ""}, {3, ""}};
    // Has to run while the folder is still empty: kinds 1 and 2 report their missing tool, kinds 0
    // and 3 give an empty message.
    for (const auto &c : missing)
        EXPECT_EQ(TCameraTool::Start(c.kind, S("10.0.0.9"), dir.path()), S(c.message)) << c.kind;

    // The script stores its first argument in `seen`; echo adds the newline expected at the end.
    write("004", "#!/bin/sh\necho \"$1\" > " + seen.toUtf8() + "\n", true);
    write("005", "not a program", false);
    EXPECT_EQ(TCameraTool::Start(2, S("10.0.0.9"), dir.path()),
              S("打开程序出错,电脑有可能没安装WinPcap.exe."));
    EXPECT_EQ(TCameraTool::Start(1, S("10.0.0.9"), dir.path()), QString());
    // The shell creates `seen` empty before echo fills it, so wait for content, not for existence.
    ASSERT_TRUE(kqtest::TParkSim::SpinUntil([&] { return QFile(seen).size() > 0; }, 10000));
    QFile f(seen);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("10.0.0.9\n"));
}

} // namespace
