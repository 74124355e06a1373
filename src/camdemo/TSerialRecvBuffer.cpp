/*
 * Collects received serial bytes up to a fixed capacity and renders them as hex digits or as text.
 */
#include "camdemo/TSerialRecvBuffer.h"

#include "protocol/TGbk.h"

void TSerialRecvBuffer::Append(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    const QByteArray cut = bytes.left(Capacity);
    // With 200 bytes held, 56 more still fit exactly, while 57 drop the old 200 and leave just the
    // new ones.
    if (m_bytes.size() + cut.size() > Capacity)
        m_bytes.clear();
    m_bytes.append(cut);
}

QString TSerialRecvBuffer::Show(bool hex) const
{
    if (hex) {
        QString text;
        text.reserve(m_bytes.size() * 3);
        // Going through quint8 keeps a byte such as 0xFF at two digits where char is signed;
        // widened directly it would print as FFFFFFFF.
        for (const char b : m_bytes)
            text += QStringLiteral("%1 ").arg(uint(quint8(b)), 2, 16, QLatin1Char('0')).toUpper();
        return text;
    }
    const qsizetype end = m_bytes.indexOf('\0');
    const QByteArray shown = end < 0 ? m_bytes : m_bytes.left(end);
    return QString::fromStdString(TGbk::GbkToUtf8Lossy(shown.toStdString()));
}
