#pragma once

#include "camera/TConnMonitorThread.h"
#include "camera/TVideoBase.h"

#include <atomic>
#include <memory>
#include <mutex>

// The adapter of "005相机" cameras, through libice_ipcsdk. Display frames go out on the
// camera's RS-485 port through the library's transparent serial transfer.
//
// The connected flag follows the camera: set only by an open that got a handle, cleared at
// the start of each open and by CloseVideo, and refreshed every 3000 ms by the connection
// monitor (full mode) from the library's status. Open and close change the handle under a
// handle lock that the monitor holds around its status call; the plate callback never takes
// it.
class TVideoQor final : public TVideoBase
{
public:
    // window: the X11 window id of the video panel; reconfigureSerial: 1 = switch the camera's
    // UART to pass-through (work mode 3) at open and back (0) at close.
    TVideoQor(unsigned long window, uint8_t reconfigureSerial, int32_t mode);
    ~TVideoQor() override;

    using TVideoBase::OpenVideo;
    bool OpenVideo(const TQorLoginDto &login) override;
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
    bool SendData(const QString &ip, const QString &hexText, const QByteArray &bytes) override;
    void GetOfflineRecords(QStringList &records, int32_t kind, int32_t unused) override;
    bool CloseGate() override;
    bool Talk(int32_t stop) override;

    static void Setup();
    static void Cleanup();

    // The library's plate callback (public for the tests' tables).
    static void OnPlate(void *user, const char *ip, const char *plate, const char *colour,
                        const unsigned char *full, int32_t fullLength, const unsigned char *small,
                        int32_t smallLength, int32_t speed, int32_t vehicleType, uint16_t flag,
                        int32_t reserved);

    const TResult &Result() const { return *m_result; }
    QString FirmwareVersion() const { return m_firmware; }
    // One monitor step, as the monitor thread runs it.
    void RefreshConnected();

private:
    bool Ready(const char *notConnectedText);
    void SyncClock();

    TQorLoginDto m_login;
    const unsigned long m_window;
    const uint8_t m_reconfigureSerial;
    std::mutex m_handleLock;
    int32_t m_handle = 0;
    std::atomic<bool> m_connected{false};
    QString m_firmware;
    std::unique_ptr<TResult> m_result;
    std::unique_ptr<TConnMonitorThread> m_monitor;
};
