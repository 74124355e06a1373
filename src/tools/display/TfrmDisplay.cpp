/*
 * Builds commands for a display board from the window's controls and sends them as hex frames, by
 * UDP when m_kind is 0 and through a camera link otherwise. A wired button runs its frame maker in
 * SendCommandFrames, which puts each frame into the command box and calls btnSendClick, so built
 * and typed commands share one path through SendFrameText. Failures come back as log lines, a
 * notice in the status bar or a message box. While the window can be seen, a timer polls the link
 * state and drives the clock. SetDevice, and SetCameraLink for a camera, must come before the
 * first send, since the route is read at that moment.
 */
#include "tools/display/TfrmDisplay.h"

#include "tools/display/TCommandError.h"

#include "infra/WriteLog.h"
#include "protocol/TCommandValues.h"
#include "protocol/TDisplayCommands.h"
#include "protocol/TFrameCodec.h"
#include "protocol/TProtocolError.h"
#include "protocol/TVoiceChangeUtils.h"
#include "camera/TCameraLink.h"
#include "ui/TToolDialogs.h"
#include "tools/display/TfrmVoiceList.h"
#include "tools/whitelist/TfrmWhileList.h"
#include "protocol/TVoiceChangeUtils.h"
#include "transport/TFrameReceiver.h"
#include "transport/TUDPService.h"
#include "ui/TAccessibleNames.h"
#include "ui/TDrawnPictures.h"
#include "ui/TFramelessWindow.h"
#include "ui_TfrmDisplay.h"

#include <QDateTime>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QRandomGenerator>
#include <QTimer>

#include <ctime>

namespace {

// Also the most the clock label normally lags behind a change of second, as the same timer drives
// it.
constexpr int kBeatIntervalMs = 200;
// Compared before a line is added: the log can reach 2001 lines, and the next line then empties it
// and stands alone.
constexpr int kMaxLogLines = 2000;

// The display tools' command catalogue: its sequence counter lives for the whole run of the
// program, so a second tool does not start again at 01 (the board would take that frame for a
// repeat of the first tool's).
TDisplayCommands &Commands()
{
    // Built at the first call and kept until the program ends, so the button handlers may hold a
    // reference to it after the constructor has returned.
    static TDisplayCommands commands;
    return commands;
}

std::string Utf8(const QString &text)
{
    return text.toStdString();
}

// Index 1 is the three-colour screen. Any other index counts as full colour, including the -1 of a
// combo box with no selection.
TScreenColourType ColourType(int index)
{
    return index == 1 ? TScreenColourType::Tri : TScreenColourType::Full;
}

// Free functions have no tr(), so the context is spelled out; it has to be the class name for
// these texts to sit with the window's other translations.
QString LinkText(bool connected)
{
    return connected ? QCoreApplication::translate("TfrmDisplay", "连接状态:已连接")
                     : QCoreApplication::translate("TfrmDisplay", "连接状态:已断开");
}

} // namespace

