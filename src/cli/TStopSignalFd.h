#pragma once

#include <csignal>

#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

// SIGINT and SIGTERM end a command's wait instead of the process (its sockets close cleanly and
// its exit status still says what happened): while this lives they are blocked on the calling
// thread (and on threads it starts afterwards), and each one makes Fd() readable. Fd() is -1
// when the descriptor could not be made.
class TStopSignalFd final
{
public:
    TStopSignalFd()
    {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        sigaddset(&set, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
        m_fd = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    }
    ~TStopSignalFd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    TStopSignalFd(const TStopSignalFd &) = delete;
    TStopSignalFd &operator=(const TStopSignalFd &) = delete;
    int Fd() const { return m_fd; }

private:
    int m_fd = -1;
};
