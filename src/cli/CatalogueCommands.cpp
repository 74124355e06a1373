// ledctl display and ledctl adv: the frames the display tool and the advertising tool send,
// one sub-command per button, taking what the tools' controls hold.
#include "cli/TCliContext.h"
#include "protocol/TAdvCommands.h"
#include "protocol/TDisplayCommands.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <iomanip>
#include <ostream>

namespace {

using TFrames = std::vector<std::string>;

// Turns the arguments of ledctl display or ledctl adv into frame texts on the output. Two tables
// of entries, one per tool, pair a command word and its help with a function that reads the
// arguments and asks the tool's command object for frames. RunCatalogue serves both tables: it
// answers help, or takes the sequence number, finds the entry, seeds the frame builder and prints
// what the entry returns. The entries call Done before they build a frame, so a surplus argument
// is refused first. The helpers ahead of the tables turn words into numbers and refuse bad ones
// through TCliContext::Fail.
template <typename TCommands> struct TSub
{
    // Compared whole with the command word. It must be unique within its table, because the help
    // search takes the first match and the command search the last.
    const char *name;
    // Begins with the command word itself, since the help prints it straight after the path and
    // "[--seq N]".
    const char *usage;
    // Written without a closing full stop: the help of a single command adds one, the command list
    // prints the text as it is.
    const char *summary;
    // Gets a context of its own for the arguments and a command object whose builder already holds
    // the first sequence number. It returns the frames in the order in which they are printed.
    std::function<TFrames(TCliContext &, TCommands &)> run;
};

// The count of lines differs by tool: the display table passes 4 and the advertising table 2.
// Lines are counted from 1, and the number goes to the command object unchanged.
int Line(TCliContext &ctx, int lines)
{
    return cli::ParseInt(ctx.Next("LINE"), 1, lines, "LINE");
}

// "YYYY-MM-DD HH:MM:SS" (one argument or two), or the local time now when none is given.
std::tm TimeArgument(TCliContext &ctx)
{
    // No argument at all selects the clock of this machine, in local time; an argument that is
    // present but malformed is refused and does not fall back to it.
    auto first = ctx.NextIf();
    if (!first) {
        const std::time_t now = std::time(nullptr);
        std::tm t{};
        localtime_r(&now, &t);
        return t;
    }
    std::string text = *first;
    // A first argument without a blank is taken as the date alone and joined with the next one:
    // 2024-05-01 and 12:30:00 become "2024-05-01 12:30:00". When the blank is already there, a
    // further argument is left for the caller's Done to refuse.
    if (text.find(' ') == std::string::npos) {
        if (auto second = ctx.NextIf())
            text += " " + *second;
    }
    const auto space = text.find(' ');
    const auto date = cli::ParseFields(text.substr(0, space), '-', 3, 3);
    // With no blank there is no clock part, and the empty list makes the check below refuse a date
    // given alone. The date part is then the whole text, as substr up to npos takes everything.
    const auto clock = space == std::string::npos
                           ? std::vector<int>{}
                           : cli::ParseFields(text.substr(space + 1), ':', 3, 3);
    // ParseFields answers with an empty list when the text does not fit. The indexing below relies
    // on this check and on Fail not returning.
    if (date.empty() || clock.empty())
        TCliContext::Fail("time '" + text + "' is not YYYY-MM-DD HH:MM:SS");
    const int y = date[0], mo = date[1], d = date[2], h = clock[0], mi = clock[1], s = clock[2];
    using namespace std::chrono;
    // The constructor takes the numbers without checking them against the calendar; ok() in the
    // next check does that, so 2023-02-29 is refused and 2024-02-29 passes.
    const year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)},
                             day{static_cast<unsigned>(d)}};
    // Second 60 is refused, so a leap second cannot be set.
    if (y < 1 || !ymd.ok() || h > 23 || mi > 59 || s > 59)
        TCliContext::Fail("time '" + text + "' is not a valid date and time");
    std::tm t{};
    // std::tm counts years from 1900 and months from 0, so 2024-05-01 is stored as 124, 4 and 1.
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    // Nothing here calls mktime, so the weekday has to be worked out from the date. c_encoding
    // counts from Sunday as 0, the same as tm_wday: 2024-05-01, a Wednesday, gives 3. tm_yday and
    // tm_isdst stay 0 on this path, unlike in the result of localtime_r.
    t.tm_wday = static_cast<int>(weekday{sys_days{ymd}}.c_encoding());
    return t;
}

