#include "main/TfrmMain.h"

#include "i18n/TLanguageMenu.h"
#include "infra/WriteLog.h"
#include "discovery/TRawSearch.h"
#include "main/TfrmCameraLogin.h"
#include "protocol/TDisplayReplies.h"
#include "protocol/TFrameCodec.h"
#include "transport/TUDPConsts.h"
#include "transport/TUDPService.h"
#include "ui/TAccessibleNames.h"
#include "ui/TCameraTool.h"
#include "ui/TDrawnPictures.h"
#include "ui_TfrmMain.h"

#include <QCloseEvent>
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

TfrmMain::TfrmMain(QWidget *parent)
    : TFramelessWindow(parent), ui(std::make_unique<Ui::TfrmMain>()),
      m_service(std::make_unique<TUDPService>(&m_receiver)), m_rows(nullptr),
      m_rawSearch(std::make_unique<TRawSearch>())
{
    ui->setupUi(this);
    m_rows = TGateList(ui->GateList);
    m_rows.SetUp();
    setWindowTitle(ApplicationTitle());
    resize(680 + FramePenWidth, 476 + FramePenWidth);
    AddDragHandle(ui->Image1);
    AddDragHandle(ui->lblTitle2);
    TAccessibleNames::Apply(this);

    m_tmSearch.setInterval(3000);
    m_tmSearch.setSingleShot(false);
    connect(&m_tmSearch, &QTimer::timeout, this, &TfrmMain::tmSearchTimer);
    connect(ui->btnSearch, &QPushButton::clicked, this, &TfrmMain::btnSearchClick);
    connect(ui->btnSetParam, &QPushButton::clicked, this, &TfrmMain::btnSetParamClick);
    connect(ui->btnSetVideo, &QPushButton::clicked, this, &TfrmMain::btnSetVideoClick);
    connect(ui->btnClose, &QPushButton::clicked, this, &TfrmMain::btnCloseClick);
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

TfrmMain::~TfrmMain()
{
    ShutDown();
}

void TfrmMain::SetCameraSearch(std::unique_ptr<TCameraSearch> search)
{
    if (m_cameraSearch)
        m_cameraSearch->Stop();
    m_cameraSearch = std::move(search);
}

void TfrmMain::ShowMessage(const QString &text)
{
    if (m_messageSink) {
        m_messageSink(text);
        return;
    }
    QMessageBox box(QMessageBox::Information, windowTitle(), text, QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void TfrmMain::RefreshCount()
{
    ui->lblControllerCount->setText(m_rows.CountText());
}

void TfrmMain::PlaceTitle()
{
    ui->Image1->setPixmap(TDrawnPictures::TitleBar(ui->pnlTop->size()));
    ui->imgBottom->setPixmap(TDrawnPictures::ButtonBar(ui->pnlBtn->size()));
    ui->lblTitle2->setText(windowTitle().trimmed());
    ui->lblTitle2->adjustSize();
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

void TfrmMain::ShutDown()
{
    if (m_shutDown)
        return;
    m_shutDown = true;
    m_tmSearch.stop();
    m_rawSearch->Close();
    if (m_cameraSearch)
        m_cameraSearch->Stop();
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
    m_rows.Clear();
    m_devices.Clear();
    RefreshCount();
    if (!m_service->SendAuto(TDeviceService::QueryBody(), TProtocolConsts::SearchGroupText(), 0,
                             QStringLiteral("查找通道控制板"), &m_receiver)) // notr: mode
        ShowMessage(tr("通讯初始化失败"));
    ui->btnSearch->setEnabled(false);
    m_tmSearch.start();
    if (m_cameraSearch) {
        m_cameraSearch->Stop();
        m_cameraSearch->Start([this](const TCameraSearchRecord &record) {
            QMetaObject::invokeMethod(this, [this, record] { CameraFound(record); },
                                      Qt::QueuedConnection);
        });
    }
    if (m_rawSearchEnabled) {
        ui->lblCaptureHint->hide();
        m_rawSearch->Start();
    }
}

void TfrmMain::tmSearchTimer()
{
    ui->btnSearch->setEnabled(true);
    m_tmSearch.stop();
    m_rawSearch->Close();
}

void TfrmMain::CaptureDenied(const QString &error)
{
    ui->lblCaptureHint->setText(
        tr("无抓包权限, 未搜索005相机: sudo setcap cap_net_raw,cap_net_admin+eip %1")
            .arg(QCoreApplication::applicationFilePath()));
    ui->lblCaptureHint->setToolTip(error);
    ui->lblCaptureHint->show();
}

void TfrmMain::GateListClick()
{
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
    if (m_camera.close)
        m_camera.close();
    const QTreeWidgetItem *row = m_rows.ChooseRow();
    if (!row)
        return;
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
        const quint16 loginPort = rowPort ? rowPort : quint16(kind == 1 ? 80 : 8000);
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

void TfrmMain::GateListMenu(const QPoint &at)
{
    const QTreeWidgetItem *row = ui->GateList->itemAt(at);
    if (!row || !TGateList::IsCamera(TGateList::TypeOf(row)))
        return;
    QMenu menu(this);
    connect(menu.addAction(tr("相机登录设置")), &QAction::triggered, this,
            &TfrmMain::EditCameraLogin);
    menu.exec(ui->GateList->viewport()->mapToGlobal(at));
}

void TfrmMain::EditCameraLogin()
{
    TfrmCameraLogin dialog(m_settingsFile, this);
    dialog.exec();
}

void TfrmMain::OpenDisplayTool(const TDisplayToolRequest &request)
{
    if (request.kind != 0) {
        ui->GateList->hide();
        ui->pnlVideo->show();
    }
    if (m_displayToolOpener)
        m_displayToolOpener(request);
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
    if (kind == TGateList::TKind::KqCamera || kind == TGateList::TKind::QorCamera) {
        const QString message = TCameraTool::Start(kind == TGateList::TKind::KqCamera ? 1 : 2,
                                                   TGateList::CaptionOf(row));
        if (!message.isEmpty())
            ShowMessage(message);
    }
}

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
    if (!device) {
        WriteLog(QStringLiteral("IP: ") + peer + QStringLiteral(" 查找主板失败"));
        return;
    }
    if (m_rows.AddDevice(*device))
        RefreshCount();
}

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
