/*
 * Translates voice text into the phrase table's codes, written as hex pairs. WalkVoiceText cuts
 * the text into parts, expands "n1" parts through ReadAmount and "n2" parts through SplitTokens,
 * and looks up each resulting token with CodeOf. EncodeVoiceText keeps the codes and
 * UnmatchedParts the tokens without one, so both judge a text by the same walk. The lookup index
 * is built from the table on first use and is only read afterwards.
 */
#include "protocol/TVoiceChangeUtils.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <unordered_map>

namespace {

// The controllers' prerecorded phrases; codes 51 to 76 are the letters, 77 to 86 the digits.
constexpr std::array<TVoiceChangeUtils::TPhrase, 168> kPhrases{{
    {1, "欢迎光临"},
    {2, "一路顺风"},
    {3, "多位多车"},
    {4, "禁止入场"},
    {5, "禁止出场"},
    {6, "蓝牌车"},
    {7, "黄牌车"},
    {8, "余额不足"},
    {9, "设置音量成功音量"},
    {10, "此次停车免费"},
    {11, "重复入场"},
    {12, "重复出场"},
    {13, "无效刷卡"},
    {14, "卡未授权"},
    {15, "正在输入车牌"},
    {16, "卡已过期"},
    {17, "请缴费"},
    {18, "临时车"},
    {19, "月租车"},
    {20, "充值车"},
    {21, "贵宾车"},
    {22, "免费车"},
    {23, "收费月租车"},
    {24, "车牌已过期"},
    {25, "请延期"},
    {26, "请联系管理员"},
    {27, "车牌已挂失"},
    {28, "无效车牌"},
    {29, "车牌未授权"},
    {30, "车位已满"},
    {31, "正在人工确认"},
    {32, "正在识别车牌"},
    {33, "请稍候"},
    {34, "剩余"},
    {35, "金额"},
    {36, "请到集中收费处缴费"},
    {37, "出场超时"},
    {38, "本次收费"},
    {39, "点"},
    {40, "十"},
    {41, "百"},
    {42, "千"},
    {43, "元"},
    {44, "小时"},
    {45, "秒"},
    {46, "分"},
    {47, "日"},
    {48, "月"},
    {49, "天"},
    {50, "年"},
    {51, "A"},
    {52, "B"},
    {53, "C"},
    {54, "D"},
    {55, "E"},
    {56, "F"},
    {57, "G"},
    {58, "H"},
    {59, "I"},
    {60, "J"},
    {61, "K"},
    {62, "L"},
    {63, "M"},
    {64, "N"},
    {65, "O"},
    {66, "P"},
    {67, "Q"},
    {68, "R"},
    {69, "S"},
    {70, "T"},
    {71, "U"},
    {72, "V"},
    {73, "W"},
    {74, "X"},
    {75, "Y"},
    {76, "Z"},
    {77, "0"},
    {78, "1"},
    {79, "2"},
    {80, "3"},
    {81, "4"},
    {82, "5"},
    {83, "6"},
    {84, "7"},
    {85, "8"},
    {86, "9"},
    {87, "京"},
    {88, "津"},
    {89, "冀"},
    {90, "晋"},
    {91, "蒙"},
    {92, "辽"},
    {93, "吉"},
    {94, "黑"},
    {95, "沪"},
    {96, "苏"},
    {97, "浙"},
    {98, "皖"},
    {99, "闽"},
    {100, "赣"},
    {101, "鲁"},
    {102, "豫"},
    {103, "鄂"},
    {104, "湘"},
    {105, "粤"},
    {106, "桂"},
    {107, "琼"},
    {108, "渝"},
    {109, "川"},
    {110, "贵"},
    {111, "云"},
    {112, "藏"},
    {113, "陕"},
    {114, "甘"},
    {115, "青"},
    {116, "宁"},
    {117, "新"},
    {118, "港"},
    {119, "澳"},
    {120, "台"},
    {121, "警"},
    {122, "使"},
    {123, "武警"},
    {124, "领"},
    {125, "学"},
    {126, "角"},
    {127, "请充值"},
    {128, "系统故障"},
    {129, "正在输入资料"},
    {130, "黑名单车牌"},
    {131, "请刷卡"},
    {132, "请取卡"},
    {133, "非通行时段"},
    {134, "负"},
    {135, "欠费超额"},
    {136, "无效卡"},
    {137, "停车"},
    {138, "车位已占用"},
    {139, "有效期剩余"},
    {140, "请及时充值延期"},
    {141, "临"},
    {142, "没有找到入场车牌"},
    {143, "出入平安"},
    {144, "请登记"},
    {145, "请入场"},
    {146, "请扫码入场"},
    {147, "请扫码出场"},
    {148, "缴费成功"},
    {149, "欢迎回家"},
    {150, "请到移动端缴费"},
    {151, "内部车"},
    {152, "公务车"},
    {153, "外来车"},
    {154, "私家车"},
    {155, "单位车"},
    {156, "外"},
    {157, "请下车登记"},
    {158, "请刷身份证"},
    {159, "进行人证核验"},
    {160, "民航"},
    {161, "请减速慢行"},
    {162, "一车一杆"},
    {163, "请取票"},
    {164, "缴费成功"},
    {165, "预留"},
    {166, "一路平安"},
    {167, "业主您好-欢迎回家"},
    {168, "非业主车辆-禁止入场"},
}};

// Blanks as the tools trim them: every character up to and including the space.
bool IsBlank(char c)
{
    // Without the cast, a signed char would make the bytes of Chinese characters negative, and
    // they would be trimmed as blanks.
    return static_cast<unsigned char>(c) <= 0x20;
}

// Returns a view into the caller's text, which must outlive the result.
std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string FoldUpper(std::string_view text)
{
    std::string folded(text);
    // The bytes of multi-byte UTF-8 characters lie outside a to z, so Chinese phrases pass
    // unchanged.
    for (char &c : folded)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return folded;
}

// Length of the UTF-8 character starting at text[0]; a byte that does not start a valid
// sequence counts as a character of its own.
std::size_t CharLength(std::string_view text)
{
    // The text must not be empty, as its first byte is read without a test.
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 1;
    // C0, C1 and the bytes from F5 up cannot start a UTF-8 character, so they keep the length 1.
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    if (length > text.size())
        return 1;
    // Following bytes must have the bit form 10xxxxxx. If one does not, the lead byte counts alone
    // and the next character starts right after it.
    for (std::size_t i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            return 1;
    return length;
}

// The first `count` characters of the text.
std::string_view FirstChars(std::string_view text, std::size_t count)
{
    // Counts characters, not bytes, so the cut does not fall inside a valid one. CharLength
    // returns at least 1 and at most what is left, so the loop ends and `at` stays within the
    // text.
    std::size_t at = 0;
    for (std::size_t n = 0; n < count && at < text.size(); ++n)
        at += CharLength(text.substr(at));
    return text.substr(0, at);
}

// A decimal number as the tools read one: blanks around it allowed, an optional sign, digits
// with an optional fraction, an optional exponent. Never the locale's decimal comma.
bool ParseNumber(std::string_view text, double &value)
{
    text = Trim(text);
    // from_chars accepts a minus sign but no plus sign.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return false;
    std::size_t i = text.front() == '-' ? 1 : 0;
    // Digits on both sides of the point share this count, so "5." and ".5" pass while "." does
    // not.
    std::size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i, ++digits;
    }
    // This also turns away "inf" and "nan", which from_chars would read as numbers.
    if (digits == 0)
        return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        std::size_t exponentDigits = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i, ++exponentDigits;
        if (exponentDigits == 0)
            return false;
    }
    if (i != text.size())
        return false;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // An exponent beyond the range of double reads as infinity (and so as no amount).
    if (result.ec == std::errc::result_out_of_range) {
        // from_chars leaves `value` unchanged on this error, so it is set here. ReadAmount answers
        // either infinity with "0点0".
        value = text.front() == '-' ? -HUGE_VAL : HUGE_VAL;
        return true;
    }
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// Makes one pass from left to right and does not search the inserted text again: "000" with "00"
// replaced by "0" becomes "00". `from` must not be empty, or the search would not move forward.
void ReplaceAll(std::string &text, std::string_view from, std::string_view to)
{
    std::string result;
    std::size_t start = 0;
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, start)) {
        result.append(text, start, at - start);
        result.append(to);
        start = at + from.size();
    }
    result.append(text, start);
    text.swap(result);
}

