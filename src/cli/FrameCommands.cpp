// ledctl crc, frame and decode: frames and checksums by hand.
#include "cli/TCliContext.h"
#include "protocol/TCRC.h"
#include "protocol/TFrameBuilder.h"
#include "protocol/TFrameCodec.h"
#include "protocol/TGbk.h"
#include "protocol/THexText.h"

#include <ostream>

namespace {

// Computes a checksum, builds a frame or takes one apart, each from hex text on the command line.
// Hex arguments pass through cli::ParseHexBytes first, so the code after it works on digits
// without blanks, two per byte. Building is left to TFrameBuilder and reading to
// TFrameCodec::ParseFrame. RunDecode prints the parsed fields as lines or as one JSON object, and
// its exit status tells a sound frame from one that could be read but fails a check.
void RequireByte(const std::string &hex, const char *what)
{
    // The size counts hex digits, not bytes. An empty text fails here too, so CONTROL and COMMAND
    // cannot be left blank.
    if (hex.size() != 2)
        TCliContext::Fail(std::string(what) + " must be one byte (two hex digits), not '" + hex +
                          "'");
}

// The readable text of payloads that carry one: D3 (speech), D5 after line and mode, 52 (QR).
std::optional<std::string> PayloadText(const TFrameFields &f)
{
    // Counted in hex digits: the line and mode bytes of D5 take 4. A D5 payload of 0101C4E3 leaves
    // C4E3, which is 你 in GBK.
    std::size_t skip = 0;
    if (f.command == "D5")
        skip = 4;
    else if (f.command != "D3" && f.command != "52")
        return std::nullopt;
    // substr throws when its start lies beyond the end, so a D5 payload shorter than its two
    // leading bytes has to leave here. One of exactly two bytes goes on and gives an empty text.
    if (f.payload.size() < skip)
        return std::nullopt;
    const auto bytes = TFrameCodec::HexToBytes(f.payload.substr(skip), f.payload.size());
    if (!bytes.Ok())
        return std::nullopt;
    // The lossy conversion still gives a readable text when some bytes are not valid GBK, which
    // suits a command meant for inspecting frames.
    return TGbk::GbkToUtf8Lossy(
        std::string_view(reinterpret_cast<const char *>(bytes.bytes.data()), bytes.bytes.size()));
}

// The highest bit comes first and leading zeros are kept, so the result has eight characters: 0x80
// gives 10000000. Bit 7, the request for an acknowledgement, is thus the leftmost.
std::string Bits(std::uint8_t b)
{
    std::string s;
    for (int i = 7; i >= 0; --i)
        s += ((b >> i) & 1) ? '1' : '0';
    return s;
}

} // namespace

int RunCrc(TCliContext &ctx)
{
    if (ctx.WantsHelp()) {
        ctx.Out() << "Usage: ledctl crc HEX\n"
                     "Prints the 4-digit checksum (CRC-16, polynomial 8005, start 0) of the bytes\n"
                     "HEX denotes. Blanks are ignored; digits may be of either case.\n"
                     "Example: ledctl crc 00FE0000   ->  8C1B\n";
        return CliOk;
    }
    // HEX is a single argument, so bytes separated by blanks have to be quoted in the shell.
    const std::string hex = cli::ParseHexBytes(ctx.Next("HEX"), "HEX");
    ctx.Done();
    ctx.Out() << TCRC::CrcOfHex(hex) << '\n';
    return CliOk;
}

int RunFrame(TCliContext &ctx)
{
    if (ctx.WantsHelp()) {
        ctx.Out()
            << "Usage: ledctl frame [--seq N] CONTROL COMMAND [PAYLOAD]\n"
               "Prints the frame text AA55 + sequence + CONTROL + COMMAND + length + PAYLOAD\n"
               "+ checksum + AF. CONTROL and COMMAND are one byte each, PAYLOAD hex bytes\n"
               "(blanks ignored). --seq N: the sequence number, 0 to 255 (decimal, or hex\n"
               "with 0x); 1 when omitted.\n"
               "Example: ledctl frame 80 02 00   ->  AA550180020001009203AF\n";
        return CliOk;
    }
    // Taken before the positional arguments are read, so that the option and its number are not
    // mistaken for CONTROL or COMMAND.
    const auto seq = cli::TakeSequence(ctx);
    const std::string control = cli::ParseHexBytes(ctx.Next("CONTROL"), "CONTROL");
    RequireByte(control, "CONTROL");
    const std::string command = cli::ParseHexBytes(ctx.Next("COMMAND"), "COMMAND");
    RequireByte(command, "COMMAND");
    std::string payload;
    // A missing PAYLOAD leaves the text empty, and the frame is built without payload bytes.
    if (auto p = ctx.NextIf())
        payload = cli::ParseHexBytes(*p, "PAYLOAD");
    ctx.Done();
    TFrameBuilder builder;
    builder.SetNextSequence(static_cast<std::uint8_t>(seq.value_or(1)));
    // Length and checksum come from the builder. In the help's example AA550180020001009203AF the
    // parts are AA55, sequence 01, control 80, command 02, length 0001, payload 00, checksum 9203
    // and tail AF.
    cli::PrintFrame(ctx, builder.BuildCommandFrame(control, command, payload));
    return CliOk;
}

