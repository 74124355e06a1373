/*
 * Drives the demo's main window: it finds cameras, opens them, and applies the buttons to the
 * camera selected in the open list or to the selected pane. Opening runs on its own thread and
 * hands the handle back through m_openState; OpenFinished then puts it in m_devices and in the
 * list, where SelectedDevice reads it. Play ties a camera to a pane with a fresh relay, through
 * which PlateCallback reaches ShowPlate. StopPane must run before ResetPane, which forgets the
 * camera, and before the camera is closed. Shutdown takes effect once, whether closing or
 * destruction comes first.
 */
#include "camdemo/TFormMain.h"

#include "camdemo/TCallbackRelay.h"
#include "camdemo/TCameraSecrets.h"
#include "i18n/TLanguageMenu.h"
#include "camdemo/TDemoFolders.h"
#include "camdemo/TDemoMessage.h"
#include "camdemo/TFormBaseCfg.h"
#include "camdemo/TFormInAndOut.h"
#include "camdemo/TFormNetCfg.h"
#include "camdemo/TFormOSDSet.h"
#include "camdemo/TFormPlateQuery.h"
#include "camdemo/TFormPlayVoice.h"
#include "camdemo/TFormSerialControl.h"
#include "camdemo/TFormVideoCfg.h"
#include "camdemo/TFormWhiteList.h"
#include "camdemo/TKqApi.h"
#include "camdemo/TNumberText.h"
#include "camdemo/TOpenFailure.h"
#include "camdemo/TPlateText.h"
#include "camdemo/TVideoPane.h"
#include "ui_TFormMain.h"

#include <QScreen>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

#include <QCloseEvent>
#include <QShowEvent>
#include <QDateTime>
#include <QDialog>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QTimer>

#include <future>

namespace {

// Data roles on the rows of tvFindDev. The two id halves are what OpenNetCfg later hands to the
// network dialog to name the camera.
enum TFoundRole : int {
    RolePort = Qt::UserRole + 1,
    RolePort2,
    RoleIdLow,
    RoleIdHigh,
};
// Has the same value as RolePort. They don't clash because this role is used on rows of
// tvOpenDevice and RolePort on rows of tvFindDev; don't mix them on one list.
constexpr int RoleHandle = Qt::UserRole + 1;

// A free function has no tr(), so the translation context is spelled out to match the class's
// other texts.
QString SelectDeviceMessage()
{
    return QCoreApplication::translate("TFormMain", "请选择一台列表中的设备!");
}

// Runs on a library thread, so it touches no widget: it copies the answer and lets the posted
// function add the row. An answer without an address or with port 0 is dropped.
void KQLPR_CALL FoundCallback(int32_t, const char *ip, uint16_t port, uint16_t port2,
                              uint32_t idLow, uint32_t idHigh, void *user)
{
    auto *relay = static_cast<TCallbackRelay *>(user);
    if (!relay || !ip || port == 0)
        return;
    // Reads at most 16 bytes, so a text without a terminator can't run on; the longest dotted
    // address has 15 characters. The lambda holds its own copy because it runs later.
    const QString text = QString::fromLatin1(ip, qsizetype(::strnlen(ip, 16)));
    relay->Post([text, port, port2, idLow, idHigh](QObject *window) {
        static_cast<TFormMain *>(window)->AddFoundDevice(text, port, port2, idLow, idHigh);
    });
}

// Deciphers the plate and saves the full picture on the library's thread, then posts only the text
// and the file path. The path stays empty when there is no picture, no folder or a failed write,
// and ShowPlate then updates just the plate text.
void KQLPR_CALL PlateCallback(int32_t, void *user, const KqLPRPlateResult *result, int32_t,
                              uint8_t kind, const KqLPRImage *fullPicture, const KqLPRImage *)
{
    auto *relay = static_cast<TCallbackRelay *>(user);
    if (!relay || !result || kind == 0)
        return;
    // The result is const, so the plate is read from a local copy, with the key that Play stored
    // in the relay.
    KqLPRPlateResult copy = *result;
    const QString plate = TPlateText::Read(copy, relay->key);
    const QString dir = TDemoFolders::Ensure(QStringLiteral("Result"));
    QString path;
    if (fullPicture && fullPicture->data && fullPicture->size > 0 && !dir.isEmpty()) {
        // The plate text becomes part of a file name, hence SafeName. Plates read within the same
        // second share a stem, which CreateUniqueFile has to keep apart.
        const QString stem = TDemoFolders::SafeName(plate)
                             + QDateTime::currentDateTime().toString(QStringLiteral("_yyyyMMddhhmmss"));
        // Written through the descriptor that made the file: nothing can be put in its place.
        if (const std::unique_ptr<QFile> file = TDemoFolders::CreateUniqueFile(dir, stem, QStringLiteral(".jpg"))) {
            // The path is set only after every byte is written and flushed; a partial file is
            // removed, so the window is never pointed at half a picture.
            const auto size = static_cast<qint64>(fullPicture->size);
            if (file->write(reinterpret_cast<const char *>(fullPicture->data), size) == size && file->flush())
                path = file->fileName();
            else
                file->remove();
        }
    }
    const int pane = relay->tag;
    // The relay goes along as an identity: ShowPlate compares it with the pane's current one to
    // drop a plate that was queued before the pane was stopped or restarted.
    relay->PostLatest([pane, relay, plate, path](QObject *window) {
        static_cast<TFormMain *>(window)->ShowPlate(pane, relay, plate, path);
    });
}

} // namespace

