#include "transport/TBuffer.h"

#include "infra/WriteLog.h"
#include "protocol/THexText.h"

namespace {

constexpr int HeaderChars = 14; // "AA55", sequence, control byte, command code, length field
constexpr int TrailerChars = 6; // checksum and tail

} // namespace

void TBuffer::Process(const QString &chunk)
{
    m_pending += chunk.toLatin1().toUpper();
    Scan();
}

void TBuffer::Scan()
{
    static const QByteArray head("AA55");
    for (;;) {
        const qsizetype p = m_pending.indexOf(head);
        if (p < 0) {
            // Keep what could still become a head with the next datagram ("A", "AA", "AA5").
            qsizetype keep = 0;
            for (qsizetype k = std::min<qsizetype>(3, m_pending.size()); k > 0; --k) {
                if (m_pending.endsWith(head.left(k))) {
                    keep = k;
                    break;
                }
            }
            m_pending = m_pending.right(keep);
            return;
        }
        if (p > 0)
            m_pending.remove(0, p);
        if (m_pending.size() < HeaderChars)
            return;
        const long long n =
            THexText::Value(std::string_view(m_pending.constData() + 10, 4));
        const long long total = HeaderChars + 2 * n + TrailerChars;
        if (n < 0 || total > 2LL * MaxFrameBytes) {
            m_pending.remove(0, head.size());
            continue;
        }
        if (m_pending.size() < total) {
            // A frame that waits for more must not hide whole frames already behind it.
            qsizetype next = m_pending.indexOf(head, 1);
            while (next > 0 && !CheckedFrameAt(next))
                next = m_pending.indexOf(head, next + 1);
            if (next < 0)
                return;
            WriteLog(QStringLiteral("Partial frame given up: ") +
                     QString::fromLatin1(m_pending.left(next)));
            m_pending.remove(0, next);
            continue;
        }
        if (m_pending.mid(total - 2, 2) != "AF") {
            m_pending.remove(0, head.size());
            continue;
        }
        m_frames.push_back(QString::fromLatin1(m_pending.left(total)));
        m_pending.remove(0, total);
    }
}

bool TBuffer::CheckedFrameAt(qsizetype at) const
{
    const std::string_view text(m_pending.constData() + at,
                                static_cast<size_t>(m_pending.size() - at));
    return TFrameCodec::ParseFrame(text, true).Ok();
}

QString TBuffer::TakeRawFrame()
{
    if (m_frames.empty())
        return {};
    return m_frames.takeFirst();
}

QString TBuffer::TakeFrame(TFrameFields *fields)
{
    QString text = TakeRawFrame();
    if (text.isEmpty())
        return text;
    const QByteArray latin = text.toLatin1();
    TFrameFields parsed = TFrameCodec::ParseFrame(
        std::string_view(latin.constData(), static_cast<size_t>(latin.size())));
    if (!parsed.Ok()) {
        WriteLog(QStringLiteral("Received Frame with CRC Error : ") + text);
        return {};
    }
    if (fields)
        *fields = std::move(parsed);
    return text;
}
