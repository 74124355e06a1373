#pragma once

#include "camera/TBlackWhiteDto.h"
#include "tools/whitelist/TWhiteListImport.h"
#include "ui/TFramelessWindow.h"

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <thread>

class TCameraLink;
class TWhiteListDownload;
class TWhiteListModel;
class QFileDialog;

namespace Ui {
class TfrmWhileList;
}

// The white list window ("白名单下载"): imports plates with their validity dates from a
// spreadsheet (.xls, .xlsx, .csv, .ods) into a list, and downloads them to a display board as
// its white list (TWhiteListDownload, over a UDP service of the window's own), or, for a board
// behind a camera, hands them to the camera (TCameraLink). The closing summary of a download
// comes in a message box "提示信息". Rows the import could not use are listed with their row
// number and reason on a second tab; a progress bar shows the plates the board took so far.
//
// While a download runs, "导入车牌" and "下载车牌" are disabled and the wait cursor is shown;
// closing the window then cancels the download (the board keeps what it took) and restores
// the cursor. An import reads the file on a thread of its own: meanwhile the two buttons are
// disabled, the wait cursor shows and the progress bar runs without a count; closing the window
// then drops the import's result.
//
// A frameless window with the painted grey frame, moved by dragging its title or button bar.
// GUI thread only. Errors are shown in message boxes (plain text).
class TfrmWhileList : public TFramelessWindow
{
    Q_OBJECT

public:
    explicit TfrmWhileList(QWidget *parent = nullptr);
    ~TfrmWhileList() override;

    // The device (dotted IPv4 address) and its kind (0 board over UDP, 1 or 2 a camera).
    void SetDevice(const QString &address, int kind);
    // What SetDevice handed over: the download goes to this address, by this device kind.
    QString Address() const { return m_address; }
    int Kind() const { return m_kind; }
    void SetCameraLink(TCameraLink *camera);

    // "导入车牌" after the file dialog: reads the file off the window's thread and fills the list
    // when it is read; ImportFinished tells the end. A file that cannot be read (damaged, or
    // more than the memory holds) leaves the list as it held and a message box says why.
    // Ignored while an import or a download runs.
    void StartImport(const QString &path);
    // StartImport, waiting for its end in a local event loop (for callers that need the
    // answer). False when the file could not be read.
    bool ImportFile(const QString &path);
    bool IsImporting() const { return m_importJob != nullptr; }
    // "下载车牌".
    void DownloadPlates();
    bool IsDownloading() const { return m_busy; }

    // The import's file dialog filter.
    static QString FileFilter();
    // The download's summary with the rows the import left out counted as not downloaded
    // ("失败下载ID卡 " + m + k + " 张") and a line saying where their reasons are.
    static QString SummaryWithListedRows(const QString &summary, int notDownloadedRows);

    const TWhiteListImportResult &Imported() const { return m_imported; }

signals:
    void ImportFinished(bool ok);

protected:
    void done(int result) override;

private:
    void btnImportClick();
    void SetBusy(bool busy);
    void ShowProgress(int sent, int acknowledged, int total);
    void ApplyProgress();
    void ShowSummary(const QString &summary);
    void ShowMessage(const QString &text);
    void MakeDownload();
    void CancelDownload();
    void DownloadToCamera();
    struct TImportJob;
    void FinishImport(const TImportJob *job, bool ok,
                      const std::shared_ptr<TWhiteListImportResult> &result, const QString &error,
                      const QString &cause);
    void SetImporting(bool importing);

    std::unique_ptr<Ui::TfrmWhileList> ui;
    TWhiteListModel *m_model = nullptr;
    std::unique_ptr<TWhiteListDownload> m_download;
    TCameraLink *m_camera = nullptr;
    std::jthread m_cameraJob;
    QFileDialog *m_fileDialog = nullptr;
    TWhiteListImportResult m_imported;
    QString m_address;
    QString m_path;                   // the file imported last
    class QComboBox *m_encoding = nullptr; // "编码": automatic, UTF-8, GBK (text files)
    int m_kind = 0;
    // The download's progress as last reported, shown at most every kProgressMs.
    static constexpr int kProgressMs = 50;
    int m_progressDone = 0;
    int m_progressTotal = 1;
    QElapsedTimer m_progressShown;
    QTimer m_progressTimer;
    bool m_busy = false;
    bool m_cursorShown = false;
    std::shared_ptr<TImportJob> m_importJob; // the import that runs, if any
};
