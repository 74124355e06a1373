#pragma once

#include <QString>

#include <mutex>
#include <random>
#include <set>

// Hands out the local UDP ports of the program's senders so that no two of them, and none of
// the reserved ports 11023, 11025 and 11027, collide.
//
// A positive hint asks for a gate port: 11222 + hint, or a random free port from 11222 to
// 14999 when that one is taken. A hint of 0 or less asks for any port: a random free port
// from 5211 to 14999, and the port + 2 is reserved with it (a multicast sender binds both).
// Release gives back the port itself only. Every step is logged.
//
// One allocator serves the whole program (Global); tests may make their own. Thread-safe.
class TUDPPortUtils final
{
public:
    TUDPPortUtils();

    static TUDPPortUtils &Global();

    int Allocate(int hint);
    void Release(int port);
    bool InUse(int port) const;

private:
    int RandomIn(int from, int below);

    mutable std::mutex m_mutex;
    std::set<int> m_ports;
    std::mt19937 m_random;
};
