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

// The event loop the transport needs; ledctl's offline commands run without one.
// What the commands print on stdout is written out whenever the loop is about to wait, not line
// by line: the lines of one burst of answers leave together, and none waits for the next event.
class TEventLoop final
{
public:
    TEventLoop()
    {
        if (!QCoreApplication::instance())
            m_app = std::make_unique<QCoreApplication>(s_argc, s_argv);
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
    static inline int s_argc = 1;
    static inline char s_name[] = "ledctl";
    static inline char *s_argv[] = {s_name, nullptr};
    std::unique_ptr<QCoreApplication> m_app;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QMetaObject::Connection m_flush;
    int m_signalFd = -1;
    bool m_interrupted = false;
};

