#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>

namespace kqtest {

// Runs the parksim program as the peer of a test: starts it with arguments (optionally inside
// a named network namespace), waits until it is ready, sends control commands on its stdin,
// reads its state file and its stdout lines, and stops it with SIGTERM.
//
// Use it from the test's thread. Every wait spins the Qt event loop, so queued signals of the
// code under test keep arriving while the test waits. Waits take deadlines, never fixed sleeps.
class TParkSim final
{
public:
    TParkSim();
    ~TParkSim(); // stops the process if it still runs
    TParkSim(const TParkSim &) = delete;
    TParkSim &operator=(const TParkSim &) = delete;

    // Starts parksim with `args` (a --state FILE in a private folder is added) and waits for
    // its "ready" line. `netns`: the name of a network namespace made with `ip netns add`, to
    // run it there. False with Error() when it does not start or exits first.
    bool Start(const QStringList &args, const QString &netns = {}, int timeoutMs = 15000);
    // Before Start: run without the state file (parksim rewrites it after every change, which
    // for hundreds of boards costs more than the traffic itself). State queries then fail.
    void WithoutStateFile() { m_stateFile = false; }
    QString Error() const { return m_error; }

    // Sends one control line and returns its reply ("ok ..." or "error: ..."); empty when
    // none came in time.
    QString Command(const QString &line, int timeoutMs = 10000);

    // The state file: {"boards": [...]}; the object of one board (empty when unknown).
    QJsonArray Boards() const;
    QJsonObject Board(const QString &address) const;
    QString StatePath() const;

    // Waits until `ready(boards)` holds; false on timeout.
    bool WaitForState(const std::function<bool(const QJsonArray &)> &ready, int timeoutMs = 20000);
    // Waits for a stdout line containing `text`, starting at line index *from (0 when null);
    // returns the line and moves *from past it.
    std::optional<QString> WaitForLine(const QString &text, int *from = nullptr,
                                       int timeoutMs = 20000);
    // Every stdout line so far.
    QStringList Lines();

    // SIGTERM, then waits; returns the exit status, or -1 when it crashed or did not end.
    int Stop(int timeoutMs = 10000);
    bool Running() const;

    // Spins the event loop until `done()` or the deadline; says whether `done()` came true.
    static bool SpinUntil(const std::function<bool()> &done, int timeoutMs);
    // A loopback address private to this test process: 127.x.y.n, x.y taken from the pid, so
    // that tests outside a namespace do not collide on port 5000.
    static QString LoopbackAddress(int n);

private:
    void Pump(int waitMs);

    std::unique_ptr<QTemporaryDir> m_dir;
    QProcess m_process;
    QStringList m_lines;
    QByteArray m_partial;
    QString m_error;
    bool m_stateFile = true;
};

} // namespace kqtest