const std::unordered_map<std::string, int> &PhraseIndex()
{
    static const std::unordered_map<std::string, int> index = [] {
        std::unordered_map<std::string, int> map;
        // "缴费成功" stands in the table as 148 and 164; emplace ignores the second, so a lookup gives
        // 148.
        for (const auto &entry : kPhrases)
            map.emplace(FoldUpper(Trim(entry.phrase)), entry.code); // keeps the first code
        return map;
    }();
    return index;
}

int CodeOf(std::string_view phrase)
{
    const auto &index = PhraseIndex();
    // Folds case as the index keys do but does not trim, so the phrase must come without blanks
    // around it. The table's codes start at 1, which leaves 0 to mean "no code".
    const auto found = index.find(FoldUpper(phrase));
    return found == index.end() ? 0 : found->second;
}

void AppendCode(std::string &out, int code)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // Two digits are enough, since the highest code is 168 (A8). Code 51, the letter A, is written
    // "33".
    out += kDigits[(code >> 4) & 0xF];
    out += kDigits[code & 0xF];
}

} // namespace

std::span<const TVoiceChangeUtils::TPhrase> TVoiceChangeUtils::Phrases()
{
    return kPhrases;
}

std::string TVoiceChangeUtils::LookupPhrase(std::string_view phrase)
{
    const int code = CodeOf(phrase);
    // The code comes out in decimal here: "A" gives "51", where EncodeVoiceText writes "33".
    return code == 0 ? std::string() : std::to_string(code);
}

