#pragma once

#include "main/TCameraLogin.h"
#include "discovery/TCameraSearch.h"
#include "main/TGateList.h"
#include "field/TFoundDevice.h"
#include "transport/TDeviceFrame.h"
#include "transport/TDeviceService.h"
#include "transport/TFrameReceiver.h"
#include "ui/TFramelessWindow.h"

#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <thread>

class TRawSearch;
class TUnicastSearch;
class QPushButton;
class TUDPService;
class QTreeWidgetItem;
namespace Ui {
class TfrmMain;
}

// The window ledconf opens at start: the devices found on the local network in one list
// (GateList), the search over UDP multicast, the camera SDK and raw Ethernet ("查找"), and the
// tool for the chosen row ("显示屏参数设置", a double-click; "相机参数设置" for cameras).
//
// Owns the program-wide UDP service (every frame that arrives through it reaches this window
// as a queued signal), the device service, the raw search and the camera SDK search. Closing
// it in any way stops the search timer, the captures and the SDK search, closes the camera
// adapter and then the service; that ends the program.
//
// GUI thread only. Message boxes and the display tool go through replaceable hooks so that
// tests drive the window without modal loops.
class TfrmMain final : public TFramelessWindow
{
    Q_OBJECT

public:
    // What the main window hands the display tool it opens.
    struct TDisplayToolRequest
    {
        QString address;    // the device's (or camera's) IP address
        int kind = 0;       // 0 display board over UDP, 1 "004相机", 2 "005相机"
        QString statusText; // type + "IP : " + address, for the tool's device pane
    };
    // Shows the display tool modally for the request and returns when it is closed. While it
    // is open, the texts of QR codes boards read go to the sink set with SetDisplayToolQr.
    using TDisplayToolOpener = std::function<void(const TDisplayToolRequest &)>;
    using TMessageSink = std::function<void(const QString &)>;
    // The camera paths, bound by the camera libraries. `open` logs in to the camera of a row
    // (kind 1 "004相机", 2 "005相机") on `port` with the login, plays its video in videoPanel
    // and calls done(ok) on the GUI thread, at once or later (a login must not block the GUI
    // thread); `close` closes the current camera adapter, if there is one. The port is the
    // row's "端口": for a "004相机" the command port its search answer gave (80 when the row
    // has none), for a "005相机" 8000 (not used by its library).
    struct TCameraHooks
    {
        std::function<void(int kind, const QString &ip, quint16 port, const TCameraLogin &login,
                           QWidget *videoPanel, std::function<void(bool ok)> done)>
            open;
        std::function<void()> close;
        // A JPEG of the open camera at this address now, empty when it is not open or took
        // none. Blocks: called off the window's thread.
        std::function<QByteArray(const QString &ip)> snapshot;
    };

    // A camera row the SDK search (asking every second) has not seen for this long is gone.
    static constexpr int VanishedAfterMs = 5000;

    explicit TfrmMain(QWidget *parent = nullptr);
    ~TfrmMain() override;

    TUDPService &Service() { return *m_service; }
    TGateList &Rows() { return m_rows; }
    const TDeviceService &DeviceService() const { return m_devices; }

    // Hooks (tests; the camera and tool bindings of the program).
    void SetMessageSink(TMessageSink sink) { m_messageSink = std::move(sink); }
    void SetDisplayToolOpener(TDisplayToolOpener opener) { m_displayToolOpener = std::move(opener); }
    // "显示屏参数设置" on an advertising board row: the advertising tool for its address.
    using TAdvToolOpener = std::function<void(const QString &address)>;
    void SetAdvToolOpener(TAdvToolOpener opener) { m_advToolOpener = std::move(opener); }
    // Where the texts of QR codes (command 52) go while a display tool is open (its log line
    // " : 接收二维码--> " + text); cleared when the tool closes. Without it they are only logged.
    void SetDisplayToolQr(std::function<void(const QString &)> sink) { m_displayToolQr = std::move(sink); }
    void SetCameraSearch(std::unique_ptr<TCameraSearch> search);
    void SetCameraHooks(TCameraHooks hooks) { m_camera = std::move(hooks); }
    // Where the camera login is kept (the program's settings file when empty).
    void SetSettingsFile(const QString &file) { m_settingsFile = file; }
    // Raw Ethernet search off (tests that do not want captures on the machine's cards).
    void SetRawSearchEnabled(bool enabled) { m_rawSearchEnabled = enabled; }

