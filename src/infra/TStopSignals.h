#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM, SIGINT and SIGHUP for a Qt program: while an object lives, the three signals no
// longer end the process; each arrival is handed, in order, to the thread that made the object
// by the signal Received (the handler itself only writes one byte to a socket pair). The
// program then ends as its own close button does. The destructor puts back the earlier
// handlers. One object at a time.
class TStopSignals final : public QObject
{
    Q_OBJECT

public:
    explicit TStopSignals(QObject *parent = nullptr);
    ~TStopSignals() override;

    // "SIGTERM", "SIGINT", "SIGHUP" or the number.
    static QString Name(int signalNumber);

signals:
    void Received(int signalNumber);

private:
    void ReadPending();

    QSocketNotifier *m_notifier = nullptr;
};
