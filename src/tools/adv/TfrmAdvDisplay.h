#pragma once

#include "tools/adv/TAdvSession.h"
#include "ui/TFramelessWindow.h"

#include <QHash>
#include <QPointer>
#include <QTimer>
#include <memory>

namespace Ui {
class TfrmAdvDisplay;
}
class TFormWait;

// The advertising tool ("广告机通讯工具v3.26"): commands, pictures, uploads, timed sending and
// the sample play list for one advertising board. The connections and their rules live in
// TAdvSession; this window turns its controls into calls and shows what comes back.
//
// GUI thread only. Shown modally by the main window (Open); nothing in it waits on the network.
class TfrmAdvDisplay final : public TFramelessWindow
{
    Q_OBJECT

public:
    // The example files the lists start with: in the user's pictures and videos folders.
    static QString ExamplePicture();
    static QStringList ExampleVideos();
    // Fits the window into its screen's free area and centres it there (Open does it).
    void FitOnScreen();
    static constexpr int MaxLogLines = 2000;
    // The filters of "添加文件", in the order of the file types 1 to 4.
    static QStringList FileFilters();

    // address: the board's address given by the opener, connected at once. Empty: the first
    // command-line argument of the program, if there is one, is taken and connected instead.
    explicit TfrmAdvDisplay(QWidget *parent = nullptr, const QString &address = {});
    ~TfrmAdvDisplay() override;

    // What the main window does for an advertising board: the tool for `address`, connected,
    // shown modally; returns when it is closed.
    static void Open(const QString &address, QWidget *parent);

    TAdvSession &Session() { return m_session; }
    // Adds a path to the file list with the file type of the filter it was chosen with.
    void AddFile(const QString &path, int fileType);
    // The file type the last "添加文件" dialog chose (4 until another filter is picked).
    int LastFileType() const { return m_lastFileType; }
    // The files of the list with their types (typed by hand: 4).
    QList<TAdvUploadItem> UploadItems() const;

private:
    void AddLog(const QString &message);
    void ShowMessage(const QString &text, bool error = false);
    void SendBuilt(const std::function<std::string(TAdvCommands &)> &build);
    void SetUploading(bool uploading);

    void btnConnectClick();
    void btnDisconnectClick();
    void btnSendClick();
    void btnAddFileClick();
    void btnSendFileClick();
    void btnShowPicClick();
    void btnCreateXmlClick();
    void btnReadXmlClick();
    void Timer1Timer();

    std::unique_ptr<Ui::TfrmAdvDisplay> ui;
    TAdvSession m_session;
    QTimer m_timer1;
    QTimer m_clock;
    QPointer<TFormWait> m_wait;
    QHash<QString, int> m_fileTypes; // path -> type of the filter it was added with
    int m_lastFileType = 4;
};
