#pragma once

#include <string>
#include <string_view>

// The texts a device-information reply's codes stand for: the board type, the edition of a
// board type and the lane state of a parking board, in Chinese (as the device list shows them;
// the windows translate them under the context "TDeviceInfo") and in English (for ledctl's
// JSON, the same words as the windows' English). Codes are hex digits of either case. Pure
// functions; any thread.
namespace TDeviceNames {

// "停车场主板", "门禁主板", "注册机主板", "显示屏主板", "广告机主板", "机器人" for 00 to 05;
// empty otherwise.
std::string TypeName(std::string_view typeCode, bool english = false);
// The edition text of a board type's edition code ("FF" is the unlicensed edition of the board
// types 00 to 03); empty when there is none.
std::string Edition(std::string_view typeCode, std::string_view editionCode,
                    bool english = false);
// The lane state text of a 4-byte code: the second and fourth bytes as "-入口", "-出口",
// "-测试状态" or nothing, joined; "未初始化" when both are 00.
std::string LaneState(std::string_view laneStateCode, bool english = false);

} // namespace TDeviceNames
