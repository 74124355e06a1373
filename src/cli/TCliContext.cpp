/*
 * Holds the arguments of one command and hands them out piece by piece, removing each as it is
 * taken, so that what remains at the end is by definition unexpected. Options and flags have to be
 * taken before positional arguments, since NextIf refuses an option still at the front, and Done
 * comes last. Sub passes the rest on to a subcommand. The cli helpers turn the taken text into
 * checked values and escape text for output; bad input ends in TCliContext::Fail, which the code
 * relies on not to return.
 */
#include "cli/TCliContext.h"

#include "protocol/TFrameCodec.h"
#include "protocol/THexText.h"

#include <algorithm>
#include <charconv>
#include <ostream>

// Splits at the first "--": send --seq 5 -- --x gives m_args {send, --seq, 5} and m_literal {--x}.
// Without "--" the iterator is the end, so m_args gets everything.
TCliContext::TCliContext(std::vector<std::string> args, std::string path, std::ostream &out,
                         std::ostream &err)
    : m_path(std::move(path)), m_out(out), m_err(err)
{
    const auto dashes = std::find(args.begin(), args.end(), std::string("--"));
    if (dashes != args.end())
        m_literal.assign(dashes + 1, args.end());
    m_args.assign(args.begin(), dashes);
}

// Looks only before "--" and removes nothing, so it can be asked before any option is taken.
bool TCliContext::WantsHelp() const
{
    return std::any_of(m_args.begin(), m_args.end(),
                       [](const std::string &a) { return a == "--help" || a == "-h"; });
}

// Takes the first match, as "--name value" or "--name=value". Called in a loop it yields the
// values of a repeated option in order, then nullopt.
std::optional<std::string> TCliContext::TakeOption(std::string_view name)
{
    const std::string flag = "--" + std::string(name);
    for (std::size_t i = 0; i < m_args.size(); ++i) {
        const std::string &a = m_args[i];
        if (a == flag) {
            if (i + 1 >= m_args.size())
                Fail("option " + flag + " needs a value");
            // Copied before the erase, which invalidates the reference a. The value is not
            // examined, so it may begin with a dash.
            std::string value = m_args[i + 1];
            m_args.erase(m_args.begin() + static_cast<std::ptrdiff_t>(i),
                         m_args.begin() + static_cast<std::ptrdiff_t>(i + 2));
            return value;
        }
        // The "=" is part of the comparison, so --ip does not match --ipx=1. "--ip=" yields an
        // empty string, not a missing option.
        if (a.rfind(flag + "=", 0) == 0) {
            std::string value = a.substr(flag.size() + 1);
            m_args.erase(m_args.begin() + static_cast<std::ptrdiff_t>(i));
            return value;
        }
    }
    return std::nullopt;
}

// Removes one exact match; a repeated flag stays behind for Done to refuse.
bool TCliContext::TakeFlag(std::string_view name)
{
    const std::string flag = "--" + std::string(name);
    const auto it = std::find(m_args.begin(), m_args.end(), flag);
    if (it == m_args.end())
        return false;
    m_args.erase(it);
    return true;
}

namespace {

// Two dashes and at least one more character; "-5" and a lone "-" therefore pass as positional
// arguments.
bool LooksLikeOption(const std::string &a)
{
    return a.size() > 2 && a[0] == '-' && a[1] == '-';
}

} // namespace

// Arguments before "--" come first. Those after it are returned unchecked, which is how a
// positional value that looks like an option can be given.
std::optional<std::string> TCliContext::NextIf()
{
    if (!m_args.empty()) {
        std::string a = m_args.front();
        if (LooksLikeOption(a) || a == "-h")
            Fail("unknown option " + a + " (see " + m_path + " --help)");
        m_args.erase(m_args.begin());
        return a;
    }
    if (!m_literal.empty()) {
        std::string a = m_literal.front();
        m_literal.erase(m_literal.begin());
        return a;
    }
    return std::nullopt;
}

std::string TCliContext::Next(std::string_view what)
{
    auto a = NextIf();
    if (!a)
        Fail("missing " + std::string(what) + " (see " + m_path + " --help)");
    return *a;
}