// "HH:MM" (a time edit's value; seconds may follow).
std::pair<int, int> HourMinute(const std::string &text)
{
    // Seconds are checked when present and then dropped, so 08:30:15 gives 8 and 30 while 08:30:75
    // is refused.
    const auto f = cli::ParseFields(text, ':', 2, 3);
    if (f.empty() || f[0] > 23 || f[1] > 59 || (f.size() == 3 && f[2] > 59))
        TCliContext::Fail("time '" + text + "' is not HH:MM");
    return {f[0], f[1]};
}

// A colour as the tool's list shows it (红, 绿, ...), or its English name.
int Colour(const std::string &text, const std::vector<std::string> &names)
{
    // Leads from the English word to the Chinese name, never straight to a number, because the
    // number depends on the list the caller passes.
    static const std::vector<std::pair<std::string, std::string>> english = {
        {"red", "红"},  {"green", "绿"}, {"yellow", "黄"}, {"orange", "橙"},
        {"cyan", "青"}, {"blue", "蓝"},  {"purple", "紫"}, {"white", "白"}};
    std::string name = text;
    for (const auto &[en, zh] : english)
        if (text == en)
            name = zh;
    // The result is the position in names, counted from 0. The caller must therefore pass the list
    // that belongs to the command the index is meant for. A word outside the English table is
    // looked up as it was typed, which is how 红 itself is found.
    const int index = TCommandValues::IndexOf(names, name);
    // Also reached by an English word whose Chinese name is not in this list. The message quotes
    // the word as typed and joins the accepted names with commas.
    if (index < 0) {
        std::string list;
        for (const auto &n : names)
            list += (list.empty() ? "" : ",") + n;
        TCliContext::Fail("colour '" + text + "' is not in the list " + list);
    }
    return index;
}

// ParseChoice gives the position of the word in its list, so "full" must stay first for the
// comparison with 0 to hold. The screen command and the --screen option of color share this
// function and thus the same words.
TScreenColourType Screen(std::string_view text)
{
    return cli::ParseChoice(text, {"full", "tri"}, "screen type") == 0 ? TScreenColourType::Full
                                                                       : TScreenColourType::Tri;
}