// The two 353-pixel panes leave the right-hand column about 310 pixels of the 1050: the window's
// edges and gaps are narrower than the style's, the buttons only as wide as their captions
// need (a push button's own minimum is wider than most captions here), the address box as wide
// as the longest address, and the masked boxes draw small bullets, so that the user password's
// nine characters show whole.
void TFormMain::FitRightColumn()
{
    layout()->setContentsMargins(6, 6, 6, 6);
    for (QPushButton *button : findChildren<QPushButton *>()) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        option.rect = QRect(0, 0, 100, button->sizeHint().height());
        // Measures what the style takes beside the caption, using a trial width of 100 that
        // cancels out: if 88 pixels are left for contents, the frame is 12, and a 40-pixel caption
        // needs 40 + 12 + 6 = 58. The size hint caps the result, so no button gets a larger
        // minimum than its usual width.
        const int frame = 100 - button->style()
                                    ->subElementRect(QStyle::SE_PushButtonContents, &option, button)
                                    .width();
        const int need = button->fontMetrics().horizontalAdvance(button->text()) + frame + 6;
        button->setMinimumWidth(std::min(need, button->sizeHint().width()));
    }
    // the longest address shows whole
    ui->edtDevIP->setMinimumWidth(ui->edtDevIP->fontMetrics().horizontalAdvance(QStringLiteral("255.255.255.255")) +
                                  12);
    for (QLineEdit *masked : {ui->edtPwd, ui->edtUserPwd})
        masked->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
}

