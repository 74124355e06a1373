#pragma once

#include "camera/TVideoBase.h"
#include "discovery/TCameraSearch.h"
#include "main/TfrmMain.h"
#include "camera/TCameraLink.h"

#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The camera libraries bound into ledconf.
//
// TKqCameraSearch: the "004相机" SDK search as the main window's TCameraSearch.
//
// TCameraBinding: owns the current camera adapter (at most one) and is the tools' view of it
// (TCameraLink). Its hooks open a camera row: the previous adapter is closed and destroyed, a
// new one made for the row's family (full mode: 1 for Kq, 2 for Qor with the serial
// reconfiguration flag at 1) and its OpenVideo runs on a thread of its own so the GUI stays
// responsive; done(ok) then comes on the GUI thread. Closing (or opening another row) while a
// login still runs does not wait for it: that login is left to finish on its thread, which then
// closes its adapter and reports nothing; the destructor waits for such threads. A "004相机" is logged in on the port of its
// row (the command port its search answer gave), so a camera on a port other than 80 opens too. The adapter is guarded by a lock: the
// white list window downloads from a worker thread.
//
// Setup() and Cleanup() are the program's start and exit of both libraries.
class TKqCameraSearch final : public TCameraSearch
{
public:
    ~TKqCameraSearch() override;
    void Start(std::function<void(const TCameraSearchRecord &)> found) override;
    void Stop() override;

private:
    std::function<void(const TCameraSearchRecord &)> m_found;
};

class TCameraBinding final : public TCameraLink
{
public:
    TCameraBinding() = default;
    ~TCameraBinding() override;

    static void Setup();
    static void Cleanup();

    TfrmMain::TCameraHooks Hooks();
    void Close();
    // The camera number of the open row's login (1 for "004相机", 2 for "005相机"; the first
    // parameter of its plate messages), 0 with none open.
    int32_t CameraNo();

    // A picture of the open camera at ip now (JPEG bytes), empty when that camera is not the
    // open one, took none, or gave something that is not a JPEG of at most MaxSnapshotBytes.
    // Blocks for the camera's answer: call it off the window's thread.
    static constexpr qint64 MaxSnapshotBytes = 8 << 20;
    QByteArray Snapshot(const QString &ip);

    bool SendData(const QString &address, const QString &frameText, const QByteArray &bytes) override;
    bool IsConnected() override;
    bool DownloadWhiteList(int kind, const std::vector<TBlackWhiteDto> &entries) override;

private:
    // What an opening thread and the binding share: whether the login has returned and whether
    // the binding has moved on from it (then the thread closes the adapter itself).
    struct TOpening
    {
        std::mutex lock;
        bool returned = false;
        bool left = false;
    };
    struct TOpeningThread
    {
        std::thread thread;
        std::shared_ptr<TOpening> state;
    };

    void Open(int kind, const QString &ip, quint16 port, const TCameraLogin &login, QWidget *panel,
              std::function<void(bool)> done);
    // Ends the current opening: joined when its login has returned, else left to its thread.
    // True when the current adapter may be closed here.
    bool EndOpening();
    void JoinLeftOpenings(bool all);

    std::mutex m_lock; // m_adapter
    std::shared_ptr<TVideoBase> m_adapter;
    QString m_ip; // the open row's address
    TOpeningThread m_opening;
    std::vector<TOpeningThread> m_left; // logins still running for rows the user moved on from
};
