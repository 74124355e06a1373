/*
 * Builds the picker's entries once from the phrase table; Compose then joins the texts at the
 * ticked positions of that same array.
 */
#include "protocol/TVoicePickList.h"

#include "protocol/TVoiceChangeUtils.h"

#include <algorithm>
#include <array>

namespace {

const std::array<std::string_view, TVoicePickList::kCount> &EntryList()
{
    static const std::array<std::string_view, TVoicePickList::kCount> entries = [] {
        std::array<std::string_view, TVoicePickList::kCount> list{};
        std::size_t at = 0;
        // The writes are unchecked, so the table plus the one added entry must come to kCount:
        // code 165 lands at position 164, the added text at 165, code 166 at 166.
        for (const auto &entry : TVoiceChangeUtils::Phrases()) {
            list[at++] = entry.code == 9 ? std::string_view("设置音量成功,音量 ") : entry.phrase;
            if (entry.code == 165)
                list[at++] = "请展示付款码";
        }
        return list;
    }();
    return entries;
}

} // namespace

std::span<const std::string_view> TVoicePickList::Entries()
{
    return EntryList();
}

std::optional<std::string> TVoicePickList::Compose(const std::vector<std::size_t> &ticked)
{
    std::vector<std::size_t> positions;
    for (const std::size_t position : ticked)
        if (position < kCount)
            positions.push_back(position);
    // unique drops only neighbouring duplicates, hence the sort first: ticks 5, 2, 5, 200 leave
    // positions 2, 5.
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    if (positions.empty())
        return std::nullopt;
    std::string text;
    for (const std::size_t position : positions) {
        if (!text.empty())
            text += ',';
        text += EntryList()[position];
    }
    return text;
}
