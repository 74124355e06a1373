// The duplicate memory of the receive path, per request checked:
//   DuplicateCheck          TRecvTimeOutThread::CheckAndKeep on a memory of N kept requests
//                           (expiry by the clock's monotonic time)
//   CalendarSecondsBetween  what each expiry test cost when it compared calendar fields of
//                           local time (TUDPUtils::TimeBetween on two date-times), for scale
#include "transport/TRecvTimeOutThread.h"
#include "transport/TUDPUtils.h"

#include <QDateTime>

#include <benchmark/benchmark.h>

namespace {

void BM_DuplicateCheck(benchmark::State &state)
{
    TRecvTimeOutThread memory;
    TDataPackage record;
    record.peerAddress = QStringLiteral("10.0.0.5");
    const auto kept = static_cast<unsigned>(state.range(0));
    for (unsigned i = 0; i < kept; ++i) {
        record.sequence = i % 256;
        record.receiveTime = TClock::System()->SteadyNow();
        memory.CheckAndKeep(record);
    }
    record.sequence = 7;
    for (auto _ : state)
        benchmark::DoNotOptimize(memory.CheckAndKeep(record));
}
BENCHMARK(BM_DuplicateCheck)->Arg(1)->Arg(100);

void BM_CalendarSecondsBetween(benchmark::State &state)
{
    const QDateTime then = QDateTime::currentDateTime();
    for (auto _ : state) {
        const QDateTime now = QDateTime::currentDateTime();
        benchmark::DoNotOptimize(TUDPUtils::TimeBetween(TUDPUtils::Seconds, 1, now, then) > 10);
    }
}
BENCHMARK(BM_CalendarSecondsBetween);

} // namespace

BENCHMARK_MAIN();
