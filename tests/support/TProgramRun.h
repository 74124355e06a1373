#pragma once

#include <QJsonObject>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <string>

namespace kqtest {

// What a run of a program left: exit status (-1 when it crashed or never ended), stdout
// and stderr as UTF-8.
struct TProgramRun
{
    int rc = -1;
    QString out;
    QString err;

    // stdout read as one JSON object per line.
    QList<QJsonObject> Objects() const;
    // The command line, status and both outputs, for a failed expectation's message.
    std::string Describe(const QStringList &args) const;
};

// Full path of the built ledctl.
QString LedctlPath();

// Runs a program to its end while the event loop keeps turning (a parksim started by TParkSim
// has its output read meanwhile). A run that outlasts timeoutMs is killed and reported in err.
TProgramRun RunProgram(const QString &program, const QStringList &args,
                       const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
                       int timeoutMs = 60000);

// The same for the built ledctl.
TProgramRun RunLedctl(const QStringList &args,
                      const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
                      int timeoutMs = 60000);

} // namespace kqtest