    // Asks the operator for a text (the addresses of "按地址添加") and hands it to `done`
    // unless cancelled; by default a window-modal input dialog opened without a nested loop.
    using TTextPrompt =
        std::function<void(const QString &label, std::function<void(const QString &)> done)>;
    void SetAddressPrompt(TTextPrompt prompt) { m_addressPrompt = std::move(prompt); }
    // Asks for a file to save to (the exports and the report); by default a non-native dialog.
    using TSavePrompt = std::function<void(const QString &title, const QString &filter,
                                           std::function<void(const QString &)> done)>;
    void SetSavePrompt(TSavePrompt prompt) { m_savePrompt = std::move(prompt); }

    // The rows of the list as found devices, in list order, with who found each.
    TFoundDevices FoundDevices() const;
    // Addresses searched again by "查找" (the program's settings, at most 16 entries).
    QStringList RememberedAddresses() const;

public slots:
    // "按地址添加": the device search by unicast to an address, range or CIDR block; whoever
    // answers becomes an ordinary row. False (and a message) for a text that is no such list.
    bool AddByAddress(const QString &addresses);
    void btnAddByAddressClick();
    // Ctrl+C: the list as CSV text on the clipboard.
    void CopyDevices();
    bool ExportDevices(const QString &path, bool json);
    // The commissioning report: reads back the display boards (command 02), then writes the
    // HTML file; ReportWritten tells the result.
    void WriteReport(const QString &path);

signals:
    void ReportWritten(const QString &path, bool ok);
    void AddressSearchFinished(int found);

public slots:
    void btnSearchClick();
    void btnSetParamClick();
    void btnSetVideoClick();
    void btnCloseClick();
    void GateListClick();
    void GateListColumnClick(int column);
    // "相机登录设置" for a camera row (its right-click menu).
    void EditCameraLogin();
    void tmSearchTimer();
    // Camera rows the SDK search has not seen for VanishedAfterMs leave the list.
    void RemoveVanishedCameras();

    // A frame from a device, as the UDP service forwards it.
    void FrameArrived(const TDeviceFrame &frame);
    // A camera found by the SDK search (GUI thread).
    void CameraFound(const TCameraSearchRecord &record);
    // A camera that answered the raw Ethernet search (GUI thread).
    void RawCameraFound(const QString &ipAddress, const QString &macText);

    // Escape does not end the program (a dialog would close on it); "关闭" and the window
    // manager's close do.
    void reject() override {}

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void ShowMessage(const QString &text);
    void RefreshCount();
    void PlaceTitle();
    void ShutDown();
    void CaptureDenied(const QString &error);
    void OpenDisplayTool(const TDisplayToolRequest &request);
    void GateListMenu(const QPoint &at);
    // The list's menu: camera login (camera rows), copy, export, report, add by address.
    class QMenu *ListMenu(const QTreeWidgetItem *row);
    void SearchAddresses(const QStringList &given);
    void Remember(const QString &text);
    void AddFound(const TDeviceInfo &device, const QString &foundBy);
    void AskSavePath(const QString &title, const QString &filter,
                     std::function<void(const QString &)> done);

    std::unique_ptr<Ui::TfrmMain> ui;
    TFrameReceiver m_receiver;
    std::unique_ptr<TUDPService> m_service;
    TDeviceService m_devices;
    TGateList m_rows;
    QTimer m_tmSearch;
    // While the SDK search runs: camera rows it no longer sees leave the list.
    QTimer m_tmVanished;
    std::unique_ptr<TRawSearch> m_rawSearch;
    std::unique_ptr<TCameraSearch> m_cameraSearch;
    bool m_rawSearchEnabled = true;
    bool m_shutDown = false;
    TCameraHooks m_camera;
    QString m_settingsFile;
    TMessageSink m_messageSink;
    TDisplayToolOpener m_displayToolOpener;
    TAdvToolOpener m_advToolOpener;
    std::function<void(const QString &)> m_displayToolQr;
    QPushButton *m_btnAddByAddress = nullptr;
    QPushButton *m_btnExport = nullptr;
    std::unique_ptr<TUnicastSearch> m_addressSearch;
    std::unique_ptr<TUnicastSearch> m_readBack;
    std::thread m_snapshots; // the report's camera pictures (the hook blocks)
    QHash<QString, TFoundDevice> m_found; // UDP rows by address
    TTextPrompt m_addressPrompt;
    TSavePrompt m_savePrompt;
};