// The service may be null: nothing then goes out by UDP, and no missing acknowledgement is
// reported.
TfrmDisplay::TfrmDisplay(TUDPService *service, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TfrmDisplay>()), m_service(service),
      m_receiver(std::make_unique<TFrameReceiver>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("frmDisplay"));
    setWindowTitle(TFramelessWindow::ApplicationTitle());
    TAccessibleNames::Apply(this);
    // 补光亮度 0 to 50 in steps of 10: a typed value in between goes to the nearest step.
    ui->edtLightLevel->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    connect(ui->edtLightLevel, &QSpinBox::editingFinished, this, [this] {
        // Integer division rounds to the nearest ten, halves upwards: 34 gives 39 / 10 * 10 = 30,
        // and 35 gives 40 / 10 * 10 = 40.
        const int value = ui->edtLightLevel->value();
        ui->edtLightLevel->setValue((value + 5) / 10 * 10);
    });
    // Lines 3 and 4 share the grid of lines 1 and 2; hidden (两行屏), they keep their room so
    // that nothing else moves.
    for (QWidget *w : Line34Widgets()) {
        QSizePolicy policy = w->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        w->setSizePolicy(policy);
    }

    // Opening: link state not seen yet, colour lists and line panel as the lists say.
    m_beatTimer = new QTimer(this);
    m_beatTimer->setObjectName(QStringLiteral("BeatTimer"));
    m_beatTimer->setInterval(kBeatIntervalMs);
    connect(m_beatTimer, &QTimer::timeout, this, &TfrmDisplay::BeatTimerTimer);
    // Both are called by hand once, because the signals connected below come only with a later
    // change of index.
    ApplyColourType();
    ApplyLineType();
    connect(ui->cbbDisplayColorType, &QComboBox::currentIndexChanged, this,
            &TfrmDisplay::ApplyColourType);
    connect(ui->cbbDisplayLineType, &QComboBox::currentIndexChanged, this,
            &TfrmDisplay::ApplyLineType);

    // This receiver is handed to the service with each UDP send; what it reports is logged as raw
    // hex.
    connect(m_receiver.get(), &TFrameReceiver::RawReceived, this, &TfrmDisplay::OnRawReceived);
    connect(ui->btnSend, &QPushButton::clicked, this, &TfrmDisplay::btnSendClick);
    connect(ui->btnVoiceList, &QPushButton::clicked, this, &TfrmDisplay::btnVoiceListClick);
    connect(ui->btnWhiteList, &QPushButton::clicked, this, &TfrmDisplay::btnWhiteListClick);
    m_logMenu = new QMenu(this);
    m_logMenu->setObjectName(QStringLiteral("pmLog"));
    m_logMenu->addAction(tr("清空"), ui->mmoLogMsg, &QPlainTextEdit::clear);
    m_logMenu->addAction(tr("保存"), this, [this] { TToolDialogs::SaveLog(this, ui->mmoLogMsg); });
    // Qt emits this signal only while the log's context menu policy is Qt::CustomContextMenu, so
    // the form has to keep that setting.
    connect(ui->mmoLogMsg, &QWidget::customContextMenuRequested, this, &TfrmDisplay::ShowLogMenu);
    ShowLinkState(tr("连接状态:未连接"), false);
    m_notice = new QLabel(ui->pnlStatus);
    m_notice->setObjectName(QStringLiteral("lblNotice"));
    m_notice->setAccessibleName(tr("提示"));
    // Notices can carry text made elsewhere, such as a frame error message; as plain text, any
    // markup in it is shown literally.
    m_notice->setTextFormat(Qt::PlainText);
    m_notice->setStyleSheet(QStringLiteral("color: #c00000;"));
    ui->layStatus->insertWidget(2, m_notice, 1);
    // A frame the board never acknowledged: the transport gave it up after its resend.
    if (m_service)
        connect(m_service, &TUDPService::FrameFinished, this,
                [this](const QString &address, const QString &, bool acknowledged) {
                    // The signal carries an address, so results for other boards are passed over,
                    // as are all results while the window serves a camera.
                    if (!acknowledged && m_kind == 0 && address == m_address) {
                        Log(tr("显示屏没有应答, 指令未送达"));
                        ShowNotice(tr("显示屏没有应答, 指令未送达"));
                    }
                });

    // Wraps a maker of one frame into the vector form WireCommand takes. The maker is copied into
    // the result, so the temporary lambdas below may go out of scope.
    auto one = [](auto make) { return [make] { return std::vector<std::string>{make()}; }; };
    TDisplayCommands &c = Commands();
    WireCommand(ui->btnSetLineType,
                one([this, &c] { return c.SetLineType(ui->cbbDisplayLineType->currentIndex()); }));
    WireCommand(ui->btnSetColorType, one([this, &c] {
                    return c.SetScreenColourType(
                        ColourType(ui->cbbDisplayColorType->currentIndex()));
                }));
    // Not wrapped in one(): SetVolumeFrames already returns a list, and SendCommandFrames sends
    // its frames in order. Voice type index 1 selects C4, any other index E6.
    WireCommand(ui->btnSetVoice, [this, &c] {
        return c.SetVolumeFrames(ui->cbbVoice->currentIndex(), ui->cbbVoiceType->currentIndex() == 1
                                                                    ? TVoiceModule::C4
                                                                    : TVoiceModule::E6);
    });
    WireCommand(ui->btnSetIOState,
                one([this, &c] { return c.SetLane(ui->cbbIOState->currentIndex()); }));
    WireCommand(ui->btnShowBlance,
                one([this, &c] { return c.SetShowSpaces(ui->cbbShowBlance->currentIndex()); }));
    WireCommand(ui->btnSetInnerOutter,
                one([this, &c] { return c.SetField(ui->cbbInnerOutter->currentIndex()); }));
    WireCommand(ui->btnSetLight,
                one([this, &c] { return c.SetSignalLamp(ui->cbbLight->currentIndex()); }));
    WireCommand(ui->btnTTS, one([this, &c] { return c.Speak(Utf8(ui->edtVoiceContent->text())); }));
    WireCommand(ui->btnRecordVoice, [this, &c]() -> std::vector<std::string> {
        const std::string text = Utf8(ui->edtVoiceContent->text());
        // A text of which no part is a recorded phrase would send an empty phrase list.
        if (TVoiceChangeUtils::EncodeVoiceText(text).empty()) {
            Log(tr("语音内容中没有可播放的语音段, 未发送"));
            ShowNotice(tr("语音内容中没有可播放的语音段, 未发送"));
            // The empty list makes SendCommandFrames clear the command box and skip btnSendClick,
            // so the notice just set stays on screen.
            return {};
        }
        // Parts no phrase matches are told, not dropped in silence.
        for (const std::string &part : TVoiceChangeUtils::UnmatchedParts(text))
            Log(tr("没有匹配的语音: ") + QString::fromStdString(part));
        // Sending clears the notice but not the log, so the unmatched parts listed above can still
        // be read afterwards.
        return {c.PlayVoiceText(text)};
    });
    WireCommand(ui->btnShowQrCode, one([this, &c] {
                    return c.ShowQrCode(ui->cbbQrCodeType->currentIndex(),
                                        Utf8(ui->edtQrCodeContent->text()));
                }));
    WireCommand(ui->btnSetWakeDay,
                one([this, &c] { return c.SetExpiryReminder(ui->edtWakeDay->value()); }));
    WireCommand(ui->btnSetLightTime, one([this, &c] {
                    const QTime on = ui->edtOnTime->time();
                    const QTime off = ui->edtOffTime->time();
                    return c.SetFillTime(on.hour(), on.minute(), off.hour(), off.minute());
                }));
    WireCommand(ui->btnSetLightLevel,
                one([this, &c] { return c.SetFillLevel(ui->edtLightLevel->value()); }));
    // The time is taken inside the handler, so the board gets the time of the click and not that
    // of opening the window.
    WireCommand(ui->btnSetTime, one([&c] {
                    const std::time_t now = std::time(nullptr);
                    std::tm local{};
                    localtime_r(&now, &local);
                    return c.SetTime(local);
                }));
    WireCommand(ui->btnIdle, one([&c] { return c.Idle(); }));
    WireCommand(ui->btnReadInfo, one([&c] { return c.ReadDeviceInfo(); }));

    struct TLineControls
    {
        QLineEdit *text;
        QComboBox *colour;
        QPushButton *setColour, *fixed, *temporary, *advert;
    };
    const TLineControls lines[] = {
        {ui->edtDisplayText, ui->cbbColor, ui->btnSetColor, ui->btnFixedShow, ui->btnTempShow,
         ui->btnAdvert},
        {ui->edtDisplayText2, ui->cbbColor2, ui->btnSetColor2, ui->btnFixedShow2,
         ui->btnTempShow2, ui->btnAdvert2},
        {ui->edtDisplayText3, ui->cbbColor3, ui->btnSetColor3, ui->btnFixedShow3,
         ui->btnTempShow3, ui->btnAdvert3},
        {ui->edtDisplayText4, ui->cbbColor4, ui->btnSetColor4, ui->btnFixedShow4,
         ui->btnTempShow4, ui->btnAdvert4},
    };
    for (int line = 1; line <= 4; ++line) {
        const TLineControls &l = lines[line - 1];
        // The colour goes out as a position in its list, and what a position means depends on the
        // screen type. Both are therefore read together at the click.
        WireCommand(l.setColour, one([this, &c, line, colour = l.colour] {
                        return c.SetLineColour(
                            line, colour->currentIndex(),
                            ColourType(ui->cbbDisplayColorType->currentIndex()));
                    }));
        // This array ends with each turn of the loop, so the handlers below copy the mode and the
        // edit pointer and keep no reference into it.
        const std::pair<QPushButton *, TDisplayMode> modes[] = {
            {l.fixed, TDisplayMode::Fixed},
            {l.temporary, TDisplayMode::Temporary},
            {l.advert, TDisplayMode::Advert}};
        for (const auto &[button, mode] : modes)
            WireCommand(button, one([&c, line, mode, edit = l.text] {
                            return c.ShowText(line, mode, Utf8(edit->text()));
                        }));
    }
}