// The order matters: the widgets exist before they are fitted, the library is loaded before its
// first call, and the panes are filled before SelectPane uses their windows.
TFormMain::TFormMain(const QString &address, QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::TFormMain>())
{
    ui->setupUi(this);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    // Must precede the resize below, because the minimum widths it sets go into minimumSizeHint().
    FitRightColumn();
    // 1050 x 669, or what the layout needs at least (a longer translation); centred on its
    // screen at its first show.
    resize(QSize(1050, 669).expandedTo(minimumSizeHint()));
    // The interface language: a right click on the window's background.
    TLanguageMenu::Attach(this, TCameraSecrets::DefaultFile());

    const bool loaded = TKqApi::Load();
    KQ(KqLPRClient_Setup)();
    m_relay = TCallbackRelay::Make(this);

    // Fills window, plate and picture in the order TPane declares them; play, device and relay
    // keep their empty defaults.
    m_panes[0] = {ui->pnlVideo1, ui->edtplate1, ui->imgPlate1};
    m_panes[1] = {ui->pnlVideo2, ui->edtPlate2, ui->imgPlate2};
    for (TPane &pane : m_panes)
        ResetPane(pane);
    SelectPane(1);

    // The address is replaced before LoadLogin, so that the login shown belongs to the address
    // shown.
    if (!address.trimmed().isEmpty())
        ui->edtDevIP->setText(address.trimmed());
    LoadLogin(ui->edtDevIP->text());

    connect(ui->pnlVideo1, &TVideoPane::Clicked, this, [this] { SelectPane(1); });
    connect(ui->pnlVideo2, &TVideoPane::Clicked, this, [this] { SelectPane(2); });
    // Fires on Enter and when the box loses focus. LoadLogin then overwrites all three login
    // boxes, including anything typed there before the address was finished.
    connect(ui->edtDevIP, &QLineEdit::editingFinished, this,
            [this] { LoadLogin(ui->edtDevIP->text()); });
    connect(ui->btnStartSearchDev, &QPushButton::clicked, this, &TFormMain::StartSearch);
    connect(ui->btnStopSearchDev, &QPushButton::clicked, this, &TFormMain::StopSearch);
    connect(ui->btnNetCfg, &QPushButton::clicked, this, &TFormMain::OpenNetCfg);
    connect(ui->btnOpen, &QPushButton::clicked, this, &TFormMain::OpenDevice);
    connect(ui->btnClose, &QPushButton::clicked, this, &TFormMain::CloseDevice);
    connect(ui->btnVideoPlay, &QPushButton::clicked, this, &TFormMain::Play);
    connect(ui->btnVideoStop, &QPushButton::clicked, this, &TFormMain::StopPlay);
    connect(ui->btnManual, &QPushButton::clicked, this, &TFormMain::Manual);
    connect(ui->btnCapture, &QPushButton::clicked, this, &TFormMain::Capture);
    connect(ui->btnRecord, &QPushButton::clicked, this, &TFormMain::Record);
    connect(ui->btnRecordStop, &QPushButton::clicked, this, &TFormMain::StopRecord);
    connect(ui->btnIsConnected, &QPushButton::clicked, this, &TFormMain::ShowConnection);
    connect(ui->btnGPIO, &QPushButton::clicked, this, &TFormMain::ShowGpio);
    connect(ui->btnOSDCfg, &QPushButton::clicked, this, &TFormMain::OpenDialog<TFormOSDSet>);
    connect(ui->btnBaseConfig, &QPushButton::clicked, this, &TFormMain::OpenDialog<TFormBaseCfg>);
    connect(ui->btnVideoConfig, &QPushButton::clicked, this, &TFormMain::OpenDialog<TFormVideoCfg>);
    connect(ui->btnInAndOut, &QPushButton::clicked, this, &TFormMain::OpenDialog<TFormInAndOut>);
    connect(ui->btnWhiteList, &QPushButton::clicked, this, &TFormMain::OpenDialog<TFormWhiteList>);
    connect(ui->btnPlateQuery, &QPushButton::clicked, this, &TFormMain::OpenDialog<TFormPlateQuery>);
    connect(ui->btnRS485, &QPushButton::clicked, this,
            &TFormMain::OpenDialog<TFormSerialControl>);
    connect(ui->btnPlayVoice, &QPushButton::clicked, this, &TFormMain::OpenDialog<TFormPlayVoice>);

    // The library's state is told once, after the window shows.
    QString problem;
    if (!loaded)
        problem = tr("未能加载相机库 libKqLPRSDK.so，相机功能不可用!");
    else if (!TKqApi::Missing().isEmpty())
        problem = tr("相机库缺少以下函数，相关功能不可用: ")
                  + TKqApi::Missing().join(QStringLiteral(", "));
    // A zero timer fires once the event loop runs, which is after the constructor. With this as
    // its context, it is dropped if the window is gone by then.
    if (!problem.isEmpty())
        QTimer::singleShot(0, this, [this, problem] { TDemoMessage::Show(this, problem); });
}

// Covers a window destroyed without a close event; after a close it does nothing. It has to run
// here, while the widgets and members that Shutdown uses still exist.
TFormMain::~TFormMain()
{
    Shutdown();
}

