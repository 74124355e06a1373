#pragma once

#include "sim/TSimAdBoard.h"
#include "sim/TSimBoard.h"
#include "sim/TSimCamera.h"

#include <cstdint>
#include <string>
#include <vector>

// The command line of parksim, parsed. See docs/parksim.md for the options.
struct TSimParkOptions final
{
    std::vector<TSimBoardConfig> boards;
    std::vector<TSimFaults> faults; // one per board, the faults it starts with
    // Boards (indexes into `boards`) that are advertising boards: their UDP side answers the
    // search as type 04, their TCP side is a TSimAdBoard with these starting faults.
    struct TAdBoard
    {
        size_t board = 0;
        TSimAdFaults faults;
    };
    std::vector<TAdBoard> adBoards;
    std::string storeFolder;        // where advertising boards keep what they receive
    std::vector<TSimCameraConfig> cameras; // --kqcam, --qorcam
    std::string stateFile;          // rewritten as JSON after every change; none when empty
    std::string group = "224.211.6.29";
    uint16_t groupPort = 5000;
    bool joinGroup = true;       // listen for the device search on the group
    bool verbose = false;        // also a "tx" line per datagram sent
    bool readStdin = true;       // take control commands from stdin
    bool exitWithParent = false; // end when the process that started it ends
    uint32_t seed = 1;

    // Parses argv (without the program name). False with a reason for bad arguments;
    // *help is set for --help.
    static bool Parse(const std::vector<std::string> &args, TSimParkOptions *options, bool *help,
                      std::string *error);
    static const char *Usage();
};