TfrmDisplay::~TfrmDisplay() = default;

// Kind 0 is a board reached by UDP, any other kind goes through the camera link. Nothing is opened
// here; the next send and the next timer tick use the new values.
void TfrmDisplay::SetDevice(const QString &address, int kind)
{
    m_address = address;
    m_kind = kind;
}

void TfrmDisplay::SetDevicePane(const QString &text)
{
    ui->lblDevice->setText(text);
}

// Null is accepted: a device of another kind than 0 then shows as disconnected, and a send ends in
// the connection error box.
void TfrmDisplay::SetCameraLink(TCameraLink *camera)
{
    m_camera = camera;
}

void TfrmDisplay::SetWhiteListVisible(bool visible)
{
    ui->btnWhiteList->setVisible(visible);
}

// Used for kinds other than 0, with the kind and address as arguments. With no starter set, the
// white list button does nothing for those devices.
void TfrmDisplay::SetCameraToolStarter(std::function<void(int, const QString &)> starter)
{
    m_cameraToolStarter = std::move(starter);
}

// The upper bound is excluded, so the result lies between 1 and 99.
int TfrmDisplay::RandomPortHint()
{
    return QRandomGenerator::global()->bounded(1, 100);
}

bool TfrmDisplay::OpenBoardSender(TUDPService &service, const QString &address)
{
    return service.OpenBoardSender(address);
}

