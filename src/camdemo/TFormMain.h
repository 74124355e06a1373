#pragma once

#include <QByteArray>
#include <QString>
#include <QWidget>
#include <atomic>
#include <map>
#include <thread>
#include <memory>

namespace Ui {
class TFormMain;
}
class QLabel;
class QLineEdit;
class QTreeWidgetItem;
class TCallbackRelay;
class TVideoPane;

// The one top-level window of camdemo: searches cameras, opens them, shows the live video of up
// to two of them with their latest plate and picture, takes snapshots and recordings, and opens
// the configuration and data dialogs for the selected camera.
//
// Library callbacks (search answers, plates) run on library threads; they only copy data, call
// the library (decipher, save the picture) and post to this window through a TCallbackRelay.
// Each pane's relay carries the user password of the camera it shows, so every camera's plates
// are deciphered with that camera's own password.
//
// Leaving (close or destruction) stops every recording, the plays and the search, closes the
// open dialogs and cameras, and cleans up the library, in that order.
class TFormMain final : public QWidget
{
    Q_OBJECT
public:
    // `address`: a camera address from the command line, shown in the login instead of the
    // default.
    explicit TFormMain(const QString &address = {}, QWidget *parent = nullptr);
    ~TFormMain() override;

    // What a pane shows (tests and the end-to-end harness read the controls instead).
    int PanePlay(int pane) const;
    int PaneDevice(int pane) const;
    int RecordingDevice() const { return m_recordingDevice; }
    // True while "打开" runs (off the window's thread); the button is disabled meanwhile.
    bool IsOpening() const { return m_opening; }
    // How long the reachability check of "打开" waits for the camera's port.
    static constexpr int OpenTimeoutMs = 3000;

protected:
    void closeEvent(QCloseEvent *event) override;
    // The first show centres the window on its screen, at its final size.
    void showEvent(QShowEvent *event) override;

private:
    struct TPane
    {
        TVideoPane *window = nullptr;
        QLineEdit *plate = nullptr;
        QLabel *picture = nullptr;
        int play = 0;
        int device = 0;
        TCallbackRelay *relay = nullptr;
    };
    struct TOpenDevice
    {
        QString ip;
        QByteArray userKey; // the user password the camera's plates are deciphered with
    };

    void StartSearch();
    void StopSearch();
    void OpenNetCfg();
    void OpenDevice();
    void CloseDevice();
    void Play();
    void StopPlay();
    void Manual();
    void Capture();
    void Record();
    void StopRecord();
    void ShowConnection();
    void ShowGpio();
    template <typename TDialog>
    void OpenDialog();
    void SelectPane(int pane);
    void StopPane(TPane &pane);
    void FitRightColumn();
    void ResetPane(TPane &pane);
    void DrawPlaceholder(QLabel *picture);
    void LoadLogin(const QString &address);
    void SetOpening(bool opening);
    // The end of "打开", on the window's thread: the handle (0: failed, cause says why).
    void OpenFinished(int device, int cause, const QString &ip, quint16 port, const QString &user,
                      const QString &password, const QString &userPassword);
    void Shutdown();
    int SelectedDevice(bool tell);

public:
    // Posted by the callbacks (on this window's thread).
    void AddFoundDevice(const QString &ip, quint16 port, quint16 port2, quint32 idLow,
                        quint32 idHigh);
    void ShowPlate(int pane, const TCallbackRelay *relay, const QString &plate,
                   const QString &path);

private:
    std::unique_ptr<Ui::TFormMain> ui;
    TCallbackRelay *m_relay = nullptr; // search answers
    TPane m_panes[2];
    int m_selectedPane = 1;
    bool m_searching = false;
    bool m_shutDown = false;
    int m_recordingDevice = 0;
    std::map<int, TOpenDevice> m_devices;
    // "打开" in progress: the job, and the handle it opened until the window takes it.
    struct TOpenState
    {
        std::atomic<int> device{0};
    };
    bool m_opening = false;
    std::shared_ptr<TOpenState> m_openState = std::make_shared<TOpenState>();
    std::jthread m_openJob;
    bool m_centred = false;
};
