#pragma once

#include <QString>

#include <string>
#include <string_view>

// The one logging call of the program: queues one line on the program's log writer (the
// TLogUtil installed with TLogUtil::Install, through InstallLogSink below). Callable from any thread; it only appends to a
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

// Where WriteLog's lines go: the program's log writer (TLogUtil) installs itself here. Kept
// apart from the writer so that the lowest parts (the worker thread base) can log without
// knowing it.
class TLogSink
{
public:
    virtual ~TLogSink() = default;
    // Queues one line (UTF-8); never blocks on the disk.
    virtual void Add(std::string text) = 0;
};
// Makes `sink` the target of WriteLog (nullptr: none).
void InstallLogSink(TLogSink *sink);
// Removes `sink` when it is the one installed (a writer going away).
void RemoveLogSink(TLogSink *sink);
// Queues a line on the installed sink; false when none is installed.
bool AddToLogSink(std::string_view text);
