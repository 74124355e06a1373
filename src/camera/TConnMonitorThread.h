#pragma once

#include "infra/TThreadBase.h"

#include <QString>
#include <functional>

// The connection monitor of a camera adapter: every cycle (3000 ms) it asks the adapter to
// refresh its connected flag from the camera library. It never reopens the camera. An
// exception of a step is logged as " TConnMonitorThread.DoWork " + family + " exception: " +
// message.
class TConnMonitorThread final : public TThreadBase
{
public:
    static constexpr int CycleMs = 3000;

    TConnMonitorThread(QString family, std::function<void()> refresh);
    ~TConnMonitorThread() override;

protected:
    void BeforeRun() override;
    void DoWork() override;

private:
    QString m_family;
    std::function<void()> m_refresh;
};