// The table is built at the first call and lives until the program ends, so RunCatalogue may keep
// a pointer to an entry. Where a function passes a ParseChoice index straight to the command
// object, the order of the words is the value sent on; reordering them changes the frame.
const std::vector<TSub<TDisplayCommands>> &DisplaySubs()
{
    using C = TDisplayCommands;
    static const std::vector<TSub<C>> subs = {
        {"info", "info", "read the device information (02)",
         [](TCliContext &ctx, C &c) {
             ctx.Done();
             return TFrames{c.ReadDeviceInfo()};
         }},
        {"text", "text LINE fixed|temp|ad TEXT",
         "show TEXT on line 1 to 4: fixed (固定显示), temporary (临时显示) or advert (广告词设置) "
         "(D5)",
         [](TCliContext &ctx, C &c) {
             const int line = Line(ctx, 4);
             const int mode = cli::ParseChoice(ctx.Next("MODE"), {"fixed", "temp", "ad"}, "mode");
             const std::string text = ctx.Next("TEXT");
             ctx.Done();
             // Must stand in the same order as the words in the ParseChoice call above, as the
             // index found there picks the entry: "temp" is 1 and gives Temporary.
             const TDisplayMode modes[] = {TDisplayMode::Fixed, TDisplayMode::Temporary,
                                           TDisplayMode::Advert};
             return TFrames{c.ShowText(line, modes[mode], text)};
         }},
        {"color", "color LINE COLOUR [--screen tri|full]",
         "colour of line 1 to 4; COLOUR as the list shows it (红 or red, ...); the screen's colour "
         "type decides the byte, tri-colour when omitted (D2 0C-0F)",
         [](TCliContext &ctx, C &c) {
             // The screen type is needed before the colour is read, since it selects the list in
             // which the colour is looked up. The same value then goes to SetLineColour, so index
             // and list belong together.
             const auto screen = Screen(ctx.TakeOption("screen").value_or("tri"));
             const int line = Line(ctx, 4);
             const int colour =
                 Colour(ctx.Next("COLOUR"), TCommandValues::DisplayColourNames(screen));
             ctx.Done();
             return TFrames{c.SetLineColour(line, colour, screen)};
         }},
        {"volume", "volume LEVEL [--module E6|C4]",
         "volume 0 to 9 for voice module E6 (default) or C4: three frames, D2 02, the spoken "
         "announcement (D3) and its recorded phrases (DA)",
         [](TCliContext &ctx, C &c) {
             // The option is taken out before the positional LEVEL is read; without it the default
             // "E6" goes through the same check and gives index 0.
             const auto module = cli::ParseChoice(ctx.TakeOption("module").value_or("E6"),
                                                  {"E6", "C4"}, "voice module");
             const int level = cli::ParseInt(ctx.Next("LEVEL"), 0, 9, "LEVEL");
             ctx.Done();
             // SetVolumeFrames already returns a list of frames, so it is passed on without the
             // braces that the single-frame commands need.
             return c.SetVolumeFrames(level, module == 0 ? TVoiceModule::E6 : TVoiceModule::C4);
         }},
        {"tts", "tts TEXT", "speak TEXT with the controller's text-to-speech (D3)",
         [](TCliContext &ctx, C &c) {
             const std::string text = ctx.Next("TEXT");
             ctx.Done();
             return TFrames{c.Speak(text)};
         }},
        {"voice", "voice TEXT",
         "play the recorded phrases of a voice text (DA), e.g. 欢迎光临,一路顺风 or n112.5,元",
         [](TCliContext &ctx, C &c) {
             const std::string text = ctx.Next("TEXT");
             ctx.Done();
             return TFrames{c.PlayVoiceText(text)};
         }},
        {"time", "time [YYYY-MM-DD HH:MM:SS]",
         "set the clock; the local time now when omitted (D4)",
         [](TCliContext &ctx, C &c) {
             const std::tm t = TimeArgument(ctx);
             ctx.Done();
             return TFrames{c.SetTime(t)};
         }},
        {"idle", "idle", "return to the idle display (D6)",
         [](TCliContext &ctx, C &c) {
             ctx.Done();
             return TFrames{c.Idle()};
         }},
        {"lamp", "lamp green|red", "switch the lane's signal lamp (D7)",
         [](TCliContext &ctx, C &c) {
             // green is passed on as 0 and red as 1.
             const int i = cli::ParseChoice(ctx.Next("LAMP"), {"green", "red"}, "lamp");
             ctx.Done();
             return TFrames{c.SetSignalLamp(i)};
         }},
        {"qr", "qr 00|01 TEXT", "show a QR code of TEXT with type 00 or 01 (DB)",
         [](TCliContext &ctx, C &c) {
             // The index equals the number the word spells: "00" gives 0 and "01" gives 1.
             const int type = cli::ParseChoice(ctx.Next("TYPE"), {"00", "01"}, "QR type");
             const std::string text = ctx.Next("TEXT");
             ctx.Done();
             return TFrames{c.ShowQrCode(type, text)};
         }},
        {"lines", "lines two|four|vertical", "screen line type (D2 10)",
         [](TCliContext &ctx, C &c) {
             // two, four and vertical are passed on as 0, 1 and 2.
             const int i =
                 cli::ParseChoice(ctx.Next("TYPE"), {"two", "four", "vertical"}, "line type");
             ctx.Done();
             return TFrames{c.SetLineType(i)};
         }},
        {"screen", "screen full|tri", "screen colour type (D2 25)",
         [](TCliContext &ctx, C &c) {
             const auto type = Screen(ctx.Next("TYPE"));
             ctx.Done();
             return TFrames{c.SetScreenColourType(type)};
         }},
        {"lane", "lane entrance|exit", "lane direction (D2 09)",
         [](TCliContext &ctx, C &c) {
             // entrance is passed on as 0 and exit as 1.
             const int i = cli::ParseChoice(ctx.Next("DIRECTION"), {"entrance", "exit"}, "lane");
             ctx.Done();
             return TFrames{c.SetLane(i)};
         }},
        {"spaces", "spaces hide|show", "whether the free spaces are shown (D2 0B)",
         [](TCliContext &ctx, C &c) {
             // hide comes first so that it gives 0 and show gives 1.
             const int i = cli::ParseChoice(ctx.Next("CHOICE"), {"hide", "show"}, "free spaces");
             ctx.Done();
             return TFrames{c.SetShowSpaces(i)};
         }},
        {"field", "field inner|outer", "inner or outer field of the car park (D2 12)",
         [](TCliContext &ctx, C &c) {
             const int i = cli::ParseChoice(ctx.Next("FIELD"), {"inner", "outer"}, "field");
             ctx.Done();
             return TFrames{c.SetField(i)};
         }},
        {"expiry", "expiry DAYS", "remind DAYS (0 to 100) before expiry (D2 0A)",
         [](TCliContext &ctx, C &c) {
             const int days = cli::ParseInt(ctx.Next("DAYS"), 0, 100, "DAYS");
             ctx.Done();
             return TFrames{c.SetExpiryReminder(days)};
         }},
        {"fill-level", "fill-level VALUE",
         "fill-lamp intensity 0 to 50 (steps of 10; sent as 100 minus it) (D2 2B)",
         [](TCliContext &ctx, C &c) {
             // VALUE is passed on as typed; the subtraction from 100 is left to SetFillLevel and
             // must not be repeated here.
             const int v = cli::ParseInt(ctx.Next("VALUE"), 0, 50, "VALUE");
             ctx.Done();
             return TFrames{c.SetFillLevel(v)};
         }},
        {"fill-time", "fill-time HH:MM HH:MM",
         "fill-lamp switch-on and switch-off times; the controller gets each hour twice (D2 2C)",
         [](TCliContext &ctx, C &c) {
             // The two times are not compared with each other, so a span over midnight such as
             // 18:00 06:00 is accepted.
             const auto on = HourMinute(ctx.Next("ON"));
             const auto off = HourMinute(ctx.Next("OFF"));
             ctx.Done();
             return TFrames{c.SetFillTime(on.first, on.second, off.first, off.second)};
         }},
    };
    return subs;
}

