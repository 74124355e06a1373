#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Builds command frames and keeps the sequence counter they draw from.
//
// Frame text: "AA55" + sequence + control + command + length + payload + checksum + "AF",
// two upper-case hex digits per byte. The counter starts at 0 and is advanced before every
// frame, wrapping after 255 to 0, so the first frame carries 01 and FF is followed by 00.
// Each tool window (and each UDP utility object) owns one builder, i.e. its own counter, for
// the whole run of the program.
//
// Not thread-safe: one builder belongs to one thread. Building never fails; the parts are
// trusted to be hex text (a part that is not counts as 00 bytes in the checksum).
class TFrameBuilder final
{
public:
    // The frame text for control, command (two digits each) and a payload made of up to three
    // parts joined in order (sub-command, parameter, data). Advances the counter.
    std::string BuildCommandFrame(std::string_view control, std::string_view command,
                                  std::string_view part1 = {}, std::string_view part2 = {},
                                  std::string_view part3 = {});

    // Advances the counter and returns the new sequence number (1, 2, ..., 255, 0, 1, ...).
    std::uint8_t NextSequence();
    // The number the last frame carried (0 before the first).
    std::uint8_t LastSequence() const { return static_cast<std::uint8_t>(m_counter); }
    // Sets the counter so that the next frame carries `sequence`.
    void SetNextSequence(std::uint8_t sequence)
    {
        m_counter = static_cast<std::uint8_t>(sequence - 1u);
    }

    // A frame text with a given sequence number and body parts, without touching any counter
    // (used for acknowledgements and by the transport, which counts on its own).
    static std::string FrameText(std::uint8_t sequence, std::string_view control,
                                 std::string_view command, std::string_view payload);
    // The same from a body (control + command + length field + payload).
    static std::string FrameFromBody(std::uint8_t sequence, std::string_view body);

private:
    unsigned m_counter = 0;
};
