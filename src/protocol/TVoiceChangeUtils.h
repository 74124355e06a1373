#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

// Turns an operator's voice text into the phrase codes of the recorded-voice command (DA).
//
// The text is cut into parts at ASCII commas (the full-width comma "，" is not a separator);
// each trimmed part is looked up whole in the phrase table, except that a part beginning with
// "n1" is read as an amount of money ("n112.5" -> 1 十 2 点 5) and one beginning with "n2" is read
// character by character ("n2京a123"). Parts that are not phrases are dropped (UnmatchedParts names them).
// The result is frame text, one byte per code ("01" for 1, "A8" for 168).
//
// Texts are UTF-8. Pure functions on a constant table: any thread, no failures.
class TVoiceChangeUtils final
{
public:
    struct TPhrase
    {
        int code;
        std::string_view phrase; // UTF-8
    };

    // Placed between the tokens of a special part by SplitChars.
    static constexpr std::string_view kSeparator = "##!!!!##";

    // The phrase table, codes 1 to 168 in order. 148 and 164 share "缴费成功" (the lookup finds
    // 148); 167 and 168 hold a hyphen that belongs to the phrase.
    static std::span<const TPhrase> Phrases();

    // The codes of the voice text as frame text; empty when nothing in it is a phrase.
    static std::string EncodeVoiceText(std::string_view text);
    // The parts (or, of an n1/n2 part, the characters) that EncodeVoiceText drops because no
    // phrase matches them, in text order; empty when every part gave a code. The full-width
    // comma is no separator, so "欢迎光临，一路顺风" is one part that matches nothing.
    static std::vector<std::string> UnmatchedParts(std::string_view text);
    // The code of a phrase as decimal text ("1" for "欢迎光临"), ASCII letters compared without
    // regard to case; empty when the phrase is not in the table.
    static std::string LookupPhrase(std::string_view phrase);
    // The spoken reading of an amount of money in digits and 十 百 千 点 负: 1050 -> "1千05十",
    // 12.5 -> "1十2点5", -3 -> "负3". At most four fraction digits are read (cut, not rounded).
    // Amounts of 10000 or more, zero and amounts closer to zero than 0.0001 read "0点0";
    // negative amounts of 10000 or more keep their digits unspelled ("负12345").
    static std::string ReadAmount(double amount);
    // The characters of the text joined with kSeparator; blanks right after a non-ASCII
    // character are dropped, as are blanks at the very end after one.
    static std::string SplitChars(std::string_view text);

    // SplitChars as a list of tokens.
    static std::vector<std::string> SplitTokens(std::string_view text);
};