// Kept apart from the display table because the same word can take other arguments here: lines end
// at 2, color has no --screen, qr takes no type and volume returns a single frame.
const std::vector<TSub<TAdvCommands>> &AdvSubs()
{
    using C = TAdvCommands;
    static const std::vector<TSub<C>> subs = {
        {"info", "info", "read the device information (02)",
         [](TCliContext &ctx, C &c) {
             ctx.Done();
             return TFrames{c.ReadDeviceInfo()};
         }},
        {"volume", "volume LEVEL", "volume 0 to 9 (D2 02)",
         [](TCliContext &ctx, C &c) {
             const int level = cli::ParseInt(ctx.Next("LEVEL"), 0, 9, "LEVEL");
             ctx.Done();
             return TFrames{c.SetVolume(level)};
         }},
        {"color", "color LINE COLOUR",
         "colour of line 1 or 2; COLOUR from 红,橙,黄,绿,青,蓝,紫 (or red, orange, ...) (D2 0C/0D)",
         [](TCliContext &ctx, C &c) {
             const int line = Line(ctx, 2);
             const int colour = Colour(ctx.Next("COLOUR"), TCommandValues::AdvColourNames());
             ctx.Done();
             return TFrames{c.SetLineColour(line, colour)};
         }},
        {"tts", "tts TEXT", "speak TEXT (D3)",
         [](TCliContext &ctx, C &c) {
             const std::string text = ctx.Next("TEXT");
             ctx.Done();
             return TFrames{c.Speak(text)};
         }},
        {"time", "time [YYYY-MM-DD HH:MM:SS]",
         "set the clock; the local time now when omitted (D4)",
         [](TCliContext &ctx, C &c) {
             const std::tm t = TimeArgument(ctx);
             ctx.Done();
             return TFrames{c.SetTime(t)};
         }},
        {"text", "text LINE ad|temp TEXT",
         "show TEXT on line 1 or 2 as advert (广告词) or temporary (临时显示) text (D5)",
         [](TCliContext &ctx, C &c) {
             const int line = Line(ctx, 2);
             // The word order differs from the display table: here "ad" is 0 and "temp" is 1, and
             // the comparison below depends on that.
             const int mode = cli::ParseChoice(ctx.Next("MODE"), {"ad", "temp"}, "mode");
             const std::string text = ctx.Next("TEXT");
             ctx.Done();
             return TFrames{c.ShowText(
                 line, mode == 0 ? TDisplayMode::Advert : TDisplayMode::Temporary, text)};
         }},
        {"idle", "idle", "return to the idle display (D6)",
         [](TCliContext &ctx, C &c) {
             ctx.Done();
             return TFrames{c.Idle()};
         }},
        {"qr", "qr TEXT", "show a QR code of TEXT (DB)",
         [](TCliContext &ctx, C &c) {
             const std::string text = ctx.Next("TEXT");
             ctx.Done();
             return TFrames{c.ShowQrText(text)};
         }},
        {"video", "video", "play video (DC)",
         [](TCliContext &ctx, C &c) {
             ctx.Done();
             return TFrames{c.PlayVideo()};
         }},
        {"heartbeat", "heartbeat", "the fixed heartbeat frame (FE, control 00, always sequence 01)",
         [](TCliContext &ctx, C &) {
             // The frame is a constant, so the command object stays unused and a --seq on the
             // command line has no effect on it.
             ctx.Done();
             return TFrames{TAdvCommands::HeartbeatFrame};
         }},
    };
    return subs;
}

