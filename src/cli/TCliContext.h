#pragma once

#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Bad input on the command line: one line for stderr; ledctl exits with status 2.
class TCliUsageError final : public std::runtime_error
{
public:
    explicit TCliUsageError(const std::string &what) : std::runtime_error(what) {}
};

// Exit statuses of ledctl.
enum TCliExit {
    CliOk = 0,
    CliFailed = 1,   // the command ran but its answer is "no" (a frame failing its checks,
                     // a device not answering)
    CliBadInput = 2, // bad input: usage, value out of range, odd or non-hex text, ...
    CliRefused = 3,  // the device refused the login (wrong user name or password)
};

// The arguments of one ledctl command and where its output goes. A command takes its options
// first (TakeOption/TakeFlag, which find them anywhere before a "--"), then its positional
// arguments (Next), and finally calls Done(), which refuses anything left over. Arguments after
// "--" are positional even when they begin with "--".
class TCliContext final
{
public:
    TCliContext(std::vector<std::string> args, std::string path, std::ostream &out,
                std::ostream &err);

    // "ledctl display" for messages and help.
    const std::string &Path() const { return m_path; }
    std::ostream &Out() { return m_out; }
    std::ostream &Err() { return m_err; }

    // True when "--help" or "-h" is among the remaining arguments (before "--").
    bool WantsHelp() const;

    // Removes "--name VALUE" or "--name=VALUE" and returns VALUE.
    std::optional<std::string> TakeOption(std::string_view name);
    // Removes "--name" and says whether it was there.
    bool TakeFlag(std::string_view name);

    // The arguments not taken yet (before "--").
    const std::vector<std::string> &Remaining() const { return m_args; }

    // The next positional argument; `what` names it in the error when it is missing.
    std::string Next(std::string_view what);
    std::optional<std::string> NextIf();
    // Refuses remaining arguments (and unknown options).
    void Done();

    // A context for a sub-command: the remaining arguments, the path extended by `word`.
    TCliContext Sub(std::string_view word);

    [[noreturn]] static void Fail(const std::string &message) { throw TCliUsageError(message); }

private:
    std::vector<std::string> m_args;    // before "--": options and positional arguments
    std::vector<std::string> m_literal; // after "--": positional only
    std::string m_path;
    std::ostream &m_out;
    std::ostream &m_err;
};

// Helpers shared by the command groups.
namespace cli {

// A whole number within [low, high] (decimal, or hex with 0x); `what` names it in errors.
int ParseInt(std::string_view text, int low, int high, std::string_view what);
// Numbers of 1 to 4 decimal digits separated by `separator` ("2021-05-16", "18:00"), between
// `minCount` and `maxCount` of them; empty when the text is not of that form.
std::vector<int> ParseFields(std::string_view text, char separator, std::size_t minCount,
                             std::size_t maxCount);
// One of the words; its position. Errors list the words.
int ParseChoice(std::string_view text, const std::vector<std::string_view> &words,
                std::string_view what);
// Blanks removed, digits upper-cased; refuses odd length, non-hex and over 1024 bytes.
std::string ParseHexBytes(std::string_view text, std::string_view what);
// The --seq option, if given: the sequence number the first frame carries.
std::optional<int> TakeSequence(TCliContext &ctx);
// Refuses a frame over 1024 bytes, else prints it on a line of its own.
void PrintFrame(TCliContext &ctx, const std::string &frame);

// How a control character is written: "\\n", "\\r", "\\t", else "\\u001B" in a JSON string
// and "\\x1B" on a terminal line.
enum class TControlEscape { Json, Terminal };
void EscapeControl(unsigned char c, TControlEscape style, std::string &out);

// A JSON string literal of a UTF-8 text (quotes, backslashes and C0 controls escaped).
std::string JsonString(std::string_view text);

// A message made fit for one line of a terminal: line ends, tabs and other control characters
// (C0, DEL, C1) become escapes ("\\n", "\\x1B"), and so do bytes that are not UTF-8; what is left
// is printable.
std::string OneLine(std::string_view message);

} // namespace cli