namespace {

// Walks a voice text part by part as the board's phrase list is made (commas and the separator
// split it; "n1" reads an amount, "n2" spells digits): every token or part with a phrase code
// goes to onCode, every one without to onMissing.
template <typename TOnCode, typename TOnMissing>
void WalkVoiceText(std::string_view text, TOnCode onCode, TOnMissing onMissing)
{
    // This copy owns the characters that `rest` and `part` point into, so it must live as long as
    // the loop.
    std::string separated(text);
    // With commas turned into the separator, the single search below finds both kinds of break.
    ReplaceAll(separated, ",", TVoiceChangeUtils::kSeparator);
    std::string_view rest = Trim(separated);
    while (!rest.empty()) {
        const std::size_t end = rest.find(TVoiceChangeUtils::kSeparator);
        const std::string_view part = Trim(rest.substr(0, end));
        // The last part needs its own case, because adding the separator's size to npos would wrap
        // around.
        rest = end == std::string_view::npos ? std::string_view()
                                             : rest.substr(end + TVoiceChangeUtils::kSeparator.size());
        if (part.empty())
            continue;

        std::vector<std::string> tokens;
        if (part.starts_with("n1")) {
            double amount = 0;
            // "n112.5" is read as 12.5 and becomes "1十2点5". Its five tokens have the codes 78, 40,
            // 79, 39 and 82, which are encoded as "4E284F2752".
            if (ParseNumber(FirstChars(part.substr(2), 100), amount))
                tokens = TVoiceChangeUtils::SplitTokens(TVoiceChangeUtils::ReadAmount(amount));
        } else if (part.starts_with("n2")) {
            // "n2粤B1" gives 粤, B and 1, with the codes 105, 52 and 78, encoded as "69344E".
            tokens = TVoiceChangeUtils::SplitTokens(FirstChars(part.substr(2), 100));
        }
        // Ordinary phrases are looked up whole. So is an "n1" part whose number cannot be read,
        // prefix included, which makes it show up as unmatched.
        if (tokens.empty())
            tokens.emplace_back(part);
        for (const auto &token : tokens) {
            if (const int code = CodeOf(token))
                onCode(code);
            else
                onMissing(token);
        }
    }
}

} // namespace

