/*
 * Runs the main window: starts the searches, gathers their answers in one list and opens the tool
 * that fits the chosen row. UDP replies come through m_receiver to FrameArrived, are decoded by
 * m_devices and end in AddFound, where the answers of the address search arrive too; SDK and raw
 * Ethernet results go straight into m_rows. m_found keeps the decoded devices by IP address beside
 * the rows, and FoundDevices joins both for clipboard, export and report. SDK results and camera
 * pictures are posted to the GUI thread by queued calls. ShutDown ends timers, searches and the
 * picture thread before the members are destroyed.
 */
#include "main/TfrmMain.h"

#include "i18n/TLanguageMenu.h"
#include "infra/WriteLog.h"
#include "discovery/TRawSearch.h"
#include "main/TfrmCameraLogin.h"
#include "field/TAddressRange.h"
#include "field/TCommissioningReport.h"
#include "field/TUnicastSearch.h"
#include "protocol/TDisplayReplies.h"
#include "protocol/TFrameCodec.h"
#include "transport/TUDPConsts.h"
#include "transport/TUDPService.h"
#include "ui/TAccessibleNames.h"
#include "ui/TCameraTool.h"
#include "ui/TDrawnPictures.h"
#include "ui_TfrmMain.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QKeySequence>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QRandomGenerator>
#include <QTreeWidget>


namespace {

QString Q(const std::string &text)
{
    return QString::fromStdString(text);
}

} // namespace

