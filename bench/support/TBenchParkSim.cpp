/*
 * Runs parksim as a child process and talks to it through its stdin and an output file. Start()
 * must succeed before Command(), which writes a line and then polls the file for the answer. Both
 * rest on WaitForOutput(), which rereads the file from a byte offset, so older output can't match.
 */
#include "TBenchParkSim.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <utility>

// m_outPath is built from m_dir, so m_dir must stay declared before it.
TBenchParkSim::TBenchParkSim(int net, QString boardOptions)
    : m_net(net), m_options(std::move(boardOptions)),
      m_outPath(m_dir.filePath(QStringLiteral("parksim.out")))
{
}

TBenchParkSim::~TBenchParkSim()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        // If 5 s pass without an exit, QProcess's destructor kills the child.
        m_process.waitForFinished(5000);
    }
}

bool TBenchParkSim::Start()
{
    if (m_process.state() == QProcess::Running)
        return true;
    QString program = QString::fromLocal8Bit(qgetenv("KQ_PARKSIM"));
    if (program.isEmpty())
        program = QCoreApplication::applicationDirPath() + QStringLiteral("/parksim");
    for (int x = 1; x < 250; ++x) {
        m_process.setStandardOutputFile(m_outPath, QIODevice::Truncate);
        m_board = QStringLiteral("127.%1.%2.2").arg(m_net).arg(x);
        m_process.start(program, {QStringLiteral("--no-group"), QStringLiteral("--board"), m_board + m_options});
        if (m_process.waitForStarted(5000) && WaitForOutput(0, "ready"))
            return true;
        m_process.waitForFinished(2000); // address taken: try the next one
    }
    return false;
}

bool TBenchParkSim::Command(const QByteArray &line)
{
    // Taken before the write, or a quick "ok" could land before the offset and be missed.
    const qint64 from = OutputSize();
    m_process.write(line + '\n');
    m_process.waitForBytesWritten(5000);
    return WaitForOutput(from, "ok");
}

QByteArray TBenchParkSim::OutputFrom(qint64 from) const
{
    QFile f(m_outPath);
    if (!f.open(QIODevice::ReadOnly) || !f.seek(from))
        return {};
    return f.readAll();
}

qint64 TBenchParkSim::OutputSize() const
{
    return QFile(m_outPath).size();
}

bool TBenchParkSim::WaitForOutput(qint64 from, const QByteArray &text, int timeoutMs) const
{
    // Only the sleeps count: 10000 ms means 2000 rounds, plus the time spent reading.
    for (int waited = 0; waited < timeoutMs; waited += 5) {
        if (OutputFrom(from).contains(text))
            return true;
        if (m_process.state() != QProcess::Running)
            return false;
        QThread::msleep(5);
    }
    return false;
}
