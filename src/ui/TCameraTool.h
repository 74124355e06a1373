#pragma once

#include <QString>

class QWidget;

// Starts the camera makers' parameter programs, which sit beside ledconf: "004" for a
// "004相机" (device kind 1) and "005" for a "005相机" (kind 2), with the camera's address as
// their argument. Started detached, without a shell; other kinds do nothing.
//
// GUI thread (Open shows a message box); Start itself shows nothing.
class TCameraTool final
{
public:
    // Starts the program of the kind from `folder` (the running program's folder when empty).
    // Returns the message for the operator, empty when it started (or the kind has none):
    // "当前安装目录中没有 004 工具 " / "... 005 工具 " when the program is missing, "打开程序出错."
    // (kind 1) or "打开程序出错,电脑有可能没安装WinPcap.exe." (kind 2) when it did not start.
    static QString Start(int kind, const QString &address, const QString &folder = {});

    // Start, and the message (if any) in a box over `parent`.
    static void Open(QWidget *parent, int kind, const QString &address);
};