// The maker is stored in the connection and run anew at each click, so it sees the controls as
// they are then.
void TfrmDisplay::WireCommand(QPushButton *button, TFrameMaker make)
{
    connect(button, &QPushButton::clicked, this,
            [this, make = std::move(make)] { SendCommandFrames(make); });
}

// Makers report values they cannot encode by throwing TProtocolError. The whole list is built
// before the first frame goes out, so such an error sends nothing.
void TfrmDisplay::SendCommandFrames(const TFrameMaker &make)
{
    std::vector<std::string> frames;
    try {
        frames = make();
    } catch (const TProtocolError &e) {
        // Nothing to send: the command box is left empty, so "发送" does nothing either.
        ui->edtCMDStr->clear();
        // The program log keeps the English cause, while the window's log gets the translated one.
        WriteLog(QStringLiteral("TfrmDisplay command not built: ") + QString::fromUtf8(e.what()));
        Log(tr("指令生成失败: ") + TCommandError::Local(QString::fromUtf8(e.what())));
        // The notice is chosen by the word GBK in the English cause; a builder message reworded
        // without it would fall back to the general notice.
        const bool gbk = std::string_view(e.what()).find("GBK") != std::string_view::npos;
        ShowNotice(gbk ? tr("文字中有显示屏无法显示的字符, 未发送")
                       : tr("指令生成失败, 未发送 (原因见信息)"));
        return;
    }
    if (frames.empty())
        ui->edtCMDStr->clear();
    // Frames travel through the command box, so its maximum length must hold the longest frame, as
    // QLineEdit cuts longer text. After several frames the last one stays there and can be sent
    // again by hand.
    for (const std::string &frame : frames) {
        ui->edtCMDStr->setText(QString::fromStdString(frame));
        btnSendClick();
    }
}

// Serves the send button and SendCommandFrames alike. A box with nothing left after RemoveBlanks
// returns early and leaves an earlier notice standing.
void TfrmDisplay::btnSendClick()
{
    const QString text = QString::fromStdString(TFrameCodec::RemoveBlanks(Utf8(ui->edtCMDStr->text())));
    if (text.isEmpty())
        return;
    m_notice->clear();
    Log(tr("发送指令 : ") + text);
    SendFrameText(text);
}

