/*
 * Passes log lines to the one installed sink, or drops them. Writers share the lock, so Add may
 * run on several threads at once.
 */
#include "infra/WriteLog.h"

#include <mutex>
#include <shared_mutex>

namespace {

std::shared_mutex g_sinkLock;
TLogSink *g_sink = nullptr; // guarded by g_sinkLock

} // namespace

void InstallLogSink(TLogSink *sink)
{
    std::unique_lock lock(g_sinkLock);
    g_sink = sink;
}

void RemoveLogSink(TLogSink *sink)
{
    std::unique_lock lock(g_sinkLock);
    // A sink that has been replaced must not remove its successor.
    if (g_sink == sink)
        g_sink = nullptr;
}

bool AddToLogSink(std::string_view text)
{
    std::shared_lock lock(g_sinkLock);
    if (!g_sink)
        return false;
    // Called under the shared lock, so RemoveLogSink can't return while a line is still being
    // added.
    g_sink->Add(std::string(text));
    return true;
}

bool LogInstalled()
{
    std::shared_lock lock(g_sinkLock);
    return g_sink != nullptr;
}

void WriteLog(std::string_view text)
{
    AddToLogSink(text);
}

void WriteLog(const char *text)
{
    AddToLogSink(text ? std::string_view(text) : std::string_view());
}

void WriteLog(const QString &text)
{
    if (LogInstalled()) // no conversion when the line would be dropped
        AddToLogSink(text.toStdString());
}
