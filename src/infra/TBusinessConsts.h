#pragma once

// Keywords and numbers of the card (white list) download, shared by the program's parts that
// start a download and the card download framework. Fixed values, readable from any thread.
struct TBusinessConsts final
{
    // Keyword of the ID card task, the only kind of card download task.
    static constexpr const char *TaskIdCard = "idcard";
    // Task parameter: download every card of the list.
    static constexpr const char *TaskAll = "all";
    // Cards per group (one data packet) for every card kind but 1.
    static constexpr int GroupSize = 10;
    // Cards per group for card kind 1.
    static constexpr int GroupSizeKind1 = 1;
};