// Text of odd length or too long ends here with a notice, so "A5F" with its three digits never
// reaches a device. Other text errors go to the program log and end in the connection error box.
void TfrmDisplay::SendFrameText(const QString &frameText)
{
    const TFrameBytes frame = TFrameCodec::ToSendBytes(Utf8(frameText));
    if (frame.error == TFrameTextError::OddLength || frame.error == TFrameTextError::TooLong) {
        Log(QString::fromStdString(frame.message));
        ShowNotice(QString::fromStdString(frame.message));
        return;
    }
    // Stays false when there is no route, which is kind 0 without a service or another kind
    // without a camera, and the message box at the end reports it.
    bool sent = false;
    if (frame.Ok()) {
        // Made again from the parsed bytes, so both routes get the same spelling of the frame
        // however it was typed.
        const QString hex = QString::fromStdString(TFrameCodec::BytesToHex(frame.bytes));
        if (m_kind == 0) {
            sent = m_service && m_service->Send(hex, m_address, TSendMode::Frame, m_receiver.get());
        } else if (m_camera) {
            const QByteArray bytes(reinterpret_cast<const char *>(frame.bytes.data()),
                                   static_cast<qsizetype>(frame.bytes.size()));
            sent = m_camera->SendData(m_address, hex, bytes);
            if (!sent) {
                // The camera took nothing (not connected, or its SDK refused): say so here, the
                // adapter has logged why.
                Log(tr("发送失败,相机未接收指令 : ") + hex);
                ShowNotice(tr("相机未接收指令, 未发送"));
                // Leaves before the message box, so that a refusal by the camera is reported once.
                return;
            }
        }
    } else {
        WriteLog(QStringLiteral("TfrmDisplay.SendFrameText exception: ") +
                 QString::fromStdString(frame.message));
    }
    if (!sent)
        TToolDialogs::ShowMessage(this, tr("连接出错"));
}

// The time in front lets the user tell a repeated notice from the one already showing.
void TfrmDisplay::ShowNotice(const QString &text)
{
    m_notice->setText(QDateTime::currentDateTime().toString(QStringLiteral("hh:mm:ss ")) + text);
}

// Includes the time prefix; empty when btnSendClick has cleared the notice and nothing has been
// reported since.
QString TfrmDisplay::Notice() const
{
    return m_notice->text();
}

void TfrmDisplay::Log(const QString &message)
{
    AppendLogLine(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss:zzz")) +
                  QStringLiteral(" : ") + message);
}

void TfrmDisplay::AppendLogLine(const QString &line)
{
    QPlainTextEdit *log = ui->mmoLogMsg;
    // An empty document still has one block, hence the separate test for 0.
    const int lines = log->document()->isEmpty() ? 0 : log->document()->blockCount();
    if (lines > kMaxLogLines)
        log->clear();
    log->appendPlainText(line);
}

void TfrmDisplay::AddQrCode(const QString &text)
{
    Log(tr("接收二维码--> ") + text);
}

// The size is passed along because a datagram is binary and may hold zero bytes.
void TfrmDisplay::OnRawReceived(const QString &, const QByteArray &datagram)
{
    Log(tr("返回数据 : ") +
        QString::fromStdString(TFrameCodec::BytesToHex(datagram.constData(),
                                                       static_cast<std::size_t>(datagram.size()))));
}

// Runs at each tick and also directly from UpdateBeatTimer. The clock is handled before the early
// return for an unchanged link; the other way round it would stand still while the link is steady.
void TfrmDisplay::BeatTimerTimer()
{
    const bool connected = m_kind == 0 ? (m_service && m_service->IsOnline(m_address))
                                       : (m_camera && m_camera->IsConnected());
    const QDateTime now = QDateTime::currentDateTime();
    // With about five ticks a second, this writes the label once per second and skips the rest.
    if (const qint64 second = now.toSecsSinceEpoch(); second != m_clockSecond) {
        m_clockSecond = second;
        ui->lblClock->setText(now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    }
    if (connected == m_lastLinkState)
        return;
    ShowLinkState(LinkText(connected), connected);
    m_lastLinkState = connected;
}

// Picture 0 means connected and 1 not connected. The number is kept as a property too, since a
// pixmap does not tell which picture it is.
void TfrmDisplay::ShowLinkState(const QString &text, bool connected)
{
    ui->lblLinkState->setText(text);
    const int image = connected ? 0 : 1;
    ui->imgLinkState->setPixmap(TDrawnPictures::LinkState(image));
    ui->imgLinkState->setProperty("imageIndex", image);
}

// Called on show, hide and window state changes, and harmless to repeat: a running timer is not
// started again.
void TfrmDisplay::UpdateBeatTimer()
{
    // The link state is only looked at while someone can see it: a minimised or hidden tool
    // does not wake the program five times a second. Shown again, it catches up at once.
    const bool seen = isVisible() && !isMinimized();
    if (seen && !m_beatTimer->isActive()) {
        m_beatTimer->start();
        // The first timeout comes a full interval after start(), so this call brings the label and
        // clock up to date at once.
        BeatTimerTimer();
    } else if (!seen) {
        m_beatTimer->stop();
    }
}

void TfrmDisplay::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    UpdateBeatTimer();
}

