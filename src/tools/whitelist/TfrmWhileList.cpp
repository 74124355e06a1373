/*
 * Drives a window that reads a plate list from a file and sends it to a board or a camera, keeping
 * the slow work off the GUI thread. StartImport hands the file to a detached thread, whose result
 * returns through the event loop to FinishImport, which fills the list and the problems tab.
 * DownloadPlates then sends what m_imported holds, either through TWhiteListDownload, whose
 * signals drive the progress bar and the summary, or on m_cameraJob. m_importJob and m_busy keep
 * an import and a download from overlapping.
 */
#include "tools/whitelist/TfrmWhileList.h"
#include "field/TCommissioningReport.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QDateTime>

#include "infra/TSendCmdFactory.h"
#include "infra/WriteLog.h"
#include "camera/TCameraLink.h"
#include "ui/TToolDialogs.h"
#include "tools/whitelist/TWhiteListDownload.h"
#include "tools/whitelist/TWhiteListModel.h"
#include "ui/TAccessibleNames.h"
#include "ui/TDrawnPictures.h"
#include "ui_TfrmWhileList.h"

#include <QEventLoop>
#include <QFileDialog>
#include <QRegularExpression>
#include <QGuiApplication>
#include <QHeaderView>
#include <QTreeWidgetItem>

#include <mutex>
#include <thread>

namespace {

// Windows colour values of the form (0x00BBGGRR).
QColor WinColour(unsigned value)
{
    // Red sits in the lowest byte: 4738125 is 0x00484C4D, which gives red 77, green 76, blue 72.
    return QColor(static_cast<int>(value & 0xFFu), static_cast<int>((value >> 8) & 0xFFu),
                  static_cast<int>((value >> 16) & 0xFFu));
}

void Paint(QWidget *widget, QPalette::ColorRole role, unsigned colour)
{
    QPalette palette = widget->palette();
    palette.setColor(role, WinColour(colour));
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

} // namespace

// The link from an import's thread back to the window; the window cuts it when it goes.
struct TfrmWhileList::TImportJob
{
    // Held while the thread tests window and posts to it, and while the destructor clears it.
    // Window and thread share the job, so the lock outlives whichever goes first.
    std::mutex lock;
    TfrmWhileList *window = nullptr;
};

TfrmWhileList::TfrmWhileList(QWidget *parent)
    : TFramelessWindow(parent), ui(std::make_unique<Ui::TfrmWhileList>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("frmWhileList"));
    m_progressTimer.setSingleShot(true);
    connect(&m_progressTimer, &QTimer::timeout, this, &TfrmWhileList::ApplyProgress);
    setWindowTitle(tr("白名单下载"));

    Paint(ui->pnlTop, QPalette::Window, 4738125);
    ui->Image1->setPixmap(TDrawnPictures::TitleBar(QSize(509, 33)));
    ui->imgBottom->setPixmap(TDrawnPictures::ButtonBar(QSize(509, 41)));
    for (QWidget *handle : {static_cast<QWidget *>(ui->Image1),
                            static_cast<QWidget *>(ui->lblTitle2),
                            static_cast<QWidget *>(ui->imgBottom)})
        AddDragHandle(handle);
    QFont titleFont = ui->lblTitle2->font();
    titleFont.setBold(true);
    ui->lblTitle2->setFont(titleFont);
    QPalette titlePalette = ui->lblTitle2->palette();
    titlePalette.setColor(QPalette::WindowText, Qt::white);
    ui->lblTitle2->setPalette(titlePalette);
    Paint(ui->Label1, QPalette::Window, 13553102);
    Paint(ui->CarMarkList, QPalette::Base, 16641510);

    m_model = new TWhiteListModel(this);
    ui->CarMarkList->setModel(m_model);
    ui->CarMarkList->setColumnWidth(0, 110);
    ui->CarMarkList->setColumnWidth(1, 100);
    ui->CarMarkList->setColumnWidth(2, 276);
    ui->lstProblems->setColumnWidth(0, 60);

    // The text files' encoding: chosen by the plates, or as the operator says.
    m_encoding = new QComboBox(this);
    m_encoding->setObjectName(QStringLiteral("cbbEncoding"));
    m_encoding->addItems({tr("编码: 自动"), tr("编码: UTF-8"), tr("编码: GBK")});
    m_encoding->setAccessibleName(tr("编码"));
    if (auto *layout = qobject_cast<QBoxLayout *>(ui->Label1->parentWidget()->layout()))
        layout->insertWidget(layout->indexOf(ui->Label1), m_encoding);
    // Another encoding can change how the same file reads, so the last path is imported again;
    // before the first import there is no path.
    connect(m_encoding, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_path.isEmpty() && !m_busy)
            StartImport(m_path);
    });

    TAccessibleNames::Apply(this);
    connect(ui->btnImport, &QPushButton::clicked, this, &TfrmWhileList::btnImportClick);
    connect(ui->btnDownloadCar, &QPushButton::clicked, this, &TfrmWhileList::DownloadPlates);
    connect(ui->btnClose, &QPushButton::clicked, this, &QDialog::reject);
    MakeDownload();
}

