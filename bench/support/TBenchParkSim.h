#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// One parksim display board for a benchmark: started on the first free loopback address of
// 127.<net>.x.2, its output written to a file (so that neither side is woken by its lines),
// commands on stdin answered by "ok". Ends parksim when destroyed.
class TBenchParkSim final
{
public:
    // boardOptions follow the board address, e.g. ",capacity=1000000".
    TBenchParkSim(int net, QString boardOptions);
    ~TBenchParkSim();
    TBenchParkSim(const TBenchParkSim &) = delete;
    TBenchParkSim &operator=(const TBenchParkSim &) = delete;

    // Starts parksim unless it runs already; false when it could not be started.
    bool Start();
    const QString &Board() const { return m_board; }
    // Sends a control line (e.g. "cards 1 clear") and waits for its "ok".
    bool Command(const QByteArray &line);

    // parksim's output from `from` on, its size so far, and a wait for a text in it.
    QByteArray OutputFrom(qint64 from) const;
    qint64 OutputSize() const;
    bool WaitForOutput(qint64 from, const QByteArray &text, int timeoutMs = 10000) const;

private:
    int m_net;
    QString m_options;
    QTemporaryDir m_dir;
    QString m_outPath;
    QString m_board;
    QProcess m_process;
};
