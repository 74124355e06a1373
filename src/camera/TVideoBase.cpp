/*
 * Holds what the camera adapters share: default answers for optional operations, storage of the
 * plate text, colour mapping, the check of frame text and the posting of the plate message. An
 * adapter overrides the operations its camera supports, and the rest report failure or leave their
 * arguments untouched.
 */
#include "camera/TVideoBase.h"

#include "infra/WriteLog.h"
#include "protocol/TFrameCodec.h"
#include "protocol/TGbk.h"

#include <QCoreApplication>
#include <cstring>

QEvent::Type TPlateMessageEvent::Type()
{
    // Registered once, on the first call; later calls return the same number. The requested value
    // is a hint, and Qt picks another if it is taken, so receivers should compare with Type().
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType(QEvent::User + kPlateMessage));
    return type;
}

QString TResult::PlateText() const
{
    // The length byte can hold up to 255, so it is capped at the 100 bytes of the array before
    // reading.
    return QString::fromStdString(TGbk::GbkToUtf8Lossy(std::string_view(plateText, std::min<size_t>(plateLength, sizeof plateText))));
}

void TResult::SetPlateText(const char *gbk, size_t size)
{
    // Text beyond 100 bytes is cut by bytes, which can split a two-byte GBK character. The source
    // must not lie inside plateText, as the memset would erase it before the copy.
    const size_t length = std::min(size, sizeof plateText);
    std::memset(plateText, 0, sizeof plateText);
    std::memcpy(plateText, gbk, length);
    plateLength = static_cast<uint8_t>(length);
}

int TPlateColour::FromKqNumber(int number)
{
    switch (number) {
    case 2:
        return 1;
    case 3:
        return 2;
    case 4:
        return 3;
    // Blue is also the answer for numbers not listed, so 0 cannot be taken as proof that blue was
    // recognised.
    default:
        return 0;
    }
}

int TPlateColour::FromQorName(const QString &name)
{
    if (name == QStringLiteral("黄色")) // notr: the camera\'s text
        return 1;
    if (name == QStringLiteral("白色")) // notr: the camera\'s text
        return 2;
    if (name == QStringLiteral("黑色")) // notr: the camera\'s text
        return 3;
    return 0;
}

bool TVideoBase::OpenVideo(const TkqLoginDto &)
{
    // Reached when an adapter has no override for this record type; m_openState stays as it was.
    WriteLog("OpenVideo: this camera takes another login record");
    return false;
}

bool TVideoBase::OpenVideo(const TQorLoginDto &)
{
    WriteLog("OpenVideo: this camera takes another login record");
    return false;
}

bool TVideoBase::SetOSDText(const QString &)
{
    return false;
}

bool TVideoBase::DownloadWhiteList(int32_t, const std::vector<TBlackWhiteDto> &)
{
    return false;
}

void TVideoBase::GetIP(QString &) {}

void TVideoBase::GetOfflineRecords(QStringList &, int32_t, int32_t) {}

bool TVideoBase::Talk(int32_t)
{
    return false;
}

bool TVideoBase::FrameTextFits(const QString &hexText, QString *why, QByteArray *bytes)
{
    if (hexText.isEmpty()) {
        *why = QStringLiteral("frame text of 0 digits (1 to 2048 taken)");
        return false;
    }
    // A character beyond Latin-1 becomes '?', which is no hex digit either.
    const QByteArray latin = hexText.toLatin1();
    // The view points into latin, which therefore has to live until the parse is done.
    const TFrameBytes parsed = TFrameCodec::HexToBytes(
        std::string_view(latin.constData(), static_cast<std::size_t>(latin.size())));
    if (!parsed.Ok()) {
        *why = QString::fromStdString(parsed.message);
        return false;
    }
    // Written on success alone; after a refusal the caller's array is unchanged. Unlike bytes, why
    // must not be null.
    if (bytes)
        *bytes = QByteArray(reinterpret_cast<const char *>(parsed.bytes.data()),
                            static_cast<qsizetype>(parsed.bytes.size()));
    return true;
}

void TVideoBase::PostPlateMessage(const TResult &result)
{
    // The QPointer turns null once the window is destroyed, and the message is then dropped.
    // postEvent may be called from a library thread; it takes ownership of the event, which is
    // handled later in the window's own thread.
    if (QObject *window = result.messageWindow.data())
        QCoreApplication::postEvent(window, new TPlateMessageEvent(result.cameraNo, 2));
}
