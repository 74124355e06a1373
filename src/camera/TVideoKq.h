#pragma once

#include "camera/TConnMonitorThread.h"
#include "camera/TVideoBase.h"
#include "sdk/kqlpr/KqLPRSDK.h"

#include <atomic>
#include <memory>
#include <mutex>

// The adapter of "004相机" cameras, through libKqLPRSDK. Display frames go out on the camera's
// RS-485 port 0 through the library's serial channel; nothing is read back.
//
// The connected flag follows the camera: set by a fully successful OpenVideo, cleared by
// CloseVideo and, in full mode, by the connection monitor (every 3000 ms) once the library
// reports the connection lost. A half-done open (plate callback refused, video not started) is
// closed again and reported as false.
class TVideoKq final : public TVideoBase
{
public:
    // window: the X11 window id of the video panel (0: no live picture is painted).
    TVideoKq(unsigned long window, int32_t mode);
    ~TVideoKq() override;

    using TVideoBase::OpenVideo;
    bool OpenVideo(const TkqLoginDto &login) override;
    void CloseVideo() override;
    bool CreateJPEGPic(const QString &path) override;
    int32_t GetReserved() override { return 0; }
    bool SetOSDText(const QString &text) override;
    std::unique_ptr<TPlateInfoDto> GetPlateInfo() override;
    void ClearPlate() override;
    int32_t GetCameraNo() override { return m_login.cameraNo; }
    bool IsConnected() override { return m_connected; }
    bool OpenGate() override;
    void Shutdown() override { CloseVideo(); }
    bool DownloadWhiteList(int32_t kind, const std::vector<TBlackWhiteDto> &list) override;
    void GetIP(QString &ip) override { ip = m_login.ip; }
    bool SendData(const QString &ip, const QString &hexText, const QByteArray &bytes) override;
    bool CloseGate() override;
    bool Talk(int32_t stop) override;

    // Program start and exit: the library's set-up and clean-up.
    static void Setup();
    static void Cleanup();

    // The library's plate and talk callbacks (public for the tests' tables).
    static void OnPlateInfo(int32_t device, void *user, const KqLPRPlateResult *result,
                            int32_t count, uint8_t kind, const KqLPRImage *full,
                            const KqLPRImage *plate);
    static void OnRequestTalk(int32_t device, int32_t code, int32_t reserved, void *user);

    const TResult &Result() const { return *m_result; }

private:
    void RefreshConnected();
    void SetClock();

    TkqLoginDto m_login;
    const unsigned long m_window;
    std::mutex m_handleLock; // open and close against the monitor
    int32_t m_device = -3;
    int32_t m_play = -3;
    int32_t m_serial = 0;
    std::atomic<bool> m_connected{false};
    unsigned char m_sendBuffer[1024] = {};
    std::unique_ptr<TResult> m_result;
    std::unique_ptr<TConnMonitorThread> m_monitor;
};
