#pragma once

#include <QStringList>

// The "串口参数" lists of the input/output dialog and the values they stand for.
class TSerialParamRules final
{
public:
    static QStringList Ports();     // "1", "2": port index 0 and 1
    static QStringList BaudRates(); // 2400 .. 115200; the text is the value
    static QStringList Parities();  // position = parity (0 none, 1 odd, 2 even)
    static QStringList StopBits();  // "1", "2": position + 1 stop bits
    static QStringList DataBits();  // "8"

    static int BaudPositionOf(int baud);        // -1 when the list lacks it
    static int ParityPositionOf(int parity);    // -1 outside 0..2
    static int StopBitPositionOf(int stopBits); // -1 unless 1 or 2
    static int StopBitsOf(int position) { return position + 1; }
    static int DataBitsPositionOf(int dataBits) { return dataBits == 8 ? 0 : -1; }
};
