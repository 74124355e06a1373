/*
 * Runs a child program to its end while the test's event loop keeps turning, and turns what it
 * left into a TProgramRun. RunLedctl is RunProgram with the path from LedctlPath; a test then
 * reads the result through Objects or puts it in a failure message with Describe.
 */
#include "support/TProgramRun.h"

#include "support/TParkSim.h"
#include "support/TestEnv.h"

#include <QJsonDocument>
#include <QProcess>

namespace kqtest {

QList<QJsonObject> TProgramRun::Objects() const
{
    QList<QJsonObject> objects;
    // A line that is not a JSON object still adds an empty object, so entries stay in step with
    // the non-empty lines.
    for (const QString &line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        objects << QJsonDocument::fromJson(line.toUtf8()).object();
    return objects;
}

std::string TProgramRun::Describe(const QStringList &args) const
{
    const QString text = args.join(QLatin1Char(' ')) + QStringLiteral("\nrc ") + QString::number(rc) +
                         QStringLiteral("\nout: ") + out + QStringLiteral("\nerr: ") + err;
    return text.toStdString();
}

QString LedctlPath()
{
    return QString::fromStdString(BinDir()) + QStringLiteral("/ledctl");
}

TProgramRun RunProgram(const QString &program, const QStringList &args,
                       const QProcessEnvironment &environment, int timeoutMs)
{
    QProcess p;
    p.setProcessEnvironment(environment);
    p.start(program, args);
    TProgramRun r;
    // waitForFinished says false for a process the event loop has already seen end, hence the
    // state test.
    const bool ended = TParkSim::SpinUntil(
        [&] { return p.state() == QProcess::NotRunning || p.waitForFinished(10); }, timeoutMs);
    if (!ended) {
        // kill() only asks; the wait lets the process end before its output is read and p is
        // destroyed.
        p.kill();
        p.waitForFinished();
    }
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    // A crash matches none of these branches and leaves rc at -1.
    if (!ended)
        r.err.prepend(program + QStringLiteral(" did not end: ") + args.join(QLatin1Char(' ')) + QLatin1Char('\n'));
    else if (p.error() == QProcess::FailedToStart)
        r.err = program + QStringLiteral(" could not be started: ") + p.errorString();
    else if (p.exitStatus() == QProcess::NormalExit)
        r.rc = p.exitCode();
    return r;
}

TProgramRun RunLedctl(const QStringList &args, const QProcessEnvironment &environment, int timeoutMs)
{
    return RunProgram(LedctlPath(), args, environment, timeoutMs);
}

} // namespace kqtest
