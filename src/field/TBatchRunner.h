#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

// Runs one job per target (a device address), at most `parallel` at a time, on the thread that
// owns the runner (which runs a Qt event loop). A job is started with its target and a `done`
// callback that it calls once, on this thread, when the device confirmed or failed; a second
// call is ignored, and so is one after the runner is gone. Results are reported as they come
// (ItemFinished), then AllFinished with the counts.
class TBatchRunner final : public QObject
{
    Q_OBJECT

public:
    using TDone = std::function<void(bool ok, const QString &detail)>;
    using TJob = std::function<void(const QString &target, TDone done)>;

    static constexpr int DefaultParallel = 16;

    explicit TBatchRunner(QObject *parent = nullptr);
    ~TBatchRunner() override;

    void Run(const QStringList &targets, TJob job, int parallel = DefaultParallel);
    int Running() const { return m_running; }

signals:
    void ItemFinished(const QString &target, bool ok, const QString &detail);
    void AllFinished(int ok, int failed);

private:
    void StartMore();

    QStringList m_targets;
    TJob m_job;
    int m_parallel = DefaultParallel;
    int m_next = 0;
    int m_running = 0;
    int m_ok = 0;
    int m_failed = 0;
    std::shared_ptr<bool> m_alive;
};
