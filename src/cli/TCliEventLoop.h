#pragma once

#include "cli/TStopSignalFd.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QObject>
#include <QSocketNotifier>

#include <iostream>
#include <memory>
#include <optional>
#include <sys/signalfd.h>
#include <unistd.h>

// The application object a command needs for Qt (the event loop, text codecs): made when there
// is none yet, kept by the caller for the command's run; null when one exists.
inline std::unique_ptr<QCoreApplication> MakeCoreApplication()
{
    static int argc = 1;
    static char name[] = "ledctl";
    static char *argv[] = {name, nullptr};
    return QCoreApplication::instance() ? nullptr : std::make_unique<QCoreApplication>(argc, argv);
}

// The event loop the transport needs; ledctl's offline commands run without one.
// What the commands print on stdout is written out whenever the loop is about to wait, not line
// by line: the lines of one burst of answers leave together, and none waits for the next event.
class TEventLoop final
{
public:
    TEventLoop()
    {
        m_app = MakeCoreApplication();
        if (auto *dispatcher = QAbstractEventDispatcher::instance()) {
            m_flush = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock,
                                       dispatcher, [] { std::cout.flush(); });
        }
    }
    // SIGINT and SIGTERM end the loop instead of the process, so senders close cleanly.
    // Call before the transport starts its threads (they inherit the blocked signals).
    void StopOnSignals()
    {
        const int fd = m_stop.emplace().Fd();
        if (fd < 0)
            return;
        m_notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this, fd] {
            signalfd_siginfo info{};
            [[maybe_unused]] const ssize_t got = ::read(fd, &info, sizeof(info));
            m_interrupted = true;
            QCoreApplication::exit(0);
        });
    }
    ~TEventLoop()
    {
        QObject::disconnect(m_flush);
        std::cout.flush();
        m_notifier.reset();
    }
    // Runs until QCoreApplication::exit or a stop signal.
    int Run() { return QCoreApplication::exec(); }
    bool Interrupted() const { return m_interrupted; }

private:
    std::unique_ptr<QCoreApplication> m_app;
    std::optional<TStopSignalFd> m_stop;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QMetaObject::Connection m_flush;
    bool m_interrupted = false;
};

