#pragma once

#include <stdexcept>
#include <string>

// Raised by the command catalogue when a value cannot go into a frame: a level, line or list
// position outside what the tool offers, or a text with characters GBK lacks. The message is
// one line meant for the caller's log or the command line; nothing was built and no sequence
// number was used.
class TProtocolError final : public std::invalid_argument
{
public:
    explicit TProtocolError(const std::string &what) : std::invalid_argument(what) {}
};
