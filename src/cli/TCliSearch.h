#pragma once

#include "cli/TCliContext.h"

#include <iosfwd>
#include <string_view>

// ledctl search, in two places: the program itself runs the multicast search, its lines or its
// JSON list (plain C++, no Qt: MulticastSearchCommand.cpp); the search module
// (SearchCommand.cpp) runs the search by address.

// What RunMulticastSearch returns when the arguments ask for what only the module does
// (--ip): the program then hands the command to the module.
inline constexpr int CliInModule = -1;

// One device line of ledctl search (both forms write them): IP, type, MAC, gateway, port, and
// edition with lane state, tab-separated, "-" for an empty text.
void WriteDeviceLine(std::ostream &out, std::string_view ip, std::string_view type,
                     std::string_view mac, std::string_view gateway, int port,
                     std::string_view editionAndLane);

// The help of ledctl search (both places print it).
void PrintSearchHelp(TCliContext &ctx);

// The options of ledctl search, taken in the order both places take them.
struct TSearchOptions final
{
    int timeoutMs = 3000;
    bool json = false;
    std::vector<std::string> addresses; // --ip, in order
    int rate = 2000;

    static TSearchOptions Take(TCliContext &ctx);
};

// ledctl search in the program: the help, or the multicast search; CliInModule for the search
// by address (after the same checks of the arguments as the module makes, so that bad input is
// refused alike).
int RunSearchInProgram(TCliContext &ctx);

// The multicast search with the options taken: its lines written as the answers come (or its
// JSON list at the end); the exit status.
int RunMulticastSearch(TCliContext &ctx, const TSearchOptions &options);