void TfrmDisplay::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    UpdateBeatTimer();
}

void TfrmDisplay::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // Qt still counts a minimised window as visible, so show and hide events alone would not cover
    // minimising and restoring.
    if (event->type() == QEvent::WindowStateChange)
        UpdateBeatTimer();
}

// QDialog brings accept, reject and closing the window through here. The timer stops first so that
// it does not poll the service while CloseAll runs, which happens for a camera device too.
void TfrmDisplay::done(int result)
{
    m_beatTimer->stop();
    if (m_service)
        m_service->CloseAll();
    QDialog::done(result);
}

// Refills the four line colour lists for the chosen screen type and puts each back to its first
// colour, so an earlier choice is lost when the type changes.
void TfrmDisplay::ApplyColourType()
{
    const auto &names = TCommandValues::DisplayColourNames(
        ColourType(ui->cbbDisplayColorType->currentIndex()));
    // The names of the colour list in the interface's language (the byte goes by position).
    static const char *const translated[] = {
        QT_TR_NOOP("红"), QT_TR_NOOP("绿"), QT_TR_NOOP("黄"), QT_TR_NOOP("橙"),
        QT_TR_NOOP("青"), QT_TR_NOOP("蓝"), QT_TR_NOOP("紫"), QT_TR_NOOP("白")};
    // The array is there for the translation tools, which collect its QT_TR_NOOP texts. A colour
    // name missing from it would be shown untranslated by the tr() call below.
    Q_UNUSED(translated);
    QStringList items;
    for (const std::string &name : names)
        items << tr(name.c_str());
    for (QComboBox *list : {ui->cbbColor, ui->cbbColor2, ui->cbbColor3, ui->cbbColor4}) {
        list->clear();
        list->addItems(items);
        list->setCurrentIndex(0);
    }
}

QList<QWidget *> TfrmDisplay::Line34Widgets() const
{
    return {ui->lblDisplayText3, ui->edtDisplayText3, ui->cbbColor3, ui->btnSetColor3,
            ui->btnFixedShow3,   ui->btnTempShow3,    ui->btnAdvert3, ui->lblDisplayText4,
            ui->edtDisplayText4, ui->cbbColor4,       ui->btnSetColor4, ui->btnFixedShow4,
            ui->btnTempShow4,    ui->btnAdvert4};
}

void TfrmDisplay::ApplyLineType()
{
    // Index 0 is the two-line screen; -1, no selection, hides the lines as well.
    const bool shown = ui->cbbDisplayLineType->currentIndex() > 0;
    for (QWidget *w : Line34Widgets())
        w->setVisible(shown);
}

void TfrmDisplay::btnVoiceListClick()
{
    // open() returns at once, so the picker has to live on the heap and deletes itself when
    // closed. It is given the voice text field to work with.
    auto *picker = new TfrmVoiceList(ui->edtVoiceContent, this);
    picker->setAttribute(Qt::WA_DeleteOnClose);
    picker->open();
}

void TfrmDisplay::btnWhiteListClick()
{
    // Cameras have their own tool, started through the callback; the window below is for kind 0
    // only.
    if (m_kind != 0) {
        if (m_cameraToolStarter)
            m_cameraToolStarter(m_kind, m_address);
        return;
    }
    auto *window = new TfrmWhileList(this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    // Device and link are set before open(), so the window knows them when it appears.
    window->SetDevice(m_address, m_kind);
    window->SetCameraLink(m_camera);
    window->open();
}

void TfrmDisplay::ShowLogMenu(const QPoint &at)
{
    // For a scroll area Qt gives the position relative to the viewport, so it is mapped from there
    // and not from the text box itself.
    m_logMenu->popup(ui->mmoLogMsg->viewport()->mapToGlobal(at));
}
