#pragma once

#include <cstdint>
#include <string>
#include <vector>

// GBK <-> UTF-8 for the simulator: frames carry GBK bytes, the state file and the terminal
// show UTF-8. Thread-safe (each call opens its own converter).
namespace TSimText {

// UTF-8 text of GBK bytes. Bytes that are not GBK become U+FFFD; never fails.
std::string GbkToUtf8(const std::vector<uint8_t> &gbk);
// GBK bytes of a UTF-8 text; false when a character has no GBK form or the text is not UTF-8.
bool Utf8ToGbk(const std::string &utf8, std::vector<uint8_t> *gbk);

} // namespace TSimText
