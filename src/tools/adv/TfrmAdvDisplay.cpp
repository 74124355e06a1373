/*
 * Drives an advertising board from one window. A command button has its frame built by the
 * catalogue, SendBuilt puts the text into the command edit, and btnSendClick logs it and hands it
 * to the session; timed sending passes its lines to the session directly. Uploads start from the
 * path list, which UploadItems turns into paths with type bytes. What happens on the connections
 * comes back as session signals, which set the state pictures, enable or disable controls, and
 * open and close the wait window. Messages and file dialogs open without blocking the caller.
 */
#include "tools/adv/TfrmAdvDisplay.h"
#include "ui/TToolDialogs.h"

#include "protocol/TProtocolError.h"
#include "tools/adv/TFormWait.h"
#include "tools/adv/TPlayList.h"
#include "ui/TToolDialogs.h"
#include "ui/TAccessibleNames.h"
#include "ui/TDrawnPictures.h"
#include "ui_TfrmAdvDisplay.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QStandardPaths>
#include <ctime>

namespace {

QString Q(const std::string &text)
{
    return QString::fromStdString(text);
}

// The advertising tools' command catalogue: its sequence counter, shared by command frames,
// upload headers and picture messages, lives for the whole run of the program, so a window
// opened again continues the count.
TAdvCommands &RunCommands()
{
    static TAdvCommands commands;
    return commands;
}

} // namespace

// The order carries meaning: a filter's position plus 1 is the type byte of the upload header, so
// the second filter, videos, gives 2. Reordering the list changes what the board is told.
QStringList TfrmAdvDisplay::FileFilters()
{
    // The name the operator reads, then the patterns the dialog matches (space-separated, so
    // that every video pattern counts).
    return {tr("图片文件(*.jpg;*.jpeg;*.bmp;*.png) (*.jpg *.jpeg *.bmp *.png)"),
            tr("视频文件(*.mp4;*.avi;*.3gp;*.mkv) "
                           "(*.mp4 *.avi *.3gp *.mkv *.flv *.f4v *.rm *.rmvb *.asf)"),
            tr("文本文件(*.xml,*.txt) (*.xml *.txt)"),
            tr("所有文件 (*)")};
}