int RunDecode(TCliContext &ctx)
{
    if (ctx.WantsHelp()) {
        ctx.Out()
            << "Usage: ledctl decode [--json] FRAME\n"
               "Prints the fields of a frame, one 'name: value' per line (with --json one\n"
               "JSON object): sequence, control byte and its bits, command, length, payload,\n"
               "checksum received and computed, tail, and whether the frame passes the\n"
               "checks a received frame must pass. Blanks are ignored, digits of either case.\n"
               "Exit status 0 when the frame is sound, 1 when it was read but fails a check\n"
               "(wrong checksum, tail not AF, bytes after the tail), 2 when it cannot be read.\n";
        return CliOk;
    }
    const bool json = ctx.TakeFlag("json");
    const std::string text = cli::ParseHexBytes(ctx.Next("FRAME"), "FRAME");
    ctx.Done();
    const TFrameFields f = TFrameCodec::ParseFrame(text);
    // In these three cases there are no complete fields to show, so the command stops with the
    // parser's reason. Other failed checks go on: the fields are printed and the exit status
    // becomes 1.
    if (f.check == TFrameCheck::Incomplete || f.check == TFrameCheck::BadHead ||
        f.check == TFrameCheck::NotHex)
        TCliContext::Fail("FRAME cannot be read: " + f.why);

    // Kept apart from Ok(), which covers the tail and trailing bytes too: a frame with a matching
    // checksum and a wrong tail shows the checksum as right and the frame as not ok.
    const bool crcOk = f.crcReceived == f.crcComputed;
    const auto payloadText = PayloadText(f);
    auto &out = ctx.Out();
    if (json) {
        // The cast to int makes the sequence come out as a number; a byte-sized integer would be
        // written as a character.
        out << "{\"sequence\":" << int(f.sequence) << ",\"control\":" << cli::JsonString(f.control)
            << ",\"control_bits\":" << cli::JsonString(Bits(f.controlByte))
            << ",\"ack_requested\":" << (f.NeedsAck() ? "true" : "false")
            << ",\"acknowledgement\":" << (f.IsAck() ? "true" : "false")
            << ",\"command\":" << cli::JsonString(f.command) << ",\"length\":" << f.length
            << ",\"payload\":" << cli::JsonString(f.payload)
            << ",\"sub_command\":" << cli::JsonString(f.subCommand);
        // The key is missing when the command carries no text or its payload cannot be read as
        // one; an empty text still gives the key with an empty string.
        if (payloadText)
            out << ",\"payload_text\":" << cli::JsonString(*payloadText);
        out << ",\"checksum\":" << cli::JsonString(f.crcReceived)
            << ",\"checksum_computed\":" << cli::JsonString(f.crcComputed)
            << ",\"checksum_ok\":" << (crcOk ? "true" : "false")
            << ",\"tail\":" << cli::JsonString(f.tail) << ",\"ok\":" << (f.Ok() ? "true" : "false");
        // Each optional member brings its own leading comma, so the object stays valid JSON
        // whether or not it is written.
        if (!f.Ok())
            out << ",\"error\":" << cli::JsonString(f.why);
        out << "}\n";
    } else {
        // Shows sequence and length both as the digits in the frame and as decimal numbers; the
        // JSON form has only the numbers.
        out << "sequence: " << f.sequenceText << " (" << int(f.sequence) << ")\n"
            << "control: " << f.control << '\n'
            << "control bits: " << Bits(f.controlByte) << '\n'
            << "ack requested: " << (f.NeedsAck() ? "yes" : "no") << '\n'
            << "acknowledgement: " << (f.IsAck() ? "yes" : "no") << '\n'
            << "command: " << f.command << '\n'
            << "length: " << f.lengthText << " (" << f.length
            << (f.length == 1 ? " byte)\n" : " bytes)\n") << "payload: " << f.payload << '\n'
            << "sub-command: " << f.subCommand << '\n';
        if (payloadText)
            out << "payload text: " << *payloadText << '\n';
        out << "checksum: " << f.crcReceived << '\n'
            << "checksum computed: " << f.crcComputed << '\n'
            << "checksum ok: " << (crcOk ? "yes" : "no") << '\n'
            << "tail: " << f.tail << '\n'
            << "ok: " << (f.Ok() ? "yes" : "no (" + f.why + ")") << '\n';
    }
    // Both output forms share this status, so a script can test a frame without reading the text.
    return f.Ok() ? CliOk : CliFailed;
}