TfrmWhileList::~TfrmWhileList()
{
    // An import still running finishes on its own; its result goes nowhere.
    if (m_importJob) {
        // The thread posts under this lock. Once it is released here, the thread has either posted
        // already, and Qt drops the call with the window, or it finds null and posts nothing.
        std::lock_guard lock(m_importJob->lock);
        m_importJob->window = nullptr;
    }
    CancelDownload();
    // A camera's download cannot be called back; the window waits for it to end.
    if (m_cameraJob.joinable())
        m_cameraJob.join();
    if (m_cursorShown)
        QGuiApplication::restoreOverrideCursor();
}

void TfrmWhileList::SetDevice(const QString &address, int kind)
{
    m_address = address;
    m_kind = kind;
}

void TfrmWhileList::SetCameraLink(TCameraLink *camera)
{
    m_camera = camera;
}

QString TfrmWhileList::FileFilter()
{
    return QStringLiteral("Excel File(*.xls;*.csv;*.xlsx;*.ods) (*.xls *.csv *.xlsx *.ods)");
}

void TfrmWhileList::MakeDownload()
{
    m_download = std::make_unique<TWhiteListDownload>();
    connect(m_download.get(), &TWhiteListDownload::SummaryReady, this,
            [this](const QString &summary, int downloaded, int total) {
                // Kept for the commissioning report of this run.
                TRunJournal::Add(TWhiteListRecord{QDateTime::currentDateTime(), m_address,
                                                  m_path, m_imported.encoding,
                                                  static_cast<int>(m_imported.rows.size()),
                                                  downloaded, total, summary.trimmed()});
                ShowSummary(summary);
            });
    connect(m_download.get(), &TWhiteListDownload::Message, this, &TfrmWhileList::ShowMessage);
    connect(m_download.get(), &TWhiteListDownload::BusyChanged, this, &TfrmWhileList::SetBusy);
    connect(m_download.get(), &TWhiteListDownload::Progress, this, &TfrmWhileList::ShowProgress);
}

void TfrmWhileList::CancelDownload()
{
    if (!m_download)
        return;
    const bool running = m_download->IsDownloading();
    // The worker and the service go without telling this window anything more.
    disconnect(m_download.get(), nullptr, this, nullptr);
    m_download.reset();
    if (running)
        WriteLog(QStringLiteral("白名单下载已取消: ") + m_address);
    // With the signals cut, BusyChanged can no longer free the buttons and the cursor, so it is
    // done here. A joinable camera job means the busy state belongs to the camera's download,
    // which clears it itself.
    if (m_busy && !m_cameraJob.joinable())
        SetBusy(false);
}

void TfrmWhileList::done(int result)
{
    // DownloadPlates counts on m_download being set, so a fresh object replaces the cancelled one
    // and the window can be used again. A camera's download is not cancelled here; it runs on.
    if (m_download && m_download->IsDownloading()) {
        CancelDownload();
        MakeDownload();
    }
    TFramelessWindow::done(result);
}

void TfrmWhileList::btnImportClick()
{
    if (!m_fileDialog) {
        m_fileDialog = new QFileDialog(this, QString(), QString(), FileFilter());
        m_fileDialog->setObjectName(QStringLiteral("OpenDialog1"));
        m_fileDialog->setOption(QFileDialog::DontUseNativeDialog);
        m_fileDialog->setFileMode(QFileDialog::ExistingFile);
        m_fileDialog->setAcceptMode(QFileDialog::AcceptOpen);
        connect(m_fileDialog, &QFileDialog::fileSelected, this,
                [this](const QString &path) { StartImport(path); });
    }
    m_fileDialog->open();
}

