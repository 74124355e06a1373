#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// How the video dialog's lists map to the camera's values, and which bit rates it accepts.
// Pure functions; a list position of -1 means "nothing selected".
class TVideoCfgRules final
{
public:
    // "分辨率": position 0 is frame-size index 1 ("352x288"), position 1 is index 0 ("704x576"),
    // positions 2 and 3 are indexes 2 and 3.
    static QStringList FrameSizes();
    static int FrameSizeIndexOf(int position);  // -1 for a position outside the list
    static int FrameSizePositionOf(int index);  // -1 for an index the list does not hold

    // "帧率": position p is p + 1 frames per second.
    static QStringList FrameRates();
    static int FrameRateOf(int position) { return position + 1; }
    static int FrameRatePositionOf(int rate);   // -1 outside 1..25

    // "编码方式": "H264" is encode type 0, "JPEG" type 2; any non-zero type reads as "JPEG".
    static QStringList EncodeTypes();
    static int EncodeTypeOf(int position) { return position == 1 ? 2 : 0; }
    static int EncodePositionOf(int type) { return type == 0 ? 0 : 1; }

    // "码流控制": "定码流" (0) and "变码流" (1).
    static QStringList RateControls();
    // "图片质量": the position is the value.
    static QStringList Qualities();

    // "码流上限" text: a decimal number from 1 to 4096.
    enum class TBitRate { Ok, NotNumber, OutOfRange };
    static TBitRate CheckBitRate(const QString &text, int *value);

    // "视频源" lists.
    static QStringList Frequencies();           // position = value
    static QStringList Shutters();              // positions 0..2 are shutter values 2..4
    static int ShutterOf(int position);         // 0 when nothing is selected
    static int ShutterPositionOf(int value);    // -1 for values other than 2..4
    static QStringList Flips();                 // position = value

    // "恢复默认": brightness, contrast, saturation, definition; frequency; shutter; flip.
    static constexpr int DefaultBrightness = 50, DefaultContrast = 40, DefaultSaturation = 30,
                         DefaultDefinition = 50, DefaultFrequency = 1, DefaultShutter = 3,
                         DefaultFlip = 0;
};