std::string TVoiceChangeUtils::EncodeVoiceText(std::string_view text)
{
    std::string codes;
    // Tokens without a code leave no trace in the result; UnmatchedParts reports them for the same
    // text.
    WalkVoiceText(
        text, [&](int code) { AppendCode(codes, code); }, [](const std::string &) {});
    return codes;
}

std::vector<std::string> TVoiceChangeUtils::UnmatchedParts(std::string_view text)
{
    std::vector<std::string> unmatched;
    WalkVoiceText(
        text, [](int) {}, [&](const std::string &part) { unmatched.push_back(part); });
    return unmatched;
}

std::string TVoiceChangeUtils::ReadAmount(double amount)
{
    static const std::string kNothing = "0点0";
    // NaN needs its own test because every comparison with it is false. The upper limit applies to
    // positive amounts only, as the sign is still in place here.
    if (std::isnan(amount) || amount >= 10000)
        return kNothing;
    std::string reading;
    if (amount < 0) {
        reading = "负";
        amount = -amount;
    }
    // Zero, and amounts whose decimal text would need an exponent, read as nothing.
    if (amount < 0.0001 || amount >= 1e15)
        return kNothing;

    char text[64];
    // Fifteen significant digits hide binary rounding noise, so 0.1 + 0.2 prints as "0.3". The g
    // format also drops trailing zeros: 12.50 prints as "12.5".
    std::snprintf(text, sizeof text, "%.15g", amount);
    const std::string_view decimal(text);
    const std::size_t point = decimal.find('.');
    const std::string_view digits = decimal.substr(0, point);
    // Decimals after the fourth are cut off, not rounded: 1.23456 keeps "2345".
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : decimal.substr(point + 1, 4);

    switch (digits.size()) {
    case 2:
        // Starting from a std::string makes each + append; a char added to a literal would move
        // the pointer instead.
        reading += std::string{digits[0]} + "十" + digits[1];
        break;
    case 3:
        reading += std::string{digits[0]} + "百" + digits[1] + "十" + digits[2];
        break;
    case 4:
        reading += std::string{digits[0]} + "千" + digits[1] + "百" + digits[2] + "十" + digits[3];
        break;
    default: // one digit, or five and more (only negative amounts reach here with them)
        reading += digits;
        break;
    }
    if (!fraction.empty()) {
        reading += "点";
        reading += fraction;
    }
    reading += "元";
    // Zeros lose their unit first, then runs of zeros shrink to one. For 1005, "1千0百0十5元" becomes
    // "1千005元", then "1千05元", and ends as "1千05".
    ReplaceAll(reading, "0百", "0");
    ReplaceAll(reading, "0十", "0");
    // Must run before the pair below, whose single pass would turn "000" into "00". With 1000, one
    // zero would then survive the last steps and give "1千0" instead of "1千".
    ReplaceAll(reading, "000", "0");
    ReplaceAll(reading, "00", "0");
    // The unit marks the end of the reading, so this drops a closing zero: "1十0元" becomes "1十元".
    // The next step removes the marker itself.
    ReplaceAll(reading, "0元", "元");
    ReplaceAll(reading, "元", "");
    return reading;
}

std::vector<std::string> TVoiceChangeUtils::SplitTokens(std::string_view text)
{
    std::vector<std::string> tokens;
    while (!text.empty()) {
        if (static_cast<unsigned char>(text.front()) >= 0x80) {
            const std::size_t length = CharLength(text);
            tokens.emplace_back(text.substr(0, length));
            // Blanks after a multi-byte character are dropped, while after an ASCII one they
            // become tokens: "京 A" gives 京 and A, but "A B" gives A, a blank and B.
            text = Trim(text.substr(length));
        } else {
            tokens.emplace_back(1, text.front());
            text.remove_prefix(1);
        }
    }
    return tokens;
}

std::string TVoiceChangeUtils::SplitChars(std::string_view text)
{
    std::string joined;
    for (const auto &token : SplitTokens(text)) {
        // Tokens are never empty, so an empty `joined` means the first token, and separators stand
        // only between tokens.
        if (!joined.empty())
            joined += kSeparator;
        joined += token;
    }
    return joined;
}
