#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The entries of the phrase picker of the display tool ("播报语音选择") and the text it makes.
// The list is the phrase table in code order, letters and digits included, except that the
// ninth entry reads "设置音量成功,音量 " and "请展示付款码" stands between "预留" and "一路平安":
// 169 entries. Neither of those two has a phrase code.
//
// Texts are UTF-8. Pure functions on constant data: any thread, no failures.
class TVoicePickList final
{
public:
    static constexpr std::size_t kCount = 169;

    static std::span<const std::string_view> Entries();

    // The voice text for the ticked entries (positions in the list, any order; positions
    // outside the list are ignored): the entries in list order joined with ",". Nothing when
    // nothing is ticked, so the voice text box keeps its text.
    static std::optional<std::string> Compose(const std::vector<std::size_t> &ticked);
};
