/*
 * Maps a device kind to a program file, launches it, and reports each failure as text. Start does
 * the work without any window; Open hands the text to a modal box, and an empty text means nothing
 * is shown.
 */
#include "ui/TCameraTool.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>

QString TCameraTool::Start(int kind, const QString &address, const QString &folder)
{
    if (kind != 1 && kind != 2)
        return {};
    const QString name = kind == 1 ? QStringLiteral("004") : QStringLiteral("005");
    const QString dir = folder.isEmpty() ? QCoreApplication::applicationDirPath() : folder;
    const QString path = QDir(dir).filePath(name);
    if (!QFileInfo(path).isFile())
        return QCoreApplication::translate("TCameraTool", "当前安装目录中没有 %1 工具 ").arg(name);
    // The address travels as one list element, so spaces in it cannot split it into several
    // arguments. The program's folder is also its working directory.
    if (!QFileInfo(path).isExecutable() || !QProcess::startDetached(path, {address}, dir))
        return kind == 1 ? QCoreApplication::translate("TCameraTool", "打开程序出错.")
                         : QCoreApplication::translate("TCameraTool", "打开程序出错,电脑有可能没安装WinPcap.exe.");
    return {};
}

void TCameraTool::Open(QWidget *parent, int kind, const QString &address)
{
    const QString message = Start(kind, address);
    if (message.isEmpty())
        return;
    QMessageBox box(QMessageBox::Information, QCoreApplication::translate("TToolDialogs", "提示信息"), message,
                    QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
