#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The settings and faults of a simulated board, as the command line and the control commands
// give them. The board (TSimBoard) reads them; it keeps no copy of its own.

// How a board's volume byte maps to a level (0 to 9): module E6 by its table, C4 directly.
enum class TSimVoiceModule { E6, C4 };
// Where a board's device-information reply to a search goes.
enum class TSimSearchReply {
    Unicast, // to the searcher
    Group,   // to 224.211.6.28 at the searcher's port + 2
    Both
};

// The names the settings and the state file use: "E6", "C4"; "unicast", "group", "both".
const char *SimName(TSimVoiceModule module);
const char *SimName(TSimSearchReply reply);

// What a simulated board is: its identity in the device search and its card store size.
struct TSimBoardConfig final
{
    std::string address;            // dotted IPv4 the board listens on
    uint16_t port = 5000;           // its UDP port
    std::string typeCode = "03";    // board type (03 display board)
    std::string editionCode = "01"; // edition
    std::string laneCode = "00000000";
    std::string mac; // 12 hex digits; made from the address when empty
    std::string mask = "255.255.255.0";
    std::string gateway; // made from the address when empty (x.y.z.1)
    TSimVoiceModule voiceModule = TSimVoiceModule::E6;
    uint8_t replyControl = 0x00; // control byte of the board's replies (device information, cards)
    int capacity = 1000;         // card store size
    TSimSearchReply searchReply = TSimSearchReply::Unicast;

    // Fills the derived defaults (MAC, gateway).
    void Complete();
    // Sets one key ("type", "edition", "lane", "mac", "mask", "gateway", "port", "voice",
    // "replyctl", "capacity", "searchreply"); false with a reason for an unknown key or a bad
    // value.
    bool Set(const std::string &key, const std::string &value, std::string *error);
};

// Faults a board shows on demand.
struct TSimFaults final
{
    double dropShare = 0; // share of received datagrams lost before the board sees them
    int dropNext = 0;     // the next N received datagrams that ask for an acknowledgement are lost
    int delayMs = 0;      // every datagram the board sends leaves this much later
    bool duplicate = false;  // every datagram the board sends leaves twice
    double corruptShare = 0; // share of sent frames whose checksum is spoilt
    bool silent = false;     // receives, logs, but neither acts nor answers
    bool storeFull = false;  // every card is refused as "store full"
    // once: from the Nth next received datagram that asks for an acknowledgement, K are lost
    // ("dropat N" or "dropat N:K", K 1 by default)
    int dropAt = 0;
    int dropAtCount = 1;

    // Sets one fault ("drop", "dropnext", "delay", "duplicate", "corrupt", "silent",
    // "storefull", "dropat", or "clear" for all off); values: numbers, on/off.
    bool Set(const std::string &name, const std::string &value, std::string *error);
};

// Four bytes of a dotted IPv4 address, in network order; false when the text is no address.
bool SimParseIpv4(const std::string &text, uint8_t out[4]);
// A fault switch: "on", "1", "true" or "off", "0", "false"; false for anything else.
bool SimParseSwitch(const std::string &value, bool *out);

// Payload of the device-information reply to the search (status, type, address, mask, gateway,
// MAC, port, edition, lane state), shared by display and advertising boards.
std::vector<uint8_t> SimDeviceInformation(const TSimBoardConfig &config);
