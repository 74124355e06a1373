#pragma once

#include <QString>

#include <string>
#include <string_view>

// The one logging call of the program: queues one line on the program's log writer (the
// TLogUtil installed with TLogUtil::Install). Callable from any thread; it only appends to a
// queue under a lock, never touches a file and never fails visibly. Without an installed
// writer the line is dropped.
//
// Texts are UTF-8; a QString is converted to UTF-8.
void WriteLog(std::string_view text);
void WriteLog(const char *text);
void WriteLog(const QString &text);
// True while a writer is installed: a caller on a busy path skips building a line that would
// be dropped.
bool LogInstalled();