// The session gets a pointer to the program-wide catalogue, which outlives the window. The signals
// are connected before the address is looked at, because the last step here may already connect to
// the board and its state changes must reach the controls.
TfrmAdvDisplay::TfrmAdvDisplay(QWidget *parent, const QString &address)
    : TFramelessWindow(parent), ui(new Ui::TfrmAdvDisplay), m_session(nullptr, &RunCommands())
{
    ui->setupUi(this);
    AddDragHandle(ui->lblTitle);
    ui->imgCmdState->setPixmap(TDrawnPictures::LinkState(1));
    ui->imgFileState->setPixmap(TDrawnPictures::LinkState(1));
    TAccessibleNames::Apply(this);
    // Example files in the user's own pictures and videos folders.
    ui->edtPicPath->setPlainText(ExampleVideos().join(QLatin1Char('\n')));
    ui->edtPicFile->setText(ExamplePicture());

    auto &s = m_session;
    // The combo box is read at the time of the call, so the text is the level selected then.
    s.SetVolumeLevelText([this] { return ui->cbbVoice->currentText(); });
    connect(&s, &TAdvSession::Log, this, &TfrmAdvDisplay::AddLog);
    connect(&s, &TAdvSession::SendFailed, this,
            [this] { TToolDialogs::ShowMessage(this, tr("连接出错")); });
    connect(&s, &TAdvSession::CommandStateChanged, this, [this](int image, const QString &text) {
        ui->imgCmdState->setPixmap(TDrawnPictures::LinkState(image));
        ui->lblCmdState->setText(text);
    });
    connect(&s, &TAdvSession::FileStateChanged, this, [this](int image, const QString &text) {
        ui->imgFileState->setPixmap(TDrawnPictures::LinkState(image));
        ui->lblFileState->setText(text);
    });
    connect(&s, &TAdvSession::CommandConnectedChanged, this, [this](bool connected) {
        ui->btnConnect->setEnabled(!connected);
        ui->btnDisconnect->setEnabled(connected);
        // The board closed the connection (or "断开"): the operations cannot reach it.
        ui->grpOperate->setEnabled(connected);
    });
    connect(&s, &TAdvSession::UploadFileStarted, this, [this](const QString &path) {
        // Removes a wait window left from the file before, so that at most one is shown.
        delete m_wait;
        m_wait = new TFormWait(this);
        m_wait->SetFile(path);
        m_wait->show();
    });
    connect(&s, &TAdvSession::UploadProgress, this, [this](qint64 written, qint64 total) {
        if (m_wait)
            m_wait->SetProgress(written, total);
    });
    connect(&s, &TAdvSession::UploadFileFinished, this, [this] {
        if (m_wait) {
            m_wait->close();
            // The window is destroyed later, from the event loop, not while this signal is still
            // being delivered.
            m_wait->deleteLater();
        }
    });
    connect(&s, &TAdvSession::UploadFinished, this, [this] { SetUploading(false); });

    connect(ui->btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->btnConnect, &QPushButton::clicked, this, &TfrmAdvDisplay::btnConnectClick);
    connect(ui->btnDisconnect, &QPushButton::clicked, this, &TfrmAdvDisplay::btnDisconnectClick);
    connect(ui->btnSend, &QPushButton::clicked, this, &TfrmAdvDisplay::btnSendClick);
    connect(ui->btnAddFile, &QPushButton::clicked, this, &TfrmAdvDisplay::btnAddFileClick);
    connect(ui->btnSendFile, &QPushButton::clicked, this, &TfrmAdvDisplay::btnSendFileClick);
    connect(ui->btnShowPic, &QPushButton::clicked, this, &TfrmAdvDisplay::btnShowPicClick);
    connect(ui->btnCreateXml, &QPushButton::clicked, this, &TfrmAdvDisplay::btnCreateXmlClick);
    connect(ui->btnReadXml, &QPushButton::clicked, this, &TfrmAdvDisplay::btnReadXmlClick);

    connect(ui->btnReadInfo, &QPushButton::clicked, this,
            [this] { SendBuilt([](TAdvCommands &c) { return c.ReadDeviceInfo(); }); });
    connect(ui->btnSetVoice, &QPushButton::clicked, this, [this] {
        const int level = ui->cbbVoice->currentIndex();
        SendBuilt([level](TAdvCommands &c) { return c.SetVolume(level); });
    });
    connect(ui->btnIdle, &QPushButton::clicked, this,
            [this] { SendBuilt([](TAdvCommands &c) { return c.Idle(); }); });
    connect(ui->btnSetTime, &QPushButton::clicked, this, [this] {
        // The computer's local time, not UTC. In a tm the year counts from 1900 and the month from
        // 0, so SetTime receives March 2024 as 124 and 2.
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        SendBuilt([local](TAdvCommands &c) { return c.SetTime(local); });
    });
    connect(ui->btnSetColor, &QPushButton::clicked, this, [this] {
        // Lines count from 1 but colours from 0: the first line with the third colour is
        // SetLineColour(1, 2).
        const int line = ui->cbbLinesNum->currentIndex() + 1;
        const int colour = ui->cbbColor->currentIndex();
        SendBuilt([=](TAdvCommands &c) { return c.SetLineColour(line, colour); });
    });
    connect(ui->btnSpeak, &QPushButton::clicked, this, [this] {
        const std::string text = ui->edtVoiceContent->text().toStdString();
        SendBuilt([text](TAdvCommands &c) { return c.Speak(text); });
    });
    connect(ui->btnShowText, &QPushButton::clicked, this, [this] {
        const int line = ui->cbbLEDLineNum->currentIndex() + 1;
        // Only the first choice is an advert; any other index means temporary text.
        const TDisplayMode mode = ui->cbbDisplayWay->currentIndex() == 0 ? TDisplayMode::Advert
                                                                         : TDisplayMode::Temporary;
        const std::string text = ui->edtDisplayText->text().toStdString();
        SendBuilt([=](TAdvCommands &c) { return c.ShowText(line, mode, text); });
    });
    connect(ui->btnQrText, &QPushButton::clicked, this, [this] {
        const std::string text = ui->edtCrText->text().toStdString();
        SendBuilt([text](TAdvCommands &c) { return c.ShowQrText(text); });
    });
    connect(ui->btnPlayVideo, &QPushButton::clicked, this,
            [this] { SendBuilt([](TAdvCommands &c) { return c.PlayVideo(); }); });

    ui->Memo1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->Memo1, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        // popup() returns at once, so the menu has to live on the heap and delete itself when it
        // closes. The signal gives the position in the memo's coordinates, hence mapToGlobal.
        auto *menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->addAction(tr("清空"), ui->Memo1, &QPlainTextEdit::clear);
        menu->addAction(tr("保存"), this, [this] { TToolDialogs::SaveLog(this, ui->Memo1); });
        menu->popup(ui->Memo1->mapToGlobal(at));
    });

    // Timed sending runs for the window's whole life; its first tick comes after 1000 ms.
    connect(&m_timer1, &QTimer::timeout, this, &TfrmAdvDisplay::Timer1Timer);
    m_timer1.start(1000);
    connect(&m_clock, &QTimer::timeout, this, [this] {
        ui->lblClock->setText(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    });
    m_clock.start(1000);

    // The opener's address wins over the command line's.
    QString target = address;
    // The first argument, after the interface language ("--lang zh|en", see TLanguage).
    QStringList arguments = QCoreApplication::arguments();
    // Element 0 is the program. "--lang" on its own is removed together with its value, a form
    // such as "--lang=en" alone. From "--lang en board1" the arguments at 1 and 2 go, and board1
    // moves up to 1. The qMin covers a "--lang" that comes last, without a value.
    while (arguments.size() > 1 && arguments.at(1).startsWith(QLatin1String("--lang")))
        arguments.remove(1, arguments.at(1) == QLatin1String("--lang") ? qMin<qsizetype>(2, arguments.size() - 1) : 1);
    // An argument with a leading dash is an option, not an address.
    if (target.isEmpty() && arguments.size() > 1 && !arguments.at(1).startsWith(QLatin1Char('-')))
        target = arguments.at(1);
    if (!target.isEmpty()) {
        ui->edtIP->setText(target);
        btnConnectClick();
    }
}