// m_rows starts with a null view because GateList exists only after setupUi; it is replaced below,
// before SetUp and before a signal can reach it.
TfrmMain::TfrmMain(QWidget *parent)
    : TFramelessWindow(parent), ui(std::make_unique<Ui::TfrmMain>()),
      m_service(std::make_unique<TUDPService>(&m_receiver)), m_rows(nullptr),
      m_rawSearch(std::make_unique<TRawSearch>())
{
    ui->setupUi(this);
    // "按地址添加" beside "查找".
    m_btnAddByAddress = new QPushButton(tr("按地址添加"), ui->btnSearch->parentWidget());
    m_btnAddByAddress->setObjectName(QStringLiteral("btnAddByAddress"));
    // Each button is inserted one place after its neighbour, which gives the order search, add by
    // address, export. Without a box layout the cast yields null and the button is left unplaced.
    if (auto *buttons = qobject_cast<QBoxLayout *>(ui->btnSearch->parentWidget()->layout()))
        buttons->insertWidget(buttons->indexOf(ui->btnSearch) + 1, m_btnAddByAddress);
    // The list's menu (export, report) also from a button.
    m_btnExport = new QPushButton(tr("导出"), ui->btnSearch->parentWidget());
    m_btnExport->setObjectName(QStringLiteral("btnExport"));
    if (auto *buttons = qobject_cast<QBoxLayout *>(ui->btnSearch->parentWidget()->layout()))
        buttons->insertWidget(buttons->indexOf(m_btnAddByAddress) + 1, m_btnExport);
    m_rows = TGateList(ui->GateList);
    m_rows.SetUp();
    setWindowTitle(ApplicationTitle());
    resize(680 + FramePenWidth, 476 + FramePenWidth);
    AddDragHandle(ui->Image1);
    AddDragHandle(ui->lblTitle2);
    TAccessibleNames::Apply(this);

    // The length of one search in milliseconds. The timer repeats, but tmSearchTimer stops it on
    // the first tick, so it fires once per search.
    m_tmSearch.setInterval(3000);
    m_tmSearch.setSingleShot(false);
    connect(&m_tmSearch, &QTimer::timeout, this, &TfrmMain::tmSearchTimer);
    // The check runs once a second, so a vanished camera can stay listed about a second longer
    // than VanishedAfterMs.
    m_tmVanished.setInterval(1000);
    connect(&m_tmVanished, &QTimer::timeout, this, &TfrmMain::RemoveVanishedCameras);
    connect(ui->btnSearch, &QPushButton::clicked, this, &TfrmMain::btnSearchClick);
    connect(m_btnAddByAddress, &QPushButton::clicked, this, &TfrmMain::btnAddByAddressClick);
    connect(m_btnExport, &QPushButton::clicked, this, [this] {
        ListMenu(nullptr)->popup(m_btnExport->mapToGlobal(QPoint(0, m_btnExport->height())));
    });
    // The shortcut acts only while the list or a child of it has the focus; elsewhere the copy key
    // keeps its usual meaning.
    auto *copy = new QShortcut(QKeySequence::Copy, ui->GateList);
    copy->setContext(Qt::WidgetWithChildrenShortcut);
    connect(copy, &QShortcut::activated, this, &TfrmMain::CopyDevices);
    connect(ui->btnSetParam, &QPushButton::clicked, this, &TfrmMain::btnSetParamClick);
    connect(ui->btnSetVideo, &QPushButton::clicked, this, &TfrmMain::btnSetVideoClick);
    connect(ui->btnClose, &QPushButton::clicked, this, &TfrmMain::btnCloseClick);
    // Both signals are needed: clicking a row that is already selected changes no selection, yet
    // must still reach GateListClick, and a change by keyboard comes without a click.
    connect(ui->GateList, &QTreeWidget::itemSelectionChanged, this, &TfrmMain::GateListClick);
    connect(ui->GateList, &QTreeWidget::itemClicked, this, &TfrmMain::GateListClick);
    connect(ui->GateList, &QTreeWidget::itemDoubleClicked, this, &TfrmMain::btnSetParamClick);
    connect(ui->GateList->header(), &QHeaderView::sectionClicked, this,
            &TfrmMain::GateListColumnClick);
    ui->GateList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->GateList, &QWidget::customContextMenuRequested, this, &TfrmMain::GateListMenu);
    // The interface language: a right click on the title bar.
    ui->pnlTop->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->pnlTop, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        QMenu menu(this);
        TLanguageMenu::AddChoices(&menu, this,
                                  m_settingsFile.isEmpty() ? TCameraLogin::SettingsFile()
                                                           : m_settingsFile);
        menu.exec(ui->pnlTop->mapToGlobal(at));
    });

    connect(&m_receiver, &TFrameReceiver::FrameReceived, this, &TfrmMain::FrameArrived);
    connect(&m_receiver, &TFrameReceiver::RawReceived, this,
            [](const QString &, const QByteArray &datagram) {
                WriteLog(QStringLiteral("Form receive data: ") +
                         QString::fromStdString(TFrameCodec::BytesToHex(
                             datagram.constData(), static_cast<std::size_t>(datagram.size()))));
            });
    connect(m_rawSearch.get(), &TRawSearch::CameraFound, this, &TfrmMain::RawCameraFound);
    connect(m_rawSearch.get(), &TRawSearch::CaptureDenied, this, &TfrmMain::CaptureDenied);
}

// ShutDown does nothing when closeEvent already ran it. The thread is therefore checked once more
// here: a std::thread that is still joinable when destroyed ends the program.
TfrmMain::~TfrmMain()
{
    ShutDown();
    if (m_snapshots.joinable())
        m_snapshots.join();
}

// Takes ownership of the search and stops the one it replaces before that is destroyed. The new
// one is not started here but by the next btnSearchClick. Null is allowed; the users of
// m_cameraSearch check for it.
void TfrmMain::SetCameraSearch(std::unique_ptr<TCameraSearch> search)
{
    if (m_cameraSearch)
        m_cameraSearch->Stop();
    m_cameraSearch = std::move(search);
}

