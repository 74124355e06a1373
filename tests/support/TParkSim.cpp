/*
 * Runs the parksim program as a child process and lets a test drive it. Commands go to its
 * standard input, Pump cuts its standard output into m_lines, and the boards' state is read from
 * the JSON file it writes. The waiting methods keep Qt's event loop turning, so objects of the
 * test living in the same thread go on working meanwhile. Lines are only appended here, so an
 * index into them stays valid between calls. Start comes first, and the destructor stops a child
 * that still runs.
 */
#include "support/TParkSim.h"

#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <unistd.h>

namespace kqtest {

namespace {

// The state file is rewritten after every change: keep it in memory (tmpfs) when the machine
// has one, so that a disk's rename cost does not slow the board's answers.
std::unique_ptr<QTemporaryDir> StateFolder()
{
    if (QFileInfo(QStringLiteral("/dev/shm")).isWritable()) {
        auto dir = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/parksim-XXXXXX"));
        // Creating the folder can fail even where /dev/shm is writable, for instance when it is
        // full; the system's temporary folder is used then.
        if (dir->isValid())
            return dir;
    }
    return std::make_unique<QTemporaryDir>();
}

} // namespace

TParkSim::TParkSim() : m_dir(StateFolder())
{
    // Errors of the child appear directly in the test's own error output, and standard output
    // keeps only the lines that are parsed here.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

TParkSim::~TParkSim()
{
    if (Running())
        Stop();
}

QString TParkSim::StatePath() const
{
    return m_dir->filePath(QStringLiteral("parksim.json"));
}

bool TParkSim::Running() const
{
    return m_process.state() != QProcess::NotRunning;
}

void TParkSim::Pump(int waitMs)
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Wait only when nothing is buffered, otherwise output that has already arrived would be held
    // up by waitMs.
    if (Running() && m_process.bytesAvailable() == 0)
        m_process.waitForReadyRead(waitMs);
    m_partial += m_process.readAllStandardOutput();
    qsizetype newline;
    // Only whole lines are taken: "ok\nrea" adds "ok" and leaves "rea" for the next call. Cutting
    // bytes before decoding also keeps a UTF-8 character that arrives in two pieces intact.
    while ((newline = m_partial.indexOf('\n')) >= 0) {
        m_lines << QString::fromUtf8(m_partial.left(newline));
        m_partial.remove(0, newline + 1);
    }
}

bool TParkSim::SpinUntil(const std::function<bool()> &done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // The condition is tested before the deadline, so it is tried at least once, even with a
    // timeout of 0.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents();
        ::usleep(2000);
    }
    return true;
}

QString TParkSim::LoopbackAddress(int n)
{
    // The low 16 bits of the pid pick the middle octets, so tests running side by side rarely
    // share an address: pid 4660 (0x1234) with n = 2 gives 127.18.52.2.
    const int pid = static_cast<int>(::getpid());
    return QStringLiteral("127.%1.%2.%3").arg((pid >> 8) & 0xFF).arg(pid & 0xFF).arg(n);
}

bool TParkSim::Start(const QStringList &args, const QString &netns, int timeoutMs)
{
    const QString program = QString::fromStdString(BinDir()) + QStringLiteral("/parksim");
    QStringList all = args;
    // The simulator ends with the test process, also when that is killed or crashes (a left-over
    // board would hold its address and port for the next run).
    if (m_stateFile)
        all << QStringLiteral("--state") << StatePath();
    all << QStringLiteral("--exit-with-parent");
    if (netns.isEmpty()) {
        m_process.start(program, all);
    } else {
        // `ip netns exec` replaces itself with the program, so the pid stays parksim's.
        m_process.start(
            QStringLiteral("ip"),
            QStringList{QStringLiteral("netns"), QStringLiteral("exec"), netns, program} + all);
    }
    // The timeout counts for each stage separately, so starting and getting ready may together
    // take twice timeoutMs.
    if (!m_process.waitForStarted(timeoutMs)) {
        m_error = QStringLiteral("parksim did not start: ") + m_process.errorString();
        return false;
    }
    if (!WaitForLine(QStringLiteral("ready"), nullptr, timeoutMs)) {
        m_error = QStringLiteral("parksim did not get ready: ") + m_lines.join(QLatin1Char('\n'));
        Stop();
        return false;
    }
    return true;
}

QString TParkSim::Command(const QString &line, int timeoutMs)
{
    // Take in what was printed earlier first, so that an old "ok" lies before `from` and is not
    // mistaken for this command's answer.
    Pump(0);
    int from = static_cast<int>(m_lines.size());
    m_process.write((line + QLatin1Char('\n')).toUtf8());
    m_process.waitForBytesWritten(timeoutMs);
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        // Other output may come before the answer; it is passed over here but stays in m_lines for
        // WaitForLine.
        for (; from < m_lines.size(); ++from) {
            const QString &l = m_lines[from];
            if (l.startsWith(QLatin1String("ok")) || l.startsWith(QLatin1String("error")))
                return l;
        }
        if (!Running())
            break;
        Pump(10);
    }
    // A null string means no answer in time or an ended process; a refused command returns its
    // "error" line instead.
    return {};
}

QJsonArray TParkSim::Boards() const
{
    QFile file(StatePath());
    // A file that is missing or does not parse gives an empty array, so conditions passed to
    // WaitForState must cope with having no boards yet.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll())
        .object()
        .value(QStringLiteral("boards"))
        .toArray();
}

QJsonObject TParkSim::Board(const QString &address) const
{
    // The file is read anew on each call, so two calls in a row may see different states.
    for (const QJsonValue &board : Boards()) {
        if (board.toObject().value(QStringLiteral("address")).toString() == address)
            return board.toObject();
    }
    return {};
}

bool TParkSim::WaitForState(const std::function<bool(const QJsonArray &)> &ready, int timeoutMs)
{
    return SpinUntil(
        [&] {
            Pump(0);
            return ready(Boards());
        },
        timeoutMs);
}

std::optional<QString> TParkSim::WaitForLine(const QString &text, int *from, int timeoutMs)
{
    // Without `from` the search starts at the first line ever read, so an old line matches at
    // once. With it, a match moves the index past itself, and the next call finds only later
    // lines; a failed search leaves it unchanged.
    int index = from ? *from : 0;
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        for (; index < m_lines.size(); ++index) {
            if (m_lines[index].contains(text)) {
                if (from)
                    *from = index + 1;
                return m_lines[index];
            }
        }
        // After the process has ended, the loop goes on until its remaining output has been read.
        if (deadline.hasExpired() || (!Running() && m_process.bytesAvailable() == 0))
            return std::nullopt;
        Pump(10);
    }
}

QStringList TParkSim::Lines()
{
    Pump(0);
    return m_lines;
}

int TParkSim::Stop(int timeoutMs)
{
    if (Running()) {
        m_process.terminate();
        if (!m_process.waitForFinished(timeoutMs)) {
            // A child that ignores the polite request is killed and reported as -1, the same value
            // as for a crash.
            m_process.kill();
            m_process.waitForFinished(timeoutMs);
            return -1;
        }
    }
    // Collects the last lines printed during shutdown, so they can still be examined after the
    // process has gone.
    Pump(0);
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

} // namespace kqtest
