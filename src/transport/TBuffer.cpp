/*
 * Wraps a std::string frame reassembler for Qt strings and logs what gets lost. Process feeds it;
 * TakeFrame and TakeRawFrame draw from the same queue, so a frame taken by one is gone for the
 * other.
 */
#include "transport/TBuffer.h"

#include "infra/WriteLog.h"

void TBuffer::Process(const QString &chunk)
{
    const QByteArray latin = chunk.toLatin1();
    m_frames.Process(std::string_view(latin.constData(), static_cast<std::size_t>(latin.size())));
    for (const std::string &partial : m_frames.TakeGivenUp())
        WriteLog(QStringLiteral("Partial frame given up: ") + QString::fromStdString(partial));
}

QString TBuffer::TakeRawFrame()
{
    return QString::fromStdString(m_frames.TakeFrame());
}

QString TBuffer::TakeFrame(TFrameFields *fields)
{
    const std::string text = m_frames.TakeFrame();
    if (text.empty())
        return {};
    TFrameFields parsed = TFrameCodec::ParseFrame(text);
    if (!parsed.Ok()) {
        WriteLog(QStringLiteral("Received Frame with CRC Error : ") + QString::fromStdString(text));
        // The refused frame has already left the queue, so an empty result does not mean the queue
        // is empty; HasFrames tells that.
        return {};
    }
    if (fields)
        *fields = std::move(parsed);
    return QString::fromStdString(text);
}
