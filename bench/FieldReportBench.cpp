// The commissioning report of 200 boards: the HTML written to a file (BM_Report200), beside the
// CSV export of the same list (BM_Csv200) as the reference, in one run.
#include "field/TCommissioningReport.h"
#include "field/TFoundDevice.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Makes the whole report input in memory, without a network. The result depends only on the board
// count, apart from the date and time in made.
TReportData Park(int boards)
{
    TReportData data;
    data.made = QDateTime::currentDateTime();
    for (int i = 0; i < boards; ++i) {
        TDeviceInfo info;
        info.ipAddress = QStringLiteral("10.0.%1.%2").arg(i / 250).arg(i % 250 + 1);
        info.typeCode = i % 10 == 0 ? QStringLiteral("00") : QStringLiteral("03");
        info.typeName = TDeviceInfo::TypeNameOf(info.typeCode);
        // The board number fills the last four hex digits, so addresses stay distinct up to 65536
        // boards: board 199 gives 024B510000C7.
        info.macAddress = QStringLiteral("024B5100%1").arg(i, 4, 16, QLatin1Char('0')).toUpper();
        info.port = 5000;
        info.gateway = QStringLiteral("10.0.0.254");
        info.subnetMask = QStringLiteral("255.255.252.0");
        info.edition = QStringLiteral("已授权版-两行屏");
        info.laneState = i % 10 == 0 ? QStringLiteral("-入口-出口") : QString();
        const QString by = i < boards / 2 ? QStringLiteral("eth0") : QStringLiteral("按地址 10.0.0.0/22");
        data.devices << TFoundDevice::FromInfo(info, by);
        // Keyed by address, so each board needs its own IP address to have its own entry. The
        // values read back equal the values found.
        data.readBack.insert(info.ipAddress, TReadBack{true, info, {}});
    }
    for (int i = 0; i < 5; ++i)
        data.downloads << TWhiteListRecord{data.made, QStringLiteral("10.0.0.%1").arg(i + 1),
                                           QStringLiteral("/srv/lists/park.csv"),
                                           QStringLiteral("UTF-8"), 1000, 1000, 1000,
                                           QStringLiteral("下载完成")};
    return data;
}

void BM_Report200(benchmark::State &state)
{
    // Built before the loop, so only making the HTML and writing it are timed.
    const TReportData data = Park(200);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.html"));
    for (auto _ : state) {
        QString error;
        if (!TDeviceExport::Write(path, TCommissioningReport::Html(data), &error))
            state.SkipWithError(error.toStdString().c_str());
    }
}
BENCHMARK(BM_Report200)->Unit(benchmark::kMillisecond);

void BM_Csv200(benchmark::State &state)
{
    // The same 200 boards as in BM_Report200, so the two times can be compared. Only the device
    // list is used here, not the read-backs or downloads.
    const TReportData data = Park(200);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("devices.csv"));
    for (auto _ : state) {
        QString error;
        if (!TDeviceExport::Write(path, TDeviceExport::Csv(data.devices), &error))
            state.SkipWithError(error.toStdString().c_str());
    }
}
BENCHMARK(BM_Csv200)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
