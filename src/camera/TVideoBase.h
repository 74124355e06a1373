#pragma once

#include "camera/TBlackWhiteDto.h"

#include <QDateTime>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

// The camera adapter: what the program asks of a plate camera, whatever its family. The main
// window makes one adapter for the camera row it opens (at most one exists), opens it with a
// login record, shows its live video in a panel, and the display tool sends its frames through
// SendData to the board on the camera's RS-485 port.
//
// Adapters report failures as false (or none) with a log line; nothing throws to the caller.
// Plate callbacks run on the camera library's threads; everything else on the caller's thread
// (the GUI thread), except that IsConnected may be read from anywhere.

// Adapter mode: -4 = preview only (live video, no monitor, no plate or talk callbacks, no
// serial channel); any other value = full mode (the main window passes 1 for Kq, 2 for Qor).
constexpr int32_t kPreviewOnlyMode = -4;

// The plate message posted to the login's message window: camera number and 2.
constexpr int kPlateMessage = 1567;
class TPlateMessageEvent final : public QEvent
{
public:
    static QEvent::Type Type();
    TPlateMessageEvent(int camera, int parameter) : QEvent(Type()), cameraNo(camera), second(parameter) {}
    const int cameraNo;
    const int second;
};

// Login of a "004相机" camera. The adapter copies it at OpenVideo.
struct TkqLoginDto final
{
    QString ip;
    int32_t port = 80;
    QString userName;
    QString password; // never logged
    int32_t firstOption = 1;
    int32_t cameraNo = 0;
    int32_t secondOption = 1;
    QString note;
    QPointer<QObject> messageWindow;
};

// Login of a "005相机" camera (no password).
struct TQorLoginDto final
{
    int32_t port = 8000;
    QString ip;
    QString firstText;
    int32_t firstOption = 0;
    int32_t cameraNo = 0;
    QPointer<QObject> messageWindow;
    QString secondText;
    QString thirdText;
    int32_t secondOption = 0;
};

// The plate hand-off record: allocated once per adapter, given to the camera library as the
// user data of its callbacks, written by the plate callback under the family lock.
struct TResult final
{
    static constexpr size_t FullPictureSize = 614401;
    static constexpr size_t PlatePictureSize = 409601;

    int32_t reserved = 0;
    int32_t cameraNo = 0;
    uint8_t plateLength = 0; // plate text: length byte + 100 characters (GBK bytes)
    char plateText[100] = {};
    QPointer<QObject> messageWindow;
    QString colourCodeText;
    uint8_t fullPicture[FullPictureSize] = {};
    int32_t fullLength = 0;
    uint8_t platePicture[PlatePictureSize] = {};
    int32_t plateLength2 = 0; // plate picture length
    QDateTime openTime;
    char addressText[33] = {};
    char plateNumber[17] = {};
    uint8_t flag = 0;
    // The adapter the record belongs to (for the talk and plate callbacks' logging).
    void *owner = nullptr;

    QString PlateText() const; // the plate text field as text (GBK decoded)
    void SetPlateText(const char *gbk, size_t size);
};

// What GetPlateInfo returns; the caller owns it.
struct TPlateInfoDto final
{
    QDateTime captureTime;
    QString plateText;
    int32_t cameraNo = 0;
    QString colourCodeText;
    int32_t colourCode = 0;
    QString text1, text2;
    uint8_t flag = 0;
};

// Plate colour codes: 0 blue, 1 yellow, 2 white, 3 black.
namespace TPlateColour {
int FromKqNumber(int number); // SDK colour 2 yellow, 3 white, 4 black, others blue
int FromQorName(const QString &name);
} // namespace TPlateColour

class TVideoBase
{
public:
    explicit TVideoBase(int32_t mode) : m_mode(mode) {}
    virtual ~TVideoBase() = default;
    TVideoBase(const TVideoBase &) = delete;
    TVideoBase &operator=(const TVideoBase &) = delete;

    // The login record is a TkqLoginDto for Kq adapters, a TQorLoginDto for Qor adapters;
    // each adapter has its own overload and refuses the other.
    virtual bool OpenVideo(const TkqLoginDto &login);
    virtual bool OpenVideo(const TQorLoginDto &login);
    virtual void CloseVideo() = 0;
    virtual bool CreateJPEGPic(const QString &path) = 0;
    int32_t GetMode() const { return m_mode; }
    virtual int32_t GetReserved() = 0;
    virtual bool SetOSDText(const QString &text);
    virtual std::unique_ptr<TPlateInfoDto> GetPlateInfo() = 0;
    virtual void ClearPlate() = 0;
    virtual int32_t GetCameraNo() = 0;
    virtual bool IsConnected() = 0;
    virtual bool OpenGate() = 0;
    virtual void Shutdown() {}
    virtual bool DownloadWhiteList(int32_t kind, const std::vector<TBlackWhiteDto> &list);
    virtual void GetIP(QString &ip);
    // hexText: the frame as hex digits; bytes: the same frame, converted by the caller.
    virtual bool SendData(const QString &ip, const QString &hexText, const QByteArray &bytes) = 0;
    virtual void GetOfflineRecords(QStringList &records, int32_t kind, int32_t unused);
    virtual bool CloseGate() = 0;
    virtual bool Talk(int32_t stop);

    int32_t OpenState() const { return m_openState; }

protected:
    // Checks a frame text before anything reaches a library: an even number of hex digits, at
    // most 2048. False (with the reason in *why) otherwise; `bytes`, when given, gets the bytes
    // the text denotes.
    static bool FrameTextFits(const QString &hexText, QString *why, QByteArray *bytes = nullptr);
    // Posts the plate message to the record's message window.
    static void PostPlateMessage(const TResult &result);

    const int32_t m_mode;
    int32_t m_openState = 0; // 0 not opened, 1 last open failed (or in progress), 2 opened
};