// The body runs before the members are destroyed, so the wait window goes before the session and
// the ui. As a mere child it would be deleted only in the base class destructor, after them.
TfrmAdvDisplay::~TfrmAdvDisplay()
{
    delete m_wait;
}

QString TfrmAdvDisplay::ExamplePicture()
{
    return QDir::toNativeSeparators(
        QDir(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation))
            .filePath(QStringLiteral("Orvel.jpg")));
}

// These paths are put into the list without AddFile, so they have no recorded type and are
// uploaded as type 4 unless the operator picks them in the dialog.
QStringList TfrmAdvDisplay::ExampleVideos()
{
    const QDir videos(QStandardPaths::writableLocation(QStandardPaths::MoviesLocation));
    // notr: example names of files on the board
    return {QDir::toNativeSeparators(videos.filePath(QStringLiteral("视频3.mp4"))),
            QDir::toNativeSeparators(videos.filePath(QStringLiteral("广告2.f4v")))};
}

// Called before the window is shown, so the parent's screen is preferred to its own.
void TfrmAdvDisplay::FitOnScreen()
{
    // At most as large as the screen's free area (a 1366 x 768 laptop), centred on it.
    const QScreen *screen = parentWidget() ? parentWidget()->screen() : this->screen();
    if (!screen)
        return;
    const QRect free = screen->availableGeometry();
    // The minimum size hint is itself limited to the free area, so it cannot push the size beyond
    // the screen again. With 1366 x 728 free, a window of 1400 x 900 becomes 1366 x 728.
    resize(size().boundedTo(free.size()).expandedTo(minimumSizeHint().boundedTo(free.size())));
    // Uses the size after the resize: a width of 1000 in 1366 free leaves 183 on the left.
    move(free.left() + (free.width() - width()) / 2, free.top() + (free.height() - height()) / 2);
}

