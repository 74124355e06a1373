// ledctl voice, plate and date: the phrase codes of a voice text and the fields of white list
// records.
#include "cli/TCliContext.h"
#include "protocol/TCommFuncUtils.h"
#include "protocol/TGbk.h"
#include "protocol/TVoiceChangeUtils.h"

#include <chrono>
#include <cstdio>
#include <ostream>

// Each of the three commands turns one argument into the hex text of a protocol field and prints
// it on a line of its own, without building a frame. They follow the same course: answer help,
// take the argument, call Done, check the value, then leave the encoding to a protocol helper. Bad
// input ends in TCliContext::Fail before anything is printed; only the voice command can print a
// result and still report failure.
int RunVoice(TCliContext &ctx)
{
    if (ctx.WantsHelp()) {
        ctx.Out() << "Usage: ledctl voice TEXT\n"
                     "Prints the phrase codes the recorded-voice command (DA) carries for a voice\n"
                     "text, as hex; an empty line when nothing in the text is a phrase. The text\n"
                     "is cut at ASCII commas; each part is a phrase of the controller's table,\n"
                     "n1 followed by an amount (read as money), or n2 followed by characters read\n"
                     "one by one. Parts that no phrase matches are named on stderr (\"no phrase:\n"
                     "PART\") and give exit status 1; the full-width comma is no separator.\n"
                     "Example: ledctl voice 欢迎光临,n112.5,元   ->  014E284F27522B\n";
        return CliOk;
    }
    const std::string text = ctx.Next("TEXT");
    ctx.Done();
    // Only the success of the conversion matters here; the converted text is dropped and the
    // encoder below gets the UTF-8 text.
    if (!TGbk::Utf8ToGbk(text))
        TCliContext::Fail("TEXT cannot be written in GBK");
    // The codes of the matching parts are printed even when other parts match nothing, so standard
    // output can hold a partial result while the exit status is 1.
    ctx.Out() << TVoiceChangeUtils::EncodeVoiceText(text) << '\n';
    const std::vector<std::string> unmatched = TVoiceChangeUtils::UnmatchedParts(text);
    // Goes to stderr so that the code line stays the only line on standard output.
    for (const std::string &part : unmatched)
        ctx.Err() << cli::OneLine("ledctl voice: no phrase: " + part) << '\n';
    return unmatched.empty() ? CliOk : CliFailed;
}

int RunPlate(TCliContext &ctx)
{
    if (ctx.WantsHelp()) {
        ctx.Out()
            << "Usage: ledctl plate PLATE\n"
               "Prints the plate field of a white list record: the plate's GBK bytes with\n"
               "its prefix (京 ... 临, WJ) replaced by the prefix's index byte, padded with FF\n"
               "to 10 bytes. A plate whose field would be longer than 10 bytes is refused.\n"
               "Example: ledctl plate 京A12345   ->  00413132333435FFFFFF\n";
        return CliOk;
    }
    const std::string plate = ctx.Next("PLATE");
    ctx.Done();
    if (plate.empty())
        TCliContext::Fail("PLATE is empty");
    if (!TGbk::Utf8ToGbk(plate))
        TCliContext::Fail("PLATE cannot be written in GBK");
    const std::string field = TCommFuncUtils::PlateField(plate);
    // The field is hex text, so 20 digits are 10 bytes. 京A12345 makes one index byte and six ASCII
    // bytes, 7 in all, and is filled up with three FF; 京 with ten ASCII characters would make 11
    // bytes, 22 digits, and is refused.
    if (field.size() > 20)
        TCliContext::Fail("plate '" + plate + "' makes a field of " +
                          std::to_string(field.size() / 2) + " bytes, more than 10");
    ctx.Out() << field << '\n';
    return CliOk;
}

int RunDate(TCliContext &ctx)
{
    if (ctx.WantsHelp()) {
        ctx.Out() << "Usage: ledctl date YYYY-MM-DD\n"
                     "Prints the date field of a white list record: year within the century,\n"
                     "month and day, one byte each. Years 2000 to 2099, and 1899-12-30 (the empty\n"
                     "date, year byte 00).\n"
                     "Example: ledctl date 2021-05-18   ->  150512\n";
        return CliOk;
    }
    const std::string text = ctx.Next("DATE");
    ctx.Done();
    // Exactly three fields are asked for, and an empty list stands for text of another shape, so
    // the indexing below needs the check that follows.
    const auto f = cli::ParseFields(text, '-', 3, 3);
    if (f.empty())
        TCliContext::Fail("date '" + text + "' is not YYYY-MM-DD");
    const int y = f[0], m = f[1], d = f[2];
    using namespace std::chrono;
    const year_month_day date{year{y}, month{static_cast<unsigned>(m)},
                              day{static_cast<unsigned>(d)}};
    if (!date.ok())
        TCliContext::Fail("date '" + text + "' is not a valid date");
    // The one date outside 2000 to 2099 that is let through, as it stands for "no date" in a
    // record.
    const bool empty = y == 1899 && m == 12 && d == 30;
    // The field holds only the year within the century, so 1921 and 2021 would give the same byte;
    // the range keeps the century fixed.
    if (!empty && (y < 2000 || y > 2099))
        TCliContext::Fail("year " + std::to_string(y) + " is outside 2000 to 2099");
    // Each part becomes one hex byte: for 2021-05-18 the year 21 is 15, the month 5 is 05 and the
    // day 18 is 12.
    ctx.Out() << TCommFuncUtils::DateToHexField(date) << '\n';
    return CliOk;
}
