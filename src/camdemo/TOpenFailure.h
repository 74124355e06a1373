#pragma once

#include <QString>

// Why a camera did not open, told apart so that the operator sees which of them it was: the
// camera library is missing, the address does not answer (no route, no host, no answer in
// time), the address answers but refuses the port, or the camera took the connection and
// refused the login.
//
// Probe tries a TCP connection to the camera's port, bounded by timeoutMs, and closes it: it
// blocks (call it off the window's thread). Stateless; any thread.
class TOpenFailure final
{
public:
    enum class TCause { None, NoLibrary, BadAddress, Unreachable, Refused, Login };

    static TCause Probe(const QString &ip, quint16 port, int timeoutMs);
    // The message box text for a cause (empty for None).
    static QString Message(TCause cause, const QString &ip, quint16 port);
};