// With a sink set, the text goes there and no box appears. Otherwise the box is modal: the caller
// continues only after the operator closes it, while timers and queued calls still run.
void TfrmMain::ShowMessage(const QString &text)
{
    if (m_messageSink) {
        m_messageSink(text);
        return;
    }
    // Every message box of the program has the one title "提示信息".
    QMessageBox box(QMessageBox::Information, tr("提示信息"), text, QMessageBox::Ok, this);
    // Texts can carry error strings or device data; as plain text, a "<" in them is shown and not
    // read as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void TfrmMain::RefreshCount()
{
    ui->lblControllerCount->setText(m_rows.CountText());
}

// The pictures are drawn for the present panel sizes, so this must run again after each resize and
// on showing.
void TfrmMain::PlaceTitle()
{
    ui->Image1->setPixmap(TDrawnPictures::TitleBar(ui->pnlTop->size()));
    ui->imgBottom->setPixmap(TDrawnPictures::ButtonBar(ui->pnlBtn->size()));
    ui->lblTitle2->setText(windowTitle().trimmed());
    ui->lblTitle2->adjustSize();
    // Centres the title in the whole window, 10 pixels to the right, then converts to the
    // coordinates of Image1. With a window 680 wide, a label of 200 and Image1 at x 2: (680 - 200)
    // / 2 + 10 = 250, and the label moves to 248.
    const int left = (width() - ui->lblTitle2->width()) / 2 + 10;
    ui->lblTitle2->move(left - ui->Image1->mapTo(this, QPoint(0, 0)).x(),
                        (ui->Image1->height() - ui->lblTitle2->height()) / 2);
}

void TfrmMain::showEvent(QShowEvent *event)
{
    TFramelessWindow::showEvent(event);
    PlaceTitle();
    RefreshCount();
}

void TfrmMain::resizeEvent(QResizeEvent *event)
{
    TFramelessWindow::resizeEvent(event);
    PlaceTitle();
}

void TfrmMain::closeEvent(QCloseEvent *event)
{
    ShutDown();
    event->accept();
}

// Reached from closeEvent and from the destructor; the flag lets the work run once. Timers and
// searches stop first, so that no new results are started while the rest is closed.
void TfrmMain::ShutDown()
{
    if (m_shutDown)
        return;
    m_shutDown = true;
    m_tmSearch.stop();
    m_tmVanished.stop();
    m_rawSearch->Close();
    if (m_addressSearch)
        m_addressSearch->Stop();
    if (m_readBack)
        m_readBack->Stop();
    if (m_cameraSearch)
        m_cameraSearch->Stop();
    // The picture thread calls m_camera.snapshot, so it is waited for before the camera is closed.
    // The wait blocks the GUI thread until the remaining pictures are in.
    if (m_snapshots.joinable())
        m_snapshots.join();
    if (m_camera.close)
        m_camera.close();
    m_service->CloseAll();
}

void TfrmMain::btnCloseClick()
{
    close();
}

void TfrmMain::btnSearchClick()
{
    // Rows, decoder state and m_found are emptied together. An entry left in m_found would keep a
    // multicast answer from storing its new details, since AddFound does not replace an existing
    // entry with one.
    m_rows.Clear();
    m_devices.Clear();
    m_found.clear();
    RefreshCount();
    // Devices beyond the multicast search that the operator added by address.
    const QStringList remembered = RememberedAddresses();
    if (!remembered.isEmpty())
        SearchAddresses(remembered);
    // A failed send is only reported; the button is still locked for the search time and the
    // camera searches still start.
    if (!m_service->SendAuto(TDeviceService::QueryBody(), TProtocolConsts::SearchGroupText(), 0,
                             QStringLiteral("查找通道控制板"), &m_receiver)) // notr: mode
        ShowMessage(tr("通讯初始化失败"));
    ui->btnSearch->setEnabled(false);
    m_tmSearch.start();
    if (m_cameraSearch) {
        // The SDK search runs on after the button is released, so a new click has to stop the old
        // run first.
        m_cameraSearch->Stop();
        m_cameraSearch->Start([this](const TCameraSearchRecord &record) {
            // The record is copied into a queued call, so that the rows change in the GUI thread
            // whichever thread the search answers from. Qt drops the call when the window is
            // destroyed before it runs.
            QMetaObject::invokeMethod(this, [this, record] { CameraFound(record); },
                                      Qt::QueuedConnection);
        });
        m_tmVanished.start();
    }
    if (m_rawSearchEnabled) {
        ui->lblCaptureHint->hide();
        m_rawSearch->Start();
    }
}

// Ends the timed part of a search: the button is free again and raw capture closes. The SDK search
// and m_tmVanished are left running, so camera rows keep appearing and disappearing.
void TfrmMain::tmSearchTimer()
{
    ui->btnSearch->setEnabled(true);
    m_tmSearch.stop();
    m_rawSearch->Close();
}

void TfrmMain::RemoveVanishedCameras()
{
    if (m_rows.RemoveVanished(VanishedAfterMs) > 0)
        RefreshCount();
}

void TfrmMain::CaptureDenied(const QString &error)
{
    // The right goes to the program that captures: the search helper when there is one.
    const QString helper = TRawSearch::HelperPath();
    ui->lblCaptureHint->setText(
        tr("无抓包权限, 未搜索005相机: sudo setcap cap_net_raw+ep %1")
            .arg(helper.isEmpty() ? QCoreApplication::applicationFilePath() : helper));
    ui->lblCaptureHint->setToolTip(error);
    ui->lblCaptureHint->show();
}

void TfrmMain::GateListClick()
{
    // Disabled first, so that an emptied list or a lost selection leaves the button off; only a
    // selected camera row turns it on again.
    ui->btnSetVideo->setEnabled(false);
    const QList<QTreeWidgetItem *> selected = ui->GateList->selectedItems();
    if (selected.isEmpty())
        return;
    ui->btnSetVideo->setEnabled(TGateList::IsCamera(TGateList::TypeOf(selected.first())));
    ui->GateList->setFocus();
}

void TfrmMain::GateListColumnClick(int column)
{
    m_rows.ColumnClicked(column);
}

void TfrmMain::btnSetParamClick()
{
    // An earlier camera session is closed before the row is looked at, so it ends even when no row
    // can be chosen.
    if (m_camera.close)
        m_camera.close();
    const QTreeWidgetItem *row = m_rows.ChooseRow();
    if (!row)
        return;
    // Address and type are copied out at once, because searches can delete the row while a message
    // or a tool is open.
    const QString ip = TGateList::CaptionOf(row);
    const QString type = TGateList::TypeOf(row);
    const TDisplayToolRequest request{ip, 0, tr("%1IP : %2").arg(TGateList::TypeCaptionOf(row), ip)};
    switch (TGateList::KindOf(type)) {
    case TGateList::TKind::DisplayBoard: {
        // Hint 1 to 99: a sender with a heartbeat, so that the display tool sees the link;
        // other hints when that port is taken.
        if (m_service->OpenBoardSender(ip))
            OpenDisplayTool(request);
        else
            ShowMessage(tr("设备连接失败."));
        return;
    }
    case TGateList::TKind::KqCamera:
    case TGateList::TKind::QorCamera: {
        const int kind = TGateList::KindOf(type) == TGateList::TKind::KqCamera ? 1 : 2;
        if (!m_camera.open) {
            ShowMessage(tr("设备连接失败."));
            return;
        }
        // A camera on a command port of its own is logged in there, not on the default one.
        const quint16 rowPort = TGateList::PortOf(row);
        // A port in the row wins; PortOf gives 0 when there is none. So a row with 8080 logs in on
        // 8080, while a row without a port uses 80 for kind 1 and 8000 for kind 2.
        const quint16 loginPort = rowPort ? rowPort : quint16(kind == 1 ? 80 : 8000);
        // The login result may come after the window is gone; the guarded pointer is then null and
        // the answer is ignored. The request is captured by value because this method has returned
        // by then.
        QPointer<TfrmMain> self(this);
        m_camera.open(kind, ip, loginPort, TCameraLogin::Load(m_settingsFile), ui->pnlVideo,
                      [self, request, kind](bool ok) {
                          if (!self)
                              return;
                          if (!ok) {
                              self->ShowMessage(tr("设备连接失败."));
                              return;
                          }
                          TDisplayToolRequest camera = request;
                          camera.kind = kind;
                          self->OpenDisplayTool(camera);
                      });
        return;
    }
    case TGateList::TKind::AdvertisingBoard:
        if (m_advToolOpener)
            m_advToolOpener(ip);
        else
            ShowMessage(tr("设备连接失败."));
        return;
    case TGateList::TKind::Unsupported:
        ShowMessage(tr("不支持设置此设备类型."));
        return;
    }
}

// A scroll area reports the menu position in viewport coordinates. It therefore fits itemAt
// directly and is mapped through the viewport; mapping through the list itself would be off by the
// header's height.
void TfrmMain::GateListMenu(const QPoint &at)
{
    ListMenu(ui->GateList->itemAt(at))->popup(ui->GateList->viewport()->mapToGlobal(at));
}

// Row is null for a click on the empty area and for the export button; the camera login entry is
// then left out, the others stay. The row is used only while the menu is built, so it may be
// deleted while the menu is open.
QMenu *TfrmMain::ListMenu(const QTreeWidgetItem *row)
{
    // Shown without a nested event loop; it deletes itself when closed.
    auto *popup = new QMenu(this);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    QMenu &menu = *popup;
    if (row && TGateList::IsCamera(TGateList::TypeOf(row))) {
        connect(menu.addAction(tr("相机登录设置")), &QAction::triggered, this,
                &TfrmMain::EditCameraLogin);
        menu.addSeparator();
    }
    QAction *copy = menu.addAction(tr("复制设备列表"));
    copy->setShortcut(QKeySequence::Copy);
    connect(copy, &QAction::triggered, this, &TfrmMain::CopyDevices);
    connect(menu.addAction(tr("导出 CSV...")), &QAction::triggered, this, [this] {
        AskSavePath(tr("导出 CSV"), tr("CSV (*.csv)"),
                    [this](const QString &path) { ExportDevices(path, false); });
    });
    connect(menu.addAction(tr("导出 JSON...")), &QAction::triggered, this, [this] {
        AskSavePath(tr("导出 JSON"), tr("JSON (*.json)"),
                    [this](const QString &path) { ExportDevices(path, true); });
    });
    connect(menu.addAction(tr("调试报告...")), &QAction::triggered, this, [this] {
        AskSavePath(tr("调试报告"), tr("HTML (*.html)"),
                    [this](const QString &path) { WriteReport(path); });
    });
    menu.addSeparator();
    connect(menu.addAction(tr("按地址添加")), &QAction::triggered, this,
            &TfrmMain::btnAddByAddressClick);
    return popup;
}

QStringList TfrmMain::RememberedAddresses() const
{
    const QSettings settings(m_settingsFile.isEmpty() ? TCameraLogin::SettingsFile()
                                                      : m_settingsFile,
                             QSettings::IniFormat);
    // At most 16 entries are used, even when the settings file holds more.
    return settings.value(QStringLiteral("Search/Addresses")).toStringList().mid(0, 16);
}

// Moves the text to the front instead of storing it twice: with A, B, C stored, remembering C
// gives C, A, B. A new text on a full list pushes out the oldest, the 17th. The front entry is
// what the address dialog offers next time.
void TfrmMain::Remember(const QString &text)
{
    QSettings settings(m_settingsFile.isEmpty() ? TCameraLogin::SettingsFile() : m_settingsFile,
                       QSettings::IniFormat);
    QStringList list = settings.value(QStringLiteral("Search/Addresses")).toStringList();
    list.removeAll(text);
    list.prepend(text);
    settings.setValue(QStringLiteral("Search/Addresses"), list.mid(0, 16));
}

void TfrmMain::btnAddByAddressClick()
{
    const QString label = tr("地址、地址段 (10.0.2.1-40) 或网段 (10.0.2.0/24):");
    // The answer comes later, after this method has returned, so the window is held by a guarded
    // pointer.
    auto done = [self = QPointer<TfrmMain>(this)](const QString &text) {
        if (self)
            self->AddByAddress(text);
    };
    if (m_addressPrompt) {
        m_addressPrompt(label, done);
        return;
    }
    auto *dialog = new QInputDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(tr("按地址添加"));
    dialog->setLabelText(label);
    // On an empty list value(0) gives an empty string, so the first use shows an empty edit.
    dialog->setTextValue(RememberedAddresses().value(0));
    connect(dialog, &QInputDialog::textValueSelected, this, done);
    dialog->open();
}

// The whole text is checked first; an invalid one is neither remembered nor searched. True means
// that the addresses were valid, not that a device answered or that the search could start.
bool TfrmMain::AddByAddress(const QString &addresses)
{
    QString error;
    if (!TAddressRange::ParseList(addresses, &error)) {
        ShowMessage(tr("地址无效: ") + error);
        return false;
    }
    Remember(addresses.trimmed());
    SearchAddresses({addresses.trimmed()});
    return true;
}

// Collects the addresses of all texts into one search. A text that cannot be read is logged and
// skipped, so one bad stored entry does not hold back the others; with no address left nothing
// starts.
void TfrmMain::SearchAddresses(const QStringList &given)
{
    std::vector<std::uint32_t> all;
    for (const QString &text : given) {
        QString error;
        const auto addresses = TAddressRange::ParseList(text, &error);
        if (!addresses) {
            WriteLog(QStringLiteral("按地址添加: ") + error);
            continue;
        }
        all.insert(all.end(), addresses->begin(), addresses->end());
    }
    if (all.empty())
        return;
    // The assignment destroys an earlier address search, so at most one exists and the old one
    // delivers no more answers.
    m_addressSearch = std::make_unique<TUnicastSearch>();
    connect(m_addressSearch.get(), &TUnicastSearch::DeviceFound, this, &TfrmMain::AddFound);
    connect(m_addressSearch.get(), &TUnicastSearch::Finished, this, [this] {
        emit AddressSearchFinished(static_cast<int>(m_addressSearch->Found().size()));
    });
    // notr: "found by" goes into the export files and the report, the same in either language
    if (!m_addressSearch->Start(all, QStringLiteral("按地址 ") + given.join(QStringLiteral(", "))))
        ShowMessage(tr("通讯初始化失败"));
}

void TfrmMain::AddFound(const TDeviceInfo &device, const QString &foundBy)
{
    // A type the list does not show is dropped here, before m_found, so a device refused by the
    // list is not stored for export either.
    if (!m_rows.AddDevice(device))
        return;
    // notr: the "found by" of the multicast search (a file text)
    if (!m_found.contains(device.ipAddress) || !foundBy.startsWith(QStringLiteral("组播")))
        m_found.insert(device.ipAddress, TFoundDevice::FromInfo(device, foundBy));
    RefreshCount();
}

// Follows the order of the rows as shown, so a sorted list is exported sorted.
TFoundDevices TfrmMain::FoundDevices() const
{
    TFoundDevices out;
    for (int i = 0; i < ui->GateList->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = ui->GateList->topLevelItem(i);
        const QString ip = TGateList::CaptionOf(row);
        // The origin is checked as well as the address: an SDK or raw row may have replaced a UDP
        // row whose entry is still in m_found, and then the row's own columns count.
        if (TGateList::OriginOf(row) == TGateList::TOrigin::Udp && m_found.contains(ip)) {
            out << m_found.value(ip);
            continue;
        }
        TFoundDevice d;
        d.ip = ip;
        d.typeName = TGateList::TypeOf(row);
        d.mac = row->text(2);
        d.gateway = row->text(3);
        d.port = TGateList::PortOf(row);
        // notr: "found by" goes into the export files and the report
        d.foundBy = TGateList::OriginOf(row) == TGateList::TOrigin::Sdk
                        ? QStringLiteral("相机搜索")
                        : QStringLiteral("原始以太网搜索");
        out << d;
    }
    return out;
}

void TfrmMain::CopyDevices()
{
    QGuiApplication::clipboard()->setText(TDeviceExport::ClipboardText(FoundDevices()));
}

bool TfrmMain::ExportDevices(const QString &path, bool json)
{
    const TFoundDevices devices = FoundDevices();
    QString error;
    if (!TDeviceExport::Write(path, json ? TDeviceExport::Json(devices) : TDeviceExport::Csv(devices),
                              &error)) {
        ShowMessage(tr("保存失败: ") + error);
        return false;
    }
    return true;
}

// Returns before a path is chosen; done runs when a file is selected and is not called on cancel.
void TfrmMain::AskSavePath(const QString &title, const QString &filter,
                           std::function<void(const QString &)> done)
{
    if (m_savePrompt) {
        m_savePrompt(title, filter, std::move(done));
        return;
    }
    auto *dialog = new QFileDialog(this, title, QString(), filter);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    connect(dialog, &QFileDialog::fileSelected, this, done);
    dialog->open();
}

// Collects devices and downloads now, then waits for boards and cameras without blocking. The
// method returns before the file is written; ReportWritten tells the result. The data sits in a
// shared pointer because the callbacks outlive this call.
void TfrmMain::WriteReport(const QString &path)
{
    auto report = std::make_shared<TReportData>();
    report->made = QDateTime::currentDateTime();
    report->devices = FoundDevices();
    report->downloads = TRunJournal::Downloads();
    std::vector<std::uint32_t> boards;
    for (const TFoundDevice &d : report->devices) {
        if (d.IsCamera())
            report->cameras << TCameraShot{d.ip, {}};
        if (d.IsDisplayBoard())
            if (const auto a = TAddressRange::ParseAddress(d.ip))
                boards.push_back(*a);
    }
    // The report is written when the boards' read-back and the cameras' pictures are in.
    auto pending = std::make_shared<int>(1);
    // Each source calls write once when it is ready, and only the last call writes the file. The
    // copies share one counter: with cameras it is 2, so the first call leaves 1 and returns and
    // the second reaches 0. Without cameras it is 1 and the first call writes.
    auto write = [this, report, path, pending] {
        if (--*pending > 0)
            return;
        // Boards that gave no answer get a failed entry, so each display board in the report has a
        // read-back result.
        for (const TFoundDevice &d : report->devices)
            if (d.IsDisplayBoard() && !report->readBack.contains(d.ip))
                // notr: a text of the report file
                report->readBack.insert(d.ip, TReadBack{false, {}, QStringLiteral("读取设备信息无应答")});
        QString error;
        const bool ok = TDeviceExport::Write(path, TCommissioningReport::Html(*report), &error);
        if (!ok)
            ShowMessage(tr("保存失败: ") + error);
        emit ReportWritten(path, ok);
    };
    if (!report->cameras.isEmpty() && m_camera.snapshot) {
        ++*pending;
        // Assigning to a std::thread that is still joinable ends the program, so an earlier
        // picture run is waited for here.
        if (m_snapshots.joinable())
            m_snapshots.join();
        QList<TCameraShot> shots = report->cameras;
        // The thread fills its own copy of the shots; the report itself is changed only by the
        // queued call in the GUI thread, where the read-back answers are stored too, so no lock is
        // needed.
        m_snapshots = std::thread([this, shots, snapshot = m_camera.snapshot, report, write]() mutable {
            for (TCameraShot &shot : shots)
                shot.jpeg = snapshot(shot.ip);
            // ShutDown waits for this thread, so the window is there to take the call
            QMetaObject::invokeMethod(
                this,
                [report, shots, write] {
                    report->cameras = shots;
                    write();
                },
                Qt::QueuedConnection);
        });
    }
    m_readBack = std::make_unique<TUnicastSearch>();
    connect(m_readBack.get(), &TUnicastSearch::DeviceFound, this,
            [report](const TDeviceInfo &info, const QString &) {
                report->readBack.insert(info.ipAddress, TReadBack{true, info, {}});
            });
    connect(m_readBack.get(), &TUnicastSearch::Finished, this, write);
    TUnicastSearch::TOptions options;
    options.command = 0x02;
    // With no board to ask, or when the start fails, write is queued by hand; otherwise the
    // counter would not reach 0 and the report would not be made.
    if (boards.empty() || !m_readBack->Start(boards, QString(), options))
        QMetaObject::invokeMethod(this, write, Qt::QueuedConnection);
}

void TfrmMain::EditCameraLogin()
{
    // Nothing is read back from the dialog: btnSetParamClick loads the login from the file each
    // time, so a change counts from the next camera opened.
    TfrmCameraLogin dialog(m_settingsFile, this);
    dialog.exec();
}

void TfrmMain::OpenDisplayTool(const TDisplayToolRequest &request)
{
    // Kind 0, a display board, leaves the list in view; for a camera the video panel takes its
    // place until the opener returns.
    if (request.kind != 0) {
        ui->GateList->hide();
        ui->pnlVideo->show();
    }
    if (m_displayToolOpener)
        m_displayToolOpener(request);
    // Cleared after the opener returns, so that later QR replies in FrameArrived do not go to a
    // handler of a finished tool.
    m_displayToolQr = nullptr;
    ui->pnlVideo->hide();
    ui->GateList->show();
}

void TfrmMain::btnSetVideoClick()
{
    const QTreeWidgetItem *row = m_rows.ChooseRow();
    if (!row)
        return;
    const TGateList::TKind kind = TGateList::KindOf(TGateList::TypeOf(row));
    // Checked again although the button is off for other types: ChooseRow can return the only row
    // without a selection.
    if (kind == TGateList::TKind::KqCamera || kind == TGateList::TKind::QorCamera) {
        const QString message = TCameraTool::Start(kind == TGateList::TKind::KqCamera ? 1 : 2,
                                                   TGateList::CaptionOf(row));
        if (!message.isEmpty())
            ShowMessage(message);
    }
}

// Takes each parsed frame from the receiver. Damaged frames are only logged; "FF" with "00" is
// handled as device information, and other replies matter only while a QR handler is set.
void TfrmMain::FrameArrived(const TDeviceFrame &forward)
{
    const QString &peer = forward.peer;
    const TFrameFields &frame = forward.frame;
    WriteLog(QStringLiteral("Form receive data: ") + forward.PeerText());
    if (!frame.Ok())
        return;
    const QString payload = Q(frame.payload);
    if (frame.command != "FF" || frame.subCommand != "00") {
        if (m_displayToolQr) {
            if (const auto text = TDisplayReplies::QrCodeText(frame))
                m_displayToolQr(Q(*text));
        }
        return;
    }
    WriteLog(QStringLiteral("IP: ") + peer + QStringLiteral(":") + payload);
    const auto device = m_devices.Decode(payload, peer);
    // A payload that cannot be decoded is logged and adds no row.
    if (!device) {
        WriteLog(QStringLiteral("IP: ") + peer + QStringLiteral(" 查找主板失败"));
        return;
    }
    // The adapter name is appended when one is found for the address. The text has to begin with
    // "组播", because AddFound recognises multicast answers by that start.
    const QString adapter = TDeviceExport::AdapterFor(device->ipAddress);
    // notr: the "found by" of the multicast search (a file text)
    AddFound(*device, adapter.isEmpty() ? QStringLiteral("组播") : QStringLiteral("组播 ") + adapter);
}

// SDK cameras are not put into m_found; FoundDevices builds their entries from the row's columns,
// as it does for raw replies.
void TfrmMain::CameraFound(const TCameraSearchRecord &record)
{
    WriteLog(QStringLiteral("004 相机搜索: ") + record.ipAddress);
    m_rows.AddSdkCamera(record);
    RefreshCount();
}

void TfrmMain::RawCameraFound(const QString &ipAddress, const QString &macText)
{
    m_rows.AddRawCamera(ipAddress, macText);
    RefreshCount();
}
