#pragma once

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QObject>
#include <QSocketNotifier>

#include <iostream>
#include <memory>
#include <signal.h>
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
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        sigaddset(&set, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
        m_signalFd = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
        if (m_signalFd < 0)
            return;
        m_notifier = std::make_unique<QSocketNotifier>(m_signalFd, QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] {
            signalfd_siginfo info{};
            [[maybe_unused]] const ssize_t got = ::read(m_signalFd, &info, sizeof(info));
            m_interrupted = true;
            QCoreApplication::exit(0);
        });
    }
    ~TEventLoop()
    {
        QObject::disconnect(m_flush);
        std::cout.flush();
        m_notifier.reset();
        if (m_signalFd >= 0)
            ::close(m_signalFd);
    }
    // Runs until QCoreApplication::exit or a stop signal.
    int Run() { return QCoreApplication::exec(); }
    bool Interrupted() const { return m_interrupted; }

private:
    std::unique_ptr<QCoreApplication> m_app;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QMetaObject::Connection m_flush;
    int m_signalFd = -1;
    bool m_interrupted = false;
};