void TFormMain::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Opens centred on its screen, as ledconf's main window does.
    if (m_centred || isMaximized() || isFullScreen())
        return;
    // Set only when the window is really centred: a first show that is maximized or full screen
    // leaves it false, so a later normal show still centres.
    m_centred = true;
    if (const QScreen *screen = this->screen()) {
        // Uses the frame with its title bar, not just the contents, because move() also places a
        // top-level window by its frame.
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void TFormMain::closeEvent(QCloseEvent *event)
{
    Shutdown();
    QWidget::closeEvent(event);
}

// Panes are numbered from 1 for callers and stored from 0; any other number gives 0, the same
// answer as an idle pane.
int TFormMain::PanePlay(int pane) const
{
    return pane == 1 || pane == 2 ? m_panes[pane - 1].play : 0;
}

int TFormMain::PaneDevice(int pane) const
{
    return pane == 1 || pane == 2 ? m_panes[pane - 1].device : 0;
}

// Returns the handle of the camera selected in the open list, or 0 for none. Zero is free for this
// because OpenFinished lists only handles above 0. With tell set, the user is also asked to select
// one.
int TFormMain::SelectedDevice(bool tell)
{
    QTreeWidgetItem *item = ui->tvOpenDevice->currentItem();
    // A tree can keep a current item that is no longer selected, so both are checked; otherwise a
    // button could act on a row that isn't highlighted.
    if (!item || !item->isSelected()) {
        if (tell)
            TDemoMessage::Show(this, SelectDeviceMessage());
        return 0;
    }
    return item->data(0, RoleHandle).toInt();
}

void TFormMain::LoadLogin(const QString &address)
{
    const TCameraSecrets::TLogin login = TCameraSecrets().Load(address);
    ui->edtUsername->setText(login.user);
    ui->edtPwd->setText(login.password);
    ui->edtUserPwd->setText(login.userPassword);
}

// ---------------------------------------------------------------- search

void TFormMain::StartSearch()
{
    // Ends a search that may still run, so a second click starts afresh with an empty list.
    // m_searching tells Shutdown that there is a search to stop.
    KQ(KQLPRClient_StopFindDevice)();
    m_searching = true;
    ui->tvFindDev->clear();
    KQ(KQLPRClient_StartFindDevice)(&FoundCallback, m_relay);
}

void TFormMain::StopSearch()
{
    KQ(KQLPRClient_StopFindDevice)();
    m_searching = false;
}

void TFormMain::AddFoundDevice(const QString &ip, quint16 port, quint16 port2, quint32 idLow,
                               quint32 idHigh)
{
    // The search asks every second: a camera that answers again keeps its one row, refreshed.
    QTreeWidgetItem *item = nullptr;
    // The address is the row's identity, and the loop ends as soon as item is set. Two answers
    // from one address, even with different ids, share a row that holds the latest values.
    for (int i = 0; i < ui->tvFindDev->topLevelItemCount() && !item; ++i)
        if (ui->tvFindDev->topLevelItem(i)->text(0) == ip)
            item = ui->tvFindDev->topLevelItem(i);
    if (!item)
        item = new QTreeWidgetItem(ui->tvFindDev, QStringList{ip});
    item->setData(0, RolePort, port);
    item->setData(0, RolePort2, port2);
    item->setData(0, RoleIdLow, idLow);
    item->setData(0, RoleIdHigh, idHigh);
}

void TFormMain::OpenNetCfg()
{
    QTreeWidgetItem *item = ui->tvFindDev->currentItem();
    if (!item || !item->isSelected()) {
        TDemoMessage::Show(this, tr("请选择一台设备"));
        return;
    }
    // Works on a found camera that need not be open, so it passes the id halves instead of a
    // handle. As a direct child of this window, the dialog is also deleted by Shutdown if still
    // open.
    auto *dialog = new TFormNetCfg(item->text(0), item->data(0, RoleIdLow).toUInt(),
                                   item->data(0, RoleIdHigh).toUInt(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}

// ---------------------------------------------------------------- open and close

void TFormMain::OpenDevice()
{
    // A second click while a camera is being opened does not open it again.
    if (m_opening)
        return;
    const QString ip = ui->edtDevIP->text().trimmed();
    const QString user = ui->edtUsername->text();
    const QString password = ui->edtPwd->text();
    const std::optional<int> port = TNumberText::ToInt(ui->edtPort->text());
    // The range check makes the later narrowing to quint16 lossless: 65535 passes, while 65536
    // would wrap to 0 and is refused.
    if (!port || *port < 0 || *port > 65535) {
        TDemoMessage::Show(this, TNumberText::NotANumberMessage(ui->edtPort->text()));
        return;
    }
    // One entry per address: a repeat selects the existing row instead of opening a second handle.
    // The comparison is on the trimmed text as typed, and the port plays no part.
    for (int i = 0; i < ui->tvOpenDevice->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = ui->tvOpenDevice->topLevelItem(i);
        if (item->text(0) == ip) {
            ui->tvOpenDevice->setCurrentItem(item);
            item->setSelected(true);
            TDemoMessage::Show(this, tr("该设备已经打开!"));
            return;
        }
    }
    if (!TKqApi::Loaded()) {
        TDemoMessage::Show(this, TOpenFailure::Message(TOpenFailure::TCause::NoLibrary, ip,
                                                       quint16(*port)));
        return;
    }
    const QString userPassword = ui->edtUserPwd->text().trimmed();
    SetOpening(true);
    // The connection may take the library's whole connect time: it runs beside the window,
    // and the result comes back to the window's thread.
    auto state = m_openState;
    // Everything the job needs is captured by value, since the boxes may be edited meanwhile. The
    // job must not touch widgets. The previous job has already been joined by OpenFinished, so the
    // assignment has nothing to wait for.
    m_openJob = std::jthread([this, state, ip, port = quint16(*port), user, password,
                              userPassword] {
        // The library decides; a plain connection to the port, tried at the same time, tells
        // an address that does not answer or a refused port from a refused login when the
        // library fails (so that failure costs one connect time, not two).
        std::future<TOpenFailure::TCause> probe = std::async(
            std::launch::async, [ip, port] { return TOpenFailure::Probe(ip, port, OpenTimeoutMs); });
        TOpenFailure::TCause cause = TOpenFailure::TCause::None;
        // The temporary byte arrays live until the whole call has returned, so their constData()
        // pointers stay valid during it.
        const int device = KQ(KqLPRClient_Open)(ip.toLatin1().constData(), port,
                                                TPlateText::ToGbk(user).constData(),
                                                TPlateText::ToGbk(password).constData());
        // Waits for the probe even when the camera opened, so the probe thread has ended before
        // the job does.
        const TOpenFailure::TCause probed = probe.get();
        // If the port answered but the library failed, the login is taken as the cause; if the
        // probe failed too, its own cause is reported.
        if (device <= 0)
            cause = probed == TOpenFailure::TCause::None ? TOpenFailure::TCause::Login : probed;
        // The window takes the handle when the result arrives; one that never arrives (the
        // window left) is closed by Shutdown.
        state->device.store(device > 0 ? device : 0);
        // The handle travels in the shared state, not in the lambda, because a queued call may
        // never run. exchange(0) lets just one side have it: this call or Shutdown.
        QMetaObject::invokeMethod(
            this,
            [this, state, ip, port, user, password, userPassword, cause] {
                OpenFinished(state->device.exchange(0), static_cast<int>(cause), ip, port, user, password,
                             userPassword);
            },
            Qt::QueuedConnection);
    });
}

void TFormMain::SetOpening(bool opening)
{
    m_opening = opening;
    ui->btnOpen->setEnabled(!opening);
}

// Runs on the window's thread, so it may use widgets and m_devices without a lock.
void TFormMain::OpenFinished(int device, int cause, const QString &ip, quint16 port,
                             const QString &user, const QString &password,
                             const QString &userPassword)
{
    // The job posts this call as its last step, so the join is short. It leaves m_openJob empty
    // for the next open.
    if (m_openJob.joinable())
        m_openJob.join();
    // Shutdown has by then joined the job and taken the handle itself, so there is nothing left to
    // do here.
    if (m_shutDown)
        return;
    SetOpening(false);
    if (device <= 0) {
        TDemoMessage::Show(this,
                           TOpenFailure::Message(static_cast<TOpenFailure::TCause>(cause), ip, port));
        return;
    }
    // The user password is kept in GBK because Play copies it into the relay as the key for this
    // camera's plates.
    m_devices[device] = {ip, TPlateText::ToGbk(userPassword)};
    // Reached only after a successful open, so a refused login never replaces the stored one.
    TCameraSecrets().Store(ip, {user, password, userPassword});
    auto *item = new QTreeWidgetItem(QStringList{ip});
    item->setData(0, RoleHandle, device);
    // The new camera goes to the top and becomes the selection, so the next button pressed acts on
    // it.
    ui->tvOpenDevice->insertTopLevelItem(0, item);
    ui->tvOpenDevice->setCurrentItem(item);
    item->setSelected(true);
}

// Releases whatever uses the handle before the handle itself: the pane with its plate callback,
// then the recording, then the camera. The row goes last, as it is the one SelectedDevice read.
void TFormMain::CloseDevice()
{
    const int device = SelectedDevice(true);
    if (device == 0)
        return;
    for (TPane &pane : m_panes)
        if (pane.device == device) {
            StopPane(pane);
            ResetPane(pane);
        }
    if (m_recordingDevice == device) {
        KQ(KqLPRClient_StopSaveRealData)(device);
        m_recordingDevice = 0;
        ui->btnRecord->setEnabled(true);
    }
    KQ(KqLPRClient_Close)(device);
    m_devices.erase(device);
    delete ui->tvOpenDevice->currentItem();
}

// ---------------------------------------------------------------- panes

void TFormMain::SelectPane(int pane)
{
    m_selectedPane = pane;
    m_panes[0].window->SetSelected(pane == 1);
    m_panes[1].window->SetSelected(pane == 2);
}

// Draws the grey box shown when a pane has no picture. The size is raised to at least 1 x 1
// because an empty pixmap can't be painted on.
void TFormMain::DrawPlaceholder(QLabel *picture)
{
    QPixmap placeholder(picture->size().expandedTo(QSize(1, 1)));
    placeholder.fill(QColor(0xC0, 0xC0, 0xC0));
    QPainter painter(&placeholder);
    painter.setPen(Qt::white);
    // A one-pixel outline reaches one pixel beyond the rectangle's width and height, so a 100 x 50
    // box is drawn with 99 x 49 to keep its right and bottom edges visible.
    painter.drawRect(placeholder.rect().adjusted(0, 0, -1, -1));
    painter.end();
    picture->setPixmap(placeholder);
}

// Ends the play, then the relay, then the plate callback. It can run on an idle pane, where each
// step is skipped. The device is left set, since the last step needs it, and ResetPane clears it.
// The relay isn't freed here, because the library may still hold the pointer; Shutdown releases
// the relays.
void TFormMain::StopPane(TPane &pane)
{
    if (pane.play > 0)
        KQ(KqLPRClient_StopRealPlay)(pane.play);
    pane.play = 0;
    pane.window->SetPlaying(false);
    if (pane.relay) {
        // Detached first: a plate arriving meanwhile posts nothing.
        pane.relay->Detach();
        pane.relay = nullptr;
    }
    if (pane.device > 0)
        KQ(KqLPRClient_SetPlateInfoCallBack)(pane.device, nullptr, nullptr, 0);
}

// Only clears the pane's display and its device, and stops nothing. Run before StopPane, it would
// lose the handle needed to unregister the plate callback.
void TFormMain::ResetPane(TPane &pane)
{
    pane.device = 0;
    pane.window->SetPlaying(false);
    pane.window->update();
    pane.plate->clear();
    DrawPlaceholder(pane.picture);
}

void TFormMain::Play()
{
    const int device = SelectedDevice(true);
    if (device == 0)
        return;
    // Keeps a camera in one pane at a time. Its plate callback is set per camera, so stopping one
    // of two panes would cut off the other's plates.
    if (m_panes[0].device == device || m_panes[1].device == device) {
        TDemoMessage::Show(this, tr("该设备已经输出在视频窗口，请先停止!"));
        return;
    }
    TPane &pane = m_panes[m_selectedPane - 1];
    StopPane(pane);
    // A fresh relay for each play lets ShowPlate tell this play from an earlier one, even with the
    // same camera in the same pane.
    pane.relay = TCallbackRelay::Make(this);
    pane.relay->key = m_devices[device].userKey;
    pane.relay->tag = m_selectedPane;
    // Key and tag are set before this line because a plate may arrive on a library thread as soon
    // as the callback is registered.
    KQ(KqLPRClient_SetPlateInfoCallBack)(device, &PlateCallback, pane.relay, 1);
    pane.device = device;
    const int play = KQ(KqLPRClient_StartRealPlay)(device, pane.window->WindowId());
    // A failed play is stored as 0. The device stays set all the same, so that StopPane can still
    // unregister the callback.
    pane.play = play > 0 ? play : 0;
    pane.window->SetPlaying(pane.play > 0);
}

// The selected camera only has to exist; what stops is the selected pane, whichever camera it
// shows.
void TFormMain::StopPlay()
{
    if (SelectedDevice(true) == 0)
        return;
    TPane &pane = m_panes[m_selectedPane - 1];
    StopPane(pane);
    ResetPane(pane);
}

void TFormMain::ShowPlate(int pane, const TCallbackRelay *relay, const QString &plate,
                          const QString &path)
{
    // The relay is only compared, never dereferenced. After StopPane the pane's relay is null, so
    // plates still queued are dropped here too.
    if (pane < 1 || pane > 2 || m_panes[pane - 1].relay != relay)
        return; // the pane shows another camera by now
    TPane &target = m_panes[pane - 1];
    target.plate->setText(plate.left(16));
    if (path.trimmed().isEmpty())
        return;
    // Decoded straight to the box's size: the full picture is never scaled on the GUI thread
    // again at each paint.
    QImageReader reader(path);
    // Fills the box exactly, without keeping the picture's proportions.
    reader.setScaledSize(target.picture->size());
    const QImage picture = reader.read();
    if (picture.isNull()) {
        TDemoMessage::Show(this, tr("图片加载失败: ") + path);
        return;
    }
    target.picture->setPixmap(QPixmap::fromImage(picture));
}

// ---------------------------------------------------------------- actions

void TFormMain::Manual()
{
    if (const int device = SelectedDevice(true))
        KQ(KqLPRClient_ForceTrigger)(device);
}

// Takes the picture from the selected pane's play, not from the camera selected in the list, so it
// needs a running video.
void TFormMain::Capture()
{
    const TPane &pane = m_panes[m_selectedPane - 1];
    const QString dir = TDemoFolders::Ensure(QStringLiteral("Snap"));
    bool ok = false;
    if (pane.play > 0 && !dir.isEmpty()) {
        const std::unique_ptr<QFile> file = TDemoFolders::CreateUniqueFile(
            dir, QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss")),
            QStringLiteral(".jpg"));
        // The library writes through the descriptor that made the file, not through its name.
        ok = file
             && KQ(KqLPRClient_GetSnapShootToJpeg2)(
                    pane.play, QFile::encodeName(TDemoFolders::DescriptorPath(*file)).constData(), 80)
                    == 0;
        // The file exists before the library is asked for a picture, so a failure must remove it
        // or an empty one would stay behind.
        if (!ok && file)
            file->remove();
    }
    TDemoMessage::Show(this, ok ? tr("截图成功 !")
                                : tr("截图失败，请检查视频是否播放 !"));
}

void TFormMain::Record()
{
    const int device = SelectedDevice(true);
    if (device == 0)
        return;
    if (m_recordingDevice != 0)
        return; // one recording at a time: the buttons say which one runs
    const QString dir = TDemoFolders::Ensure(QStringLiteral("Video"));
    const std::unique_ptr<QFile> file = TDemoFolders::CreateUniqueFile(
        dir, QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss")),
        QStringLiteral(".avi"));
    if (!file
        || KQ(KqLPRClient_SaveRealData)(
               device, QFile::encodeName(TDemoFolders::DescriptorPath(*file)).constData())
               != 0) {
        if (file)
            file->remove();
        TDemoMessage::Show(this, tr("录像失败!"));
        return;
    }
    // Set only once the library has accepted the recording. StopRecord, CloseDevice and Shutdown
    // rely on it to know which camera to stop.
    m_recordingDevice = device;
    ui->btnRecord->setEnabled(false);
    ui->btnRecordStop->setEnabled(true);
}

void TFormMain::StopRecord()
{
    // Stops the camera that records, whichever camera is selected now.
    if (m_recordingDevice == 0) {
        // With nothing recording, this only asks for a selected camera and then puts the buttons
        // back to their idle state.
        if (SelectedDevice(true) == 0)
            return;
    } else {
        KQ(KqLPRClient_StopSaveRealData)(m_recordingDevice);
        m_recordingDevice = 0;
    }
    ui->btnRecord->setEnabled(true);
    ui->btnRecordStop->setEnabled(false);
}

void TFormMain::ShowConnection()
{
    const int device = SelectedDevice(true);
    if (device == 0)
        return;
    // Starts at 0, so a call that fails without writing the state reads as not connected.
    uint8_t state = 0;
    KQ(KqLPRClient_IsConnected)(device, &state);
    TDemoMessage::Show(this, state == 1 ? tr("连接正常!") : tr("连接失败!"));
}

void TFormMain::ShowGpio()
{
    const int device = SelectedDevice(true);
    if (device == 0)
        return;
    int32_t value = -1;
    if (KQ(KqLPRClient_GetGPIOValue)(device, 0, &value) != 0) {
        TDemoMessage::Show(this, tr("获取IO输入状态失败!"));
        return;
    }
    if (value == 0)
        TDemoMessage::Show(this, tr("IOIput is [闭路]"));
    else if (value == 1)
        TDemoMessage::Show(this, tr("IOIput is [开路]"));
}

// Opens a dialog for the selected camera without blocking the window. The constructor's
// connections instantiate it for each dialog type.
template <typename TDialog>
void TFormMain::OpenDialog()
{
    const int device = SelectedDevice(true);
    if (device == 0)
        return;
    QDialog *dialog = nullptr;
    // TFormPlateQuery also takes a folder. if constexpr drops the branch that doesn't fit, since
    // neither constructor call would compile for every type.
    if constexpr (std::is_same_v<TDialog, TFormPlateQuery>)
        dialog = new TDialog(device, TDemoFolders::BaseDir(), this);
    else
        dialog = new TDialog(device, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}

void TFormMain::Shutdown()
{
    if (m_shutDown)
        return;
    // Set first, so that a result of an open still queued for the window finds it and returns at
    // once.
    m_shutDown = true;
    // An open still running ends first; a camera it opened that the window never took is closed.
    if (m_openJob.joinable())
        m_openJob.join();
    if (const int device = m_openState->device.exchange(0); device > 0)
        KQ(KqLPRClient_Close)(device);
    // Recordings first, so that every AVI is finalised while its camera is still open.
    if (m_recordingDevice != 0)
        KQ(KqLPRClient_StopSaveRealData)(m_recordingDevice);
    m_recordingDevice = 0;
    // The panes stop while their cameras are still open, because StopPane makes calls with both
    // the play and the device handles.
    for (TPane &pane : m_panes)
        StopPane(pane);
    if (m_searching)
        KQ(KQLPRClient_StopFindDevice)();
    m_searching = false;
    m_relay->Detach();
    // Dialogs unregister their callbacks while the library still runs.
    const QList<QDialog *> dialogs = findChildren<QDialog *>(Qt::FindDirectChildrenOnly);
    // Deleted directly rather than closed: WA_DeleteOnClose defers the deletion to the event loop,
    // and the destructors would then run after the library's cleanup.
    for (QDialog *dialog : dialogs)
        delete dialog;
    for (const auto &[device, info] : m_devices)
        KQ(KqLPRClient_Close)(device);
    m_devices.clear();
    KQ(KqLPRClient_Cleanup)();
    // Comes last because the library was given relay pointers, and its threads may use them until
    // the cleanup is done.
    TCallbackRelay::ReleaseAll();
}
