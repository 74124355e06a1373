/*
 * Puts frame texts together and numbers them. BuildCommandFrame joins the payload parts, draws the
 * next number and calls FrameText, which adds the length field; FrameFromBody adds head, number,
 * checksum and tail.
 */
#include "protocol/TFrameBuilder.h"

#include "protocol/TCRC.h"
#include "protocol/THexText.h"

std::uint8_t TFrameBuilder::NextSequence()
{
    ++m_counter;
    if (m_counter > 255)
        m_counter = 0;
    return static_cast<std::uint8_t>(m_counter);
}

std::string TFrameBuilder::BuildCommandFrame(std::string_view control, std::string_view command,
                                             std::string_view part1, std::string_view part2,
                                             std::string_view part3)
{
    std::string payload;
    payload.reserve(part1.size() + part2.size() + part3.size());
    payload.append(part1).append(part2).append(part3);
    return FrameText(NextSequence(), control, command, payload);
}

std::string TFrameBuilder::FrameText(std::uint8_t sequence, std::string_view control,
                                     std::string_view command, std::string_view payload)
{
    std::string body;
    body.reserve(8 + payload.size());
    body.append(control).append(command);
    // Two digits make a byte: payload "0203" gives 0002, and with control 80 and command D2 the
    // body is 80D200020203.
    body += THexText::Word(static_cast<std::uint16_t>((payload.size() / 2) & 0xFFFFu));
    body.append(payload);
    return FrameFromBody(sequence, body);
}

std::string TFrameBuilder::FrameFromBody(std::uint8_t sequence, std::string_view body)
{
    std::string frame;
    frame.reserve(body.size() + 12);
    frame += "AA55";
    frame += THexText::Byte(sequence);
    frame.append(body);
    // The checksum covers the body only, so the same command has the same checksum under any
    // sequence number.
    frame += TCRC::CrcOfHex(body);
    frame += "AF";
    return frame;
}
