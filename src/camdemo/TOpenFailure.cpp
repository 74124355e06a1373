/*
 * Finds out why a camera could not be reached by trying a plain TCP connection, and words each
 * cause for the operator. Probe connects without blocking and waits with poll, so the caller's
 * time limit applies instead of the system's own. It yields None, BadAddress, Unreachable or
 * Refused; NoLibrary and Login must come from the caller.
 */
#include "camdemo/TOpenFailure.h"

#include <QCoreApplication>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace {

TOpenFailure::TCause FromError(int error)
{
    // A refusal means the host answered; other errors count as not reachable.
    return error == ECONNREFUSED ? TOpenFailure::TCause::Refused
                                 : TOpenFailure::TCause::Unreachable;
}

} // namespace

TOpenFailure::TCause TOpenFailure::Probe(const QString &ip, quint16 port, int timeoutMs)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    // inet_pton takes dotted IPv4 only, so a host name also ends as BadAddress.
    if (port == 0 || ::inet_pton(AF_INET, ip.toLatin1().constData(), &to.sin_addr) != 1)
        return TCause::BadAddress;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return TCause::Unreachable;
    TCause cause = TCause::None;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&to), sizeof to) != 0) {
        // EINPROGRESS is the normal start of a non-blocking connect; another error is already the
        // result.
        if (errno != EINPROGRESS) {
            cause = FromError(errno);
        } else {
            const auto deadline =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
            cause = TCause::Unreachable; // no answer in time
            for (;;) {
                // Recomputed on each pass, so a wait interrupted by a signal resumes with the time
                // left rather than the full limit. A limit of 0 or less gives Unreachable at once
                // if the connect is still pending.
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                      deadline - std::chrono::steady_clock::now())
                                      .count();
                if (left <= 0)
                    break;
                pollfd p{fd, POLLOUT, 0};
                const int ready = ::poll(&p, 1, static_cast<int>(left));
                if (ready < 0 && errno == EINTR)
                    continue;
                // poll also wakes when the connect failed, so being ready proves nothing yet;
                // SO_ERROR holds the outcome, 0 for connected.
                if (ready == 1) {
                    int error = 0;
                    socklen_t size = sizeof error;
                    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
                    cause = error == 0 ? TCause::None : FromError(error);
                }
                break;
            }
        }
    }
    ::close(fd);
    return cause;
}

QString TOpenFailure::Message(TCause cause, const QString &ip, quint16 port)
{
    switch (cause) {
    case TCause::None:
        return {};
    case TCause::NoLibrary:
        return QCoreApplication::translate("TOpenFailure", "设备打开失败，未找到相机库 libKqLPRSDK.so!");
    case TCause::BadAddress:
        return QCoreApplication::translate("TOpenFailure", "设备打开失败，IP地址 \"%1\" 无效!").arg(ip);
    case TCause::Unreachable:
        return QCoreApplication::translate("TOpenFailure", "设备打开失败，无法连接 %1，请检查IP地址和网络!").arg(ip);
    case TCause::Refused:
        return QCoreApplication::translate("TOpenFailure", "设备打开失败，%1 拒绝了端口 %2 的连接，请检查端口!")
            .arg(ip, QString::number(port));
    case TCause::Login:
        return QCoreApplication::translate("TOpenFailure", "设备打开失败，请检查登录信息!");
    }
    // Reached only by a value outside the enumeration.
    return {};
}