void TfrmWhileList::StartImport(const QString &path)
{
    if (m_importJob || m_busy)
        return;
    auto job = std::make_shared<TImportJob>();
    job->window = this;
    m_importJob = job;
    SetImporting(true);
    m_path = path;
    const int choice = m_encoding ? m_encoding->currentIndex() : 0;
    const TCsvEncoding encoding = choice == 1   ? TCsvEncoding::Utf8
                                  : choice == 2 ? TCsvEncoding::Gbk
                                                : TCsvEncoding::Auto;
    // The thread captures the job and not this, because it is detached and may outlast the window.
    // The result travels by shared pointer, so queuing the call copies no rows.
    std::thread([job, path, encoding] {
        TWhiteListImport import;
        const bool ok = import.Import(path, encoding);
        auto result = ok ? std::make_shared<TWhiteListImportResult>(import.Result()) : nullptr;
        // the window's text of the failure (the cause as the reader gave it)
        const QString error = import.Message();
        const QString cause = import.Error(); // as the reader gave it, for the log
        // The lock is held from the test to the end of the post; released in between, the window
        // could be destroyed before the call is queued.
        std::lock_guard lock(job->lock);
        if (job->window)
            QMetaObject::invokeMethod(
                job->window,
                [window = job->window, job, ok, result, error, cause] {
                    // Runs on the window's thread, from its event loop. Holding job keeps its
                    // address from being given to a later import while FinishImport compares it.
                    window->FinishImport(job.get(), ok, result, error, cause);
                },
                Qt::QueuedConnection);
    }).detach();
}

bool TfrmWhileList::ImportFile(const QString &path)
{
    if (m_importJob || m_busy)
        return false;
    bool ok = false;
    QEventLoop loop;
    // The result is queued to this thread, so it cannot arrive before the loop below runs; the
    // connection only has to be in place by then.
    const QMetaObject::Connection done = connect(this, &TfrmWhileList::ImportFinished, &loop,
                                                 [&](bool result) {
                                                     ok = result;
                                                     loop.quit();
                                                 });
    StartImport(path);
    if (m_importJob)
        loop.exec();
    disconnect(done);
    return ok;
}

void TfrmWhileList::FinishImport(const TImportJob *job, bool ok,
                                 const std::shared_ptr<TWhiteListImportResult> &result,
                                 const QString &error, const QString &cause)
{
    if (job != m_importJob.get())
        return;
    m_importJob.reset();
    if (ok) {
        // The rows are replaced only on success; after a failure the former ones stay listed and
        // can still be downloaded.
        m_imported = *result;
        // A board takes plates of at most 10 GBK bytes: the others are listed as not downloaded.
        if (m_kind == 0)
            TWhiteListImport::LimitToBoard(&m_imported);
        m_model->SetRows(m_imported.rows);
        // LimitToBoard has added its problems by now, so the tab and its count include the plates
        // a board cannot store.
        ui->lstProblems->clear();
        QList<QTreeWidgetItem *> items;
        items.reserve(m_imported.problems.size());
        for (const TWhiteListProblem &problem : m_imported.problems)
            items << new QTreeWidgetItem(
                QStringList{QString::number(problem.row), problem.text});
        ui->lstProblems->addTopLevelItems(items);
        ui->pgcList->setTabText(1, tr("未下载的行 (") +
                                       QString::number(m_imported.problems.size()) +
                                       QStringLiteral(")"));
    }
    // Done on failure too: the text then repeats the counts of the import that still stands.
    ui->Label1->setText(m_imported.SummaryText());
    // Ahead of the message, so the wait cursor is gone while the operator reads it.
    SetImporting(false);
    if (!ok) {
        WriteLog(QStringLiteral("TfrmWhileList.btnImportClick exception: ") + cause);
        ShowMessage(error);
    }
    emit ImportFinished(ok);
}

void TfrmWhileList::SetImporting(bool importing)
{
    ui->btnImport->setEnabled(!importing && !m_busy);
    ui->btnDownloadCar->setEnabled(!importing && !m_busy);
    if (importing) {
        ui->pbDownload->setRange(0, 0); // runs without a count
        ui->pbDownload->setVisible(true);
        // Qt stacks override cursors. The flag, shared with SetBusy, allows one push at a time, so
        // one restore brings the normal cursor back.
        if (!m_cursorShown)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        m_cursorShown = true;
    } else {
        ui->pbDownload->setRange(0, 1);
        ui->pbDownload->setValue(0);
        ui->pbDownload->setVisible(false);
        if (m_cursorShown)
            QGuiApplication::restoreOverrideCursor();
        m_cursorShown = false;
    }
}

void TfrmWhileList::DownloadPlates()
{
    if (m_busy || m_importJob)
        return;
    TSendCmdFactory::SetCardMode(QStringLiteral("1"));
    if (m_kind == 1 || m_kind == 2) {
        DownloadToCamera();
        return;
    }
    ui->pbDownload->setValue(0);
    m_download->Download(m_imported.downloadLines, m_address,
                         static_cast<int>(m_imported.rows.size()));
}

