/*
 * Carries stop signals from the signal handler into the Qt event loop through a non-blocking
 * socket pair. The handler writes the signal's number as one byte; the notifier then calls
 * ReadPending, which emits it as Received. The pair and the saved actions are globals because a
 * signal handler is given no object.
 */
#include "infra/TStopSignals.h"

#include <QSocketNotifier>

#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>

namespace {

constexpr std::array<int, 3> kStopSignals{SIGTERM, SIGINT, SIGHUP};
int g_fds[2] = {-1, -1};
struct sigaction g_previous[kStopSignals.size()];

void OnStopSignal(int signalNumber)
{
    // write() may change errno, which the interrupted code may be about to read.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(g_fds[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

TStopSignals::TStopSignals(QObject *parent) : QObject(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_fds) != 0) {
        g_fds[0] = g_fds[1] = -1;
        return; // the signals keep their default action
    }
    m_notifier = new QSocketNotifier(g_fds[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TStopSignals::ReadPending);
    // Installed last, so that the handler finds an open socket from the first signal on.
    for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
        struct sigaction action{};
        action.sa_handler = OnStopSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(kStopSignals[i], &action, &g_previous[i]);
    }
}

TStopSignals::~TStopSignals()
{
    if (g_fds[0] < 0)
        return;
    // The earlier actions go back before the sockets close, so a late signal can't write to a
    // closed descriptor.
    for (std::size_t i = 0; i < kStopSignals.size(); ++i)
        ::sigaction(kStopSignals[i], &g_previous[i], nullptr);
    delete m_notifier;
    ::close(g_fds[0]);
    ::close(g_fds[1]);
    g_fds[0] = g_fds[1] = -1;
}

void TStopSignals::ReadPending()
{
    unsigned char bytes[16];
    for (;;) {
        const ssize_t n = ::read(g_fds[0], bytes, sizeof bytes);
        // Once the socket is drained the non-blocking read returns -1, which ends the loop.
        if (n <= 0)
            return;
        for (ssize_t i = 0; i < n; ++i)
            emit Received(bytes[i]);
    }
}

QString TStopSignals::Name(int signalNumber)
{
    switch (signalNumber) {
    case SIGTERM: return QStringLiteral("SIGTERM");
    case SIGINT: return QStringLiteral("SIGINT");
    case SIGHUP: return QStringLiteral("SIGHUP");
    default: return QString::number(signalNumber);
    }
}
