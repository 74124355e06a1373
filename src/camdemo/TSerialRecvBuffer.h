#pragma once

#include <QByteArray>
#include <QString>

// The serial console's receive buffer: 256 bytes with a fill count. An arrival is cut to 256
// bytes; one that would overflow the buffer starts it again empty. Lives on the GUI thread:
// the library's receive callback posts a copy of the bytes, and the console appends them here.
class TSerialRecvBuffer final
{
public:
    static constexpr int Capacity = 256;

    void Append(const QByteArray &bytes);
    const QByteArray &Bytes() const { return m_bytes; }

    // "十六进制显示": every byte as two upper-case digits and a blank; otherwise the bytes
    // up to the first zero byte, read as GBK.
    QString Show(bool hex) const;

private:
    QByteArray m_bytes;
};