void TCliContext::Done()
{
    if (!m_args.empty() && LooksLikeOption(m_args.front()))
        Fail("unknown option " + m_args.front() + " (see " + m_path + " --help)");
    if (!m_args.empty() || !m_literal.empty())
        Fail("unexpected argument '" + (m_args.empty() ? m_literal : m_args).front() + "' (see " +
             m_path + " --help)");
}

// Moves the remaining arguments into a new context and leaves this one empty, so nothing can be
// taken twice. The "--" is put back because the constructor splits again; without it, literal
// arguments would be read as options.
TCliContext TCliContext::Sub(std::string_view word)
{
    std::vector<std::string> rest = std::move(m_args);
    if (!m_literal.empty()) {
        rest.emplace_back("--");
        rest.insert(rest.end(), m_literal.begin(), m_literal.end());
    }
    m_args.clear();
    m_literal.clear();
    return TCliContext(std::move(rest), m_path + " " + std::string(word), m_out, m_err);
}

namespace cli {

// Reads decimal, or hex after 0x: "0x1F" gives 31. The limits are inclusive. Blanks and a leading
// "+" are refused, since from_chars accepts neither.
int ParseInt(std::string_view text, int low, int high, std::string_view what)
{
    int value = 0;
    int base = 10;
    std::string_view digits = text;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.remove_prefix(2);
    }
    const auto [end, ec] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    // On overflow from_chars still moves end past all the digits, so 99999999999 counts as whole
    // and gets the range message below.
    const bool whole = !digits.empty() && end == digits.data() + digits.size();
    if (!whole || (ec != std::errc() && ec != std::errc::result_out_of_range))
        TCliContext::Fail(std::string(what) + " '" + std::string(text) + "' is not a whole number");
    // A number too large for an int is out of range like any other.
    if (ec == std::errc::result_out_of_range || value < low || value > high)
        TCliContext::Fail(std::string(what) + " " + std::string(text) + " is outside " +
                          std::to_string(low) + " to " + std::to_string(high));
    return value;
}

std::vector<int> ParseFields(std::string_view text, char separator, std::size_t minCount,
                             std::size_t maxCount)
{
    std::vector<int> fields;
    std::size_t start = 0;
    while (true) {
        // After the last separator find returns npos, which min turns into the text's end.
        const std::size_t end = std::min(text.find(separator, start), text.size());
        const std::string_view part = text.substr(start, end - start);
        // Four digits at most keep a field at 9999 or less, so the sum below cannot overflow.
        if (part.empty() || part.size() > 4)
            return {};
        int value = 0;
        for (char c : part) {
            if (c < '0' || c > '9')
                return {};
            value = value * 10 + (c - '0');
        }
        fields.push_back(value);
        if (end == text.size())
            break;
        start = end + 1;
    }
    if (fields.size() < minCount || fields.size() > maxCount)
        return {};
    return fields;
}

// Returns the index in words, so callers depend on their order: with {"on", "off"}, "off" gives 1.
int ParseChoice(std::string_view text, const std::vector<std::string_view> &words,
                std::string_view what)
{
    for (std::size_t i = 0; i < words.size(); ++i)
        if (words[i] == text)
            return static_cast<int>(i);
    std::string list;
    for (const auto &w : words)
        list += (list.empty() ? "" : "|") + std::string(w);
    TCliContext::Fail(std::string(what) + " '" + std::string(text) + "' is not one of " + list);
}

// Returns the checked text in upper case without blanks, not the bytes; HexToBytes is called only
// for its verdict.
std::string ParseHexBytes(std::string_view text, std::string_view what)
{
    const std::string hex = THexText::Upper(TFrameCodec::RemoveBlanks(text));
    const auto bytes = TFrameCodec::HexToBytes(hex);
    switch (bytes.error) {
    case TFrameTextError::None:
        return hex;
    case TFrameTextError::OddLength:
        TCliContext::Fail(std::string(what) + " has an odd number of hex digits (" +
                          std::to_string(hex.size()) + ")");
    case TFrameTextError::TooLong:
        TCliContext::Fail(std::string(what) + " is " + std::to_string(hex.size() / 2) +
                          " bytes, more than " + std::to_string(TFrameCodec::MaxFrameBytes));
    case TFrameTextError::NotHex:
        TCliContext::Fail(std::string(what) + ": " + bytes.message);
    }
    TCliContext::Fail(std::string(what) + " is not hex");
}