// Blocks in a local event loop until the window closes. The window is on the stack, so its session
// ends with it; only the command catalogue lives on.
void TfrmAdvDisplay::Open(const QString &address, QWidget *parent)
{
    TfrmAdvDisplay window(parent, address);
    window.FitOnScreen();
    window.exec();
}

void TfrmAdvDisplay::AddLog(const QString &message)
{
    // Tested before the append, so after a clear the memo starts again with the new message.
    // Blocks are counted, not calls: a message with line breaks takes several.
    if (ui->Memo1->blockCount() > MaxLogLines)
        ui->Memo1->clear();
    ui->Memo1->appendPlainText(
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss:zzz")) +
        QStringLiteral(": ") + message);
}

// open() returns at once, so the code after a call runs while the box is still showing. That is
// why callers return right after it, and why the box deletes itself on closing.
void TfrmAdvDisplay::ShowMessage(const QString &text, bool error)
{
    auto *box = new QMessageBox(error ? QMessageBox::Critical : QMessageBox::Information,
                                TToolDialogs::Title(), text, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

// The text is set only after `build` has returned. If the catalogue throws TProtocolError, the
// edit keeps its former content, the error is logged and nothing is sent. Otherwise the frame
// stays in the edit, where the operator can see it and send it again with the send button.
void TfrmAdvDisplay::SendBuilt(const std::function<std::string(TAdvCommands &)> &build)
{
    try {
        ui->edtCMDStr->setText(Q(build(m_session.Commands())));
    } catch (const TProtocolError &e) {
        AddLog(tr("发送指令出错.Exception: ") + Q(e.what()));
        return;
    }
    btnSendClick();
}

void TfrmAdvDisplay::btnConnectClick()
{
    // The cast keeps the low 16 bits only, so it relies on the port box being limited to 65535.
    m_session.Connect(ui->edtIP->text().trimmed(), static_cast<quint16>(ui->edtPort->value()));
}

void TfrmAdvDisplay::btnDisconnectClick()
{
    m_session.Disconnect();
}

// Serves both the send button and SendBuilt, and sends whatever the edit holds at that moment.
void TfrmAdvDisplay::btnSendClick()
{
    const QString text = ui->edtCMDStr->text();
    if (text.isEmpty())
        return;
    AddLog(tr("发送指令:") + text);
    m_session.SendFrameText(text);
}

// The path is the key under which UploadItems finds the type again, so the map and the list must
// get the same text. Adding a path again with another type replaces the type for each of its
// lines.
void TfrmAdvDisplay::AddFile(const QString &path, int fileType)
{
    m_fileTypes.insert(path, fileType);
    ui->edtPicPath->appendPlainText(path);
}

// The text box, not the map, decides what is uploaded and in which order. Blank lines are dropped,
// and a path listed twice is uploaded twice. A path typed or edited by hand is not in the map and
// gets type 4, all files.
QList<TAdvUploadItem> TfrmAdvDisplay::UploadItems() const
{
    QList<TAdvUploadItem> items;
    const QStringList lines = ui->edtPicPath->toPlainText().split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QString path = line.trimmed();
        if (!path.isEmpty())
            items.append({path, static_cast<std::uint8_t>(m_fileTypes.value(path, 4))});
    }
    return items;
}

void TfrmAdvDisplay::btnAddFileClick()
{
    auto *dialog = new QFileDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setOption(QFileDialog::HideNameFilterDetails);
    dialog->setFileMode(QFileDialog::ExistingFile);
    const QStringList filters = FileFilters();
    dialog->setNameFilters(filters);
    // The type starts at 1 and the list at 0. m_lastFileType must stay within 1 to 4, or at() is
    // out of range.
    dialog->selectNameFilter(filters.at(m_lastFileType - 1));
    // Remembers the filter even when the dialog is then cancelled, so the next one opens with it.
    // A text that is not in the list gives -1 and leaves the type alone.
    connect(dialog, &QFileDialog::filterSelected, this, [this](const QString &filter) {
        const int index = static_cast<int>(FileFilters().indexOf(filter));
        if (index >= 0)
            m_lastFileType = index + 1;
    });
    connect(dialog, &QFileDialog::fileSelected, this, [this, dialog](const QString &path) {
        // Read again on acceptance, so that the type recorded with the file comes from the filter
        // in force at that moment.
        const int index = static_cast<int>(FileFilters().indexOf(dialog->selectedNameFilter()));
        if (index >= 0)
            m_lastFileType = index + 1;
        AddFile(QDir::toNativeSeparators(path), m_lastFileType);
    });
    dialog->open();
}

void TfrmAdvDisplay::SetUploading(bool uploading)
{
    ui->btnSendFile->setEnabled(!uploading);
    ui->btnAddFile->setEnabled(!uploading);
}

void TfrmAdvDisplay::btnSendFileClick()
{
    const QList<TAdvUploadItem> items = UploadItems();
    if (items.isEmpty()) {
        ShowMessage(tr("请选择文件."));
        return;
    }
    // A file connection that dropped (a stalled board) is made again by the upload itself.
    if (!m_session.FileOpen() && !m_session.CommandOpen()) {
        ShowMessage(tr("未连接广告机传输文件服务器."));
        return;
    }
    // Done before Upload(), so that an UploadFinished emitted during that call still leaves the
    // buttons enabled.
    SetUploading(true);
    m_session.Upload(items);
}

void TfrmAdvDisplay::btnShowPicClick()
{
    const QString path = ui->edtPicFile->text();
    // Also false for a folder and for an empty path, so the session gets only the path of an
    // existing file.
    if (!QFileInfo(path).isFile()) {
        ShowMessage(tr("图片文件不存在"));
        return;
    }
    m_session.SendPicture(path);
}

void TfrmAdvDisplay::btnCreateXmlClick()
{
    QString error;
    if (!TPlayList::Write(TPlayList::Folder(), TPlayList::Sample(), &error))
        AddLog(tr("创建xml出错.Exception: ") + error);
}

void TfrmAdvDisplay::btnReadXmlClick()
{
    QString document, error;
    QList<TPlayList::TEntry> entries;
    if (!TPlayList::Read(TPlayList::Folder(), &document, &entries, &error)) {
        AddLog(tr("读取xml出错.Exception: ") + error);
        return;
    }
    // Replaces the log with the document; the entries are then appended below it as ordinary log
    // lines.
    ui->Memo1->setPlainText(document);
    for (const TPlayList::TEntry &entry : entries) {
        AddLog(entry.name);
        AddLog(entry.start);
        AddLog(entry.end);
    }
}

// The interval is set before the check box is looked at, so a changed value takes effect even
// while sending is off. Setting it restarts the running timer, and the next tick is counted from
// here: a value of 15 is clamped to 10 and gives 10000 ms.
void TfrmAdvDisplay::Timer1Timer()
{
    // 1 to 10 s: 0 would send without pause.
    m_timer1.setInterval(std::clamp(ui->SpinEdit1->value(), 1, 10) * 1000);
    if (!ui->chkAutoSend->isChecked())
        return;
    const QStringList lines = ui->Memo2->toPlainText().split(QLatin1Char('\n'));
    // All lines go out in the same tick; the interval separates rounds, not lines. Blank lines are
    // skipped, the others are sent untrimmed.
    for (const QString &line : lines) {
        if (line.trimmed().isEmpty())
            continue;
        AddLog(tr("发送指令:") + line);
        m_session.SendFrameText(line);
    }
}