void TfrmWhileList::DownloadToCamera()
{
    if (m_imported.rows.isEmpty()) {
        ShowMessage(tr("请导入车牌信息."));
        return;
    }
    if (!m_camera) {
        ShowMessage(tr("下载白名单车牌失败."));
        return;
    }
    SetBusy(true);
    // The camera's download may take its time on the network: it runs beside the window, and
    // the result comes back to the window's thread.
    if (m_cameraJob.joinable())
        m_cameraJob.join();
    // The entries are copied out of m_imported and moved into the thread, which then reads nothing
    // of the window's list.
    const QList<TBlackWhiteDto> list = m_imported.Entries();
    std::vector<TBlackWhiteDto> entries(list.cbegin(), list.cend());
    m_cameraJob = std::jthread([this, camera = m_camera, entries = std::move(entries)] {
        // Uses the link captured at the start, so SetCameraLink cannot change it midway; the link
        // must live until this call returns.
        const bool ok = camera->DownloadWhiteList(0, entries);
        QMetaObject::invokeMethod(
            this,
            [this, ok] {
                // The thread has at most its return left to do, so this join is short. It also
                // leaves m_cameraJob not joinable, which is how CancelDownload sees that no camera
                // download runs.
                if (m_cameraJob.joinable())
                    m_cameraJob.join();
                SetBusy(false);
                ShowMessage(ok ? tr("下载白名单车牌成功.")
                               : tr("下载白名单车牌失败."));
            },
            Qt::QueuedConnection);
    });
}

void TfrmWhileList::SetBusy(bool busy)
{
    m_busy = busy;
    ui->btnImport->setEnabled(!busy);
    ui->btnDownloadCar->setEnabled(!busy);
    if (busy) {
        // The camera's call gives only a final result, so the bar is hidden for it. Going idle
        // leaves the bar alone: a board's last state stays in view.
        ui->pbDownload->setVisible(m_kind == 0);
        if (!m_cursorShown)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        m_cursorShown = true;
    } else if (m_cursorShown) {
        QGuiApplication::restoreOverrideCursor();
        m_cursorShown = false;
    }
}

void TfrmWhileList::ShowProgress(int, int acknowledged, int total)
{
    // At least 1, because a maximum of 0 would make the bar run without a count. The done count is
    // capped as well: 12 of 10 shows as 10.
    m_progressTotal = std::max(total, 1);
    m_progressDone = std::min(acknowledged, m_progressTotal);
    // The bar repaints at once when its value moves, which costs more than a packet's exchange
    // with the board: it moves at most every kProgressMs, to the last state reported; the
    // first and the last state show at once.
    const bool edge = m_progressDone == 0 || m_progressDone == m_progressTotal;
    if (edge || !m_progressShown.isValid() || m_progressShown.elapsed() >= kProgressMs) {
        ApplyProgress();
        return;
    }
    // With the bar last moved 20 ms ago the timer gets 50 - 20 = 30 ms. Reports meanwhile
    // overwrite the two counts but do not restart it, so a steady stream cannot keep putting the
    // update off.
    if (!m_progressTimer.isActive())
        m_progressTimer.start(static_cast<int>(kProgressMs - m_progressShown.elapsed()));
}

void TfrmWhileList::ApplyProgress()
{
    m_progressTimer.stop();
    m_progressShown.start();
    // The maximum goes first, since QProgressBar ignores a value outside its range.
    ui->pbDownload->setMaximum(m_progressTotal);
    ui->pbDownload->setValue(m_progressDone);
}

QString TfrmWhileList::SummaryWithListedRows(const QString &summary, int notDownloadedRows)
{
    if (notDownloadedRows <= 0)
        return summary;
    // The rows left out at the import count as not downloaded, like the cards the board refused.
    static const QRegularExpression failed(tr("失败下载ID卡 (\\d+) 张"));
    QString text = summary;
    // With "失败下载ID卡 2 张" and 3 rows left out, only the captured 2 is replaced, by 5. A summary
    // without that phrase keeps its numbers and just gains the line below.
    const QRegularExpressionMatch match = failed.match(text);
    if (match.hasMatch())
        text.replace(match.capturedStart(1), match.capturedLength(1),
                     QString::number(match.captured(1).toInt() + notDownloadedRows));
    return text + tr("\r\n其中 %1 张未下载, 原因见\"未下载的行\"").arg(notDownloadedRows);
}

void TfrmWhileList::ShowSummary(const QString &summary)
{
    if (m_progressTimer.isActive()) // the bar shows where the download ended
        ApplyProgress();
    // The problems hold the rows the import refused and, for a board, those LimitToBoard took out,
    // so both kinds are added to the failed count.
    const QString text =
        SummaryWithListedRows(summary.trimmed(), static_cast<int>(m_imported.problems.size()));
    TToolDialogs::ShowMessage(this, text + QStringLiteral("     "), tr("提示信息"));
}

void TfrmWhileList::ShowMessage(const QString &text)
{
    TToolDialogs::ShowMessage(this, text);
}
