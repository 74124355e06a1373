/*
 * Keeps a bounded number of jobs going by letting each finished job make room for the next. Run
 * resets the counters and calls StartMore; the callback given to each job updates them, emits the
 * result, and then ends the batch or queues StartMore again.
 */
#include "field/TBatchRunner.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>

TBatchRunner::TBatchRunner(QObject *parent) : QObject(parent), m_alive(std::make_shared<bool>(true))
{
}

TBatchRunner::~TBatchRunner()
{
    *m_alive = false;
}

void TBatchRunner::Run(const QStringList &targets, TJob job, int parallel)
{
    m_targets = targets;
    m_job = std::move(job);
    m_parallel = std::clamp(parallel, 1, 1024);
    m_next = 0;
    m_running = 0;
    m_ok = 0;
    m_failed = 0;
    if (m_targets.isEmpty()) {
        // Even an empty batch reports from the event loop, after Run has returned.
        QTimer::singleShot(0, this, [this] { emit AllFinished(0, 0); });
        return;
    }
    StartMore();
}

void TBatchRunner::StartMore()
{
    while (m_running < m_parallel && m_next < m_targets.size()) {
        const QString target = m_targets[m_next++];
        // Counted before the job is called, because a job may finish at once and its callback
        // subtracts one.
        ++m_running;
        auto called = std::make_shared<bool>(false);
        std::weak_ptr<bool> alive = m_alive;
        QPointer<TBatchRunner> self(this);
        m_job(target, [self, alive, called, target](bool ok, const QString &detail) {
            if (*called || alive.expired() || !self)
                return;
            *called = true;
            --self->m_running;
            ++(ok ? self->m_ok : self->m_failed);
            emit self->ItemFinished(target, ok, detail);
            // A slot connected to ItemFinished may have deleted the runner, so it is checked again
            // before use.
            if (!self)
                return;
            if (self->m_running == 0 && self->m_next >= self->m_targets.size()) {
                emit self->AllFinished(self->m_ok, self->m_failed);
                return;
            }
            // Start the next one from the event loop, not inside the job that just ended.
            QTimer::singleShot(0, self, [self] {
                if (self)
                    self->StartMore();
            });
        });
    }
}