// The frames are collected completely before the first is printed, so a command that fails leaves
// no partial output. RunSend counts on this as well as on standard output carrying nothing but
// frames, one per line, when no help is asked for.
template <typename TCommands>
int RunCatalogue(TCliContext &ctx, const std::vector<TSub<TCommands>> &subs, const char *intro)
{
    if (ctx.WantsHelp()) {
        // The arguments are searched from the left and the first that is a command word wins: tts
        // idle --help explains tts. With no such word the general help follows.
        for (const auto &arg : ctx.Remaining())
            for (const auto &s : subs)
                if (arg == s.name) {
                    ctx.Out() << "Usage: " << ctx.Path() << " [--seq N] " << s.usage << '\n'
                              << s.summary << ".\n";
                    return CliOk;
                }
        ctx.Out() << "Usage: " << ctx.Path() << " [--seq N] COMMAND [ARGS]\n"
                  << intro
                  << "Prints the frame text(s), one per line. --seq N: the sequence number of the\n"
                     "first frame, 0 to 255 (decimal, or hex with 0x); 1 when omitted.\n"
                     "Texts are UTF-8 and go into the frames as GBK.\n\nCommands:\n";
        // setw holds for one item only and is set again in each row. The longest usage now, that
        // of color in the display table, has 37 characters; one above 38 would push its summary
        // out of the column.
        for (const auto &s : subs)
            ctx.Out() << "  " << std::left << std::setw(38) << s.usage << ' ' << s.summary << '\n';
        return CliOk;
    }
    // Taken before the command word is read, and found wherever it stands: RunSend appends --seq
    // after the command's own arguments.
    const auto seq = cli::TakeSequence(ctx);
    const std::string word = ctx.Next("COMMAND");
    const TSub<TCommands> *sub = nullptr;
    for (const auto &s : subs)
        if (word == s.name)
            sub = &s;
    if (!sub)
        TCliContext::Fail("unknown command '" + word + "' (see " + ctx.Path() + " --help)");
    TCommands commands;
    // Without --seq each run starts at 1, as the command object is made anew and nothing is
    // carried over from an earlier run.
    commands.Builder().SetNextSequence(static_cast<std::uint8_t>(seq.value_or(1)));
    TCliContext subCtx = ctx.Sub(sub->name);
    const TFrames frames = sub->run(subCtx, commands);
    // A frame is hex text with two digits per byte, so the limit is 1024 bytes or 2048 digits.
    // Going through the whole list first means that an oversized last frame of three is refused
    // before the first two have been printed.
    for (const auto &f : frames)
        if (f.size() / 2 > 1024)
            cli::PrintFrame(ctx, f); // refuses it
    for (const auto &f : frames)
        cli::PrintFrame(ctx, f);
    return CliOk;
}

} // namespace

// RunSend calls this too, with a string stream as output, and takes every non-empty line as a
// frame to send. Extra text printed on success would be taken for a frame.
int RunDisplay(TCliContext &ctx)
{
    return RunCatalogue(
        ctx, DisplaySubs(),
        "The commands of the display tool for LED display and voice controllers.\n");
}

int RunAdv(TCliContext &ctx)
{
    return RunCatalogue(ctx, AdvSubs(),
                        "The commands of the advertising tool for advertising boards.\n");
}