// An absent option gives nullopt, which differs from an explicit 0. The range is that of one byte.
std::optional<int> TakeSequence(TCliContext &ctx)
{
    const auto seq = ctx.TakeOption("seq");
    if (!seq)
        return std::nullopt;
    return ParseInt(*seq, 0, 255, "sequence number");
}

void PrintFrame(TCliContext &ctx, const std::string &frame)
{
    // The frame is hex text, two characters to a byte.
    if (frame.size() / 2 > TFrameCodec::MaxFrameBytes)
        TCliContext::Fail("the frame would be " + std::to_string(frame.size() / 2) +
                          " bytes, more than " + std::to_string(TFrameCodec::MaxFrameBytes));
    ctx.Out() << frame << '\n';
}

void EscapeControl(unsigned char c, TControlEscape style, std::string &out)
{
    switch (c) {
    case '\n':
        out += "\\n";
        break;
    case '\r':
        out += "\\r";
        break;
    case '\t':
        out += "\\t";
        break;
    default:
        out += (style == TControlEscape::Json ? "\\u00" : "\\x") + THexText::Byte(c);
    }
}

std::string JsonString(std::string_view text)
{
    std::string out = "\"";
    for (char ch : text) {
        // Where char is signed, bytes from 0x80 up would be negative and pass the < 0x20 test.
        // They are copied through, so the result is valid JSON only for UTF-8 text.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20) {
            EscapeControl(c, TControlEscape::Json, out);
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

// Makes a message fit for one terminal line: control characters and bytes that are not valid UTF-8
// become visible escapes, other text stays.
std::string OneLine(std::string_view message)
{
    std::string out;
    out.reserve(message.size());
    auto escape = [&](unsigned char c) { EscapeControl(c, TControlEscape::Terminal, out); };
    const auto *s = reinterpret_cast<const unsigned char *>(message.data());
    const size_t n = message.size();
    for (size_t i = 0; i < n;) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            if (c < 0x20 || c == 0x7F)
                escape(c);
            else
                out += static_cast<char>(c);
            ++i;
            continue;
        }
        // A whole UTF-8 sequence stays (except the C1 controls, C2 80 to C2 9F); any other byte
        // is escaped on its own.
        size_t length = c >= 0xC2 && c <= 0xDF   ? 2
                        : c >= 0xE0 && c <= 0xEF ? 3
                        : c >= 0xF0 && c <= 0xF4 ? 4
                                                 : 0;
        // The length is checked against the end first, so a sequence cut off at the end is not
        // read past it.
        bool ok = length > 0 && i + length <= n;
        for (size_t k = 1; ok && k < length; ++k)
            ok = (s[i + k] & 0xC0) == 0x80;
        // E0 with a second byte below A0 is an overlong form; ED with one above 9F is a surrogate.
        if (ok && length == 3)
            ok = !(c == 0xE0 && s[i + 1] < 0xA0) && !(c == 0xED && s[i + 1] > 0x9F);
        // F0 with a second byte below 90 is overlong; F4 with one above 8F lies past U+10FFFF.
        if (ok && length == 4)
            ok = !(c == 0xF0 && s[i + 1] < 0x90) && !(c == 0xF4 && s[i + 1] > 0x8F);
        if (ok && c == 0xC2 && s[i + 1] < 0xA0) {
            escape(s[i]);
            escape(s[i + 1]);
            i += 2;
        } else if (ok) {
            out.append(message.substr(i, length));
            i += length;
        } else {
            // Only one byte is skipped, so reading resumes at the next: in E2 41 the E2 is escaped
            // and the "A" is kept.
            escape(c);
            ++i;
        }
    }
    return out;
}

} // namespace cli
