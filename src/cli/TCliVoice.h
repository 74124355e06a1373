#pragma once

#include <string>
#include <string_view>

namespace cli {

// The phrase codes (frame text) of a UTF-8 voice text, as the display tool's recorded-voice
// command sends them.
std::string EncodeVoiceText(std::string_view utf8);

} // namespace cli
