#include "main/TfrmMain.h"

#include "infra/WriteLog.h"
#include "main/TRawSearch.h"
#include "protocol/TDisplayReplies.h"
#include "protocol/TFrameBuilder.h"
#include "protocol/TFrameCodec.h"
#include "transport/TUDPConsts.h"
#include "transport/TUDPService.h"
#include "ui/TAccessibleNames.h"
#include "ui/TCameraTool.h"
#include "ui/TDrawnPictures.h"
#include "ui_TfrmMain.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QHeaderView>
#include <QMessageBox>
#include <QRandomGenerator>
#include <QTreeWidget>

#include <ctime>

namespace {

std::string U(const QString &text)
{
    return text.toStdString();
}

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

    connect(&m_receiver, &TFrameReceiver::FrameReceived, this,
            [this](const TDeviceFrame &frame) { FrameArrived(frame.peer, frame.Body()); });
    connect(&m_receiver, &TFrameReceiver::RawReceived, this,
            [](const QString &, const QByteArray &datagram) {
                WriteLog(QStringLiteral("Form receive data: ") +
                         QString::fromLatin1(datagram.toHex().toUpper()));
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
                             QStringLiteral("查找通道控制板"), &m_receiver))
        ShowMessage(QStringLiteral("通讯初始化失败"));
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
        QStringLiteral("无抓包权限, 未搜索005相机: sudo setcap cap_net_raw,cap_net_admin+eip ") +
        QCoreApplication::applicationFilePath());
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
    // (the camera adapter of an earlier camera row is closed here once cameras are bound)
    const QTreeWidgetItem *row = m_rows.ChooseRow();
    if (!row)
        return;
    const QString ip = TGateList::CaptionOf(row);
    const QString type = TGateList::TypeOf(row);
    bool ok = false;
    int kind = 0;
    switch (TGateList::KindOf(type)) {
    case TGateList::TKind::DisplayBoard: {
        // Hint 1 to 99: a sender with a heartbeat, so that the display tool sees the link.
        const int hint = QRandomGenerator::global()->bounded(1, 100);
        m_service->CloseAll();
        ok = m_service->OpenSender(ip, hint, TSocketType::Unicast);
        break;
    }
    case TGateList::TKind::KqCamera:
        kind = 1;
        break;
    case TGateList::TKind::QorCamera:
        kind = 2;
        break;
    case TGateList::TKind::AdvertisingBoard:
        break;
    case TGateList::TKind::Unsupported:
        ShowMessage(QStringLiteral("不支持设置此设备类型."));
        return;
    }
    if (!ok) {
        ShowMessage(QStringLiteral("设备连接失败."));
        return;
    }
    OpenDisplayTool({ip, kind, type + QStringLiteral("IP : ") + ip});
}

void TfrmMain::OpenDisplayTool(const TDisplayToolRequest &request)
{
    if (request.kind != 0) {
        ui->GateList->hide();
        ui->pnlVideo->show();
    }
    if (m_displayToolOpener)
        m_displayToolOpener(request);
    m_displayToolLog = nullptr;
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

void TfrmMain::FrameArrived(const QString &peer, const QString &body)
{
    WriteLog(QStringLiteral("Form receive data: ") + peer + QStringLiteral("--") + body);
    const TFrameFields frame = TFrameCodec::ParseFrame(TFrameBuilder::FrameFromBody(0, U(body)));
    if (!frame.Ok())
        return;
    const QString payload = Q(frame.payload);
    if (frame.command != "FF" || frame.subCommand != "00") {
        if (!m_displayToolLog)
            return;
        if (const auto text = TDisplayReplies::QrCodeText(frame)) {
            const qint64 ms = QDateTime::currentMSecsSinceEpoch();
            const auto seconds = static_cast<std::time_t>(ms / 1000);
            std::tm local{};
            localtime_r(&seconds, &local);
            m_displayToolLog(
                Q(TDisplayReplies::QrCodeLogLine(local, static_cast<int>(ms % 1000), *text)));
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
