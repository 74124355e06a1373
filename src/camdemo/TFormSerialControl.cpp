/*
 * Runs a two-way console over one of a camera's serial channels. Start opens the chosen port with
 * a fresh relay, and the library then hands incoming bytes to ReceiveCallback, which posts a copy
 * to Received for the buffer and the view. Send goes the other way, from hex or plain text to
 * bytes. m_serial ties it together: 0 means closed, and the status label, Send and both ways of
 * stopping go by it.
 */
#include "camdemo/TFormSerialControl.h"

#include "camdemo/TCallbackRelay.h"
#include "camdemo/TDemoMessage.h"
#include "camdemo/THexSendText.h"
#include "camdemo/TKqApi.h"
#include "camdemo/TPlateText.h"
#include "ui_TFormSerialControl.h"

#include <QLabel>

namespace {

// The bytes are copied before posting because the library's pointer need not outlive this call. A
// block longer than the buffer's capacity loses its tail here.
void KQLPR_CALL ReceiveCallback(int32_t serial, const unsigned char *data, int32_t count, void *user)
{
    auto *relay = static_cast<TCallbackRelay *>(user);
    if (!relay || count <= 0 || serial <= 0 || !data)
        return;
    const QByteArray copy(reinterpret_cast<const char *>(data),
                          qMin(count, int32_t(TSerialRecvBuffer::Capacity)));
    relay->Post([copy](QObject *console) {
        static_cast<TFormSerialControl *>(console)->Received(copy);
    });
}

} // namespace

TFormSerialControl::TFormSerialControl(int device, QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TFormSerialControl>())
    , m_device(device)
{
    ui->setupUi(this);
    if (m_device > 0) {
        ui->cbbPort->addItems({QStringLiteral("485_1"), QStringLiteral("485_2")});
        ui->cbbPort->setCurrentIndex(0);
    }
    // Whether the channel is open, beside its buttons.
    m_state = new QLabel(this);
    m_state->setObjectName(QStringLiteral("lblChannelState"));
    // Placed by the Stop button's own position, so the label follows the button if the layout gets
    // more items.
    ui->layout78->insertWidget(ui->layout78->indexOf(ui->btnStop) + 1, m_state);
    ShowChannelState();
    connect(ui->btnStart, &QPushButton::clicked, this, &TFormSerialControl::Start);
    connect(ui->btnStop, &QPushButton::clicked, this, &TFormSerialControl::Stop);
    connect(ui->btnSend, &QPushButton::clicked, this, &TFormSerialControl::Send);
    connect(ui->btnClear, &QPushButton::clicked, ui->mmoRecv, &QPlainTextEdit::clear);
    connect(ui->chkHexShow, &QCheckBox::toggled, this, &TFormSerialControl::ShowBuffer);
}

TFormSerialControl::~TFormSerialControl()
{
    StopChannel();
}

// Gives up the channel whatever the library answers, which suits closing the dialog and starting
// anew. The relay is detached first, so that bytes still arriving during the stop no longer reach
// the console.
void TFormSerialControl::StopChannel()
{
    if (m_relay) {
        m_relay->Detach();
        m_relay = nullptr;
    }
    if (m_serial != 0)
        KQ(KqLPRClient_SerialStop)(m_serial);
    m_serial = 0;
    ShowChannelState();
}

void TFormSerialControl::ShowChannelState()
{
    if (!m_state)
        return;
    m_state->setText(m_serial != 0 ? tr("通道已打开: ") + m_openPort
                                   : tr("通道未打开"));
    m_state->setStyleSheet(m_serial != 0 ? QStringLiteral("color: #008000;")
                                         : QStringLiteral("color: #c00000;"));
}

void TFormSerialControl::Start()
{
    if (ui->cbbPort->count() == 0 || ui->cbbPort->currentIndex() < 0)
        return;
    StopChannel(); // a second start would leave the first channel running unseen
    m_relay = TCallbackRelay::Make(this);
    // The list position is the port number for the library: 485_1 is 0 and 485_2 is 1.
    m_serial = KQ(KqLPRClient_SerialStart)(m_device, ui->cbbPort->currentIndex(), &ReceiveCallback,
                                           m_relay);
    if (m_serial <= 0) {
        // A failed start may return a negative value, but the other methods test against 0 only,
        // so it is brought back to 0.
        m_serial = 0;
        m_relay->Detach();
        m_relay = nullptr;
        TDemoMessage::Show(this, tr("打开串口失败，请调试!"));
    }
    m_openPort = ui->cbbPort->currentText();
    ShowChannelState();
}

void TFormSerialControl::Stop()
{
    // Unlike StopChannel, this keeps the handle and the relay when the library refuses to stop, so
    // the label goes on showing the channel as open and bytes still arrive.
    if (m_serial != 0 && KQ(KqLPRClient_SerialStop)(m_serial) == 0) {
        m_serial = 0;
        if (m_relay) {
            m_relay->Detach();
            m_relay = nullptr;
        }
    }
    ShowChannelState();
}

void TFormSerialControl::Received(const QByteArray &bytes)
{
    m_buffer.Append(bytes);
    ShowBuffer();
}

void TFormSerialControl::ShowBuffer()
{
    // The whole buffer is rendered again each time, so switching between hex and text also changes
    // the bytes received earlier.
    ui->mmoRecv->setPlainText(m_buffer.Show(ui->chkHexShow->isChecked()));
}

void TFormSerialControl::Send()
{
    if (m_serial == 0) {
        TDemoMessage::Show(this, tr("请先打开出口通道!"));
        return;
    }
    const QString text = ui->mmoSend->toPlainText();
    QByteArray bytes;
    if (ui->chkHexSend->isChecked()) {
        const THexSendText::TResult parsed = THexSendText::Parse(text);
        switch (parsed.status) {
        case THexSendText::TStatus::BadFormat:
            TDemoMessage::Show(this, THexSendText::FormatMessage());
            return;
        case THexSendText::TStatus::BadDigit:
            TDemoMessage::Show(this, THexSendText::DigitMessage(parsed.badGroup));
            return;
        case THexSendText::TStatus::TooLong:
            TDemoMessage::Show(this, THexSendText::TooLongMessage());
            return;
        case THexSendText::TStatus::Ok:
            bytes = parsed.bytes;
            break;
        }
    } else {
        bytes = TPlateText::ToGbk(text);
        // Measured after the conversion, as the limit is in bytes: a Chinese character counts as
        // two.
        if (bytes.size() > THexSendText::MaxBytes) {
            TDemoMessage::Show(this, THexSendText::TooLongMessage());
            return;
        }
    }
    // Empty input ends here without a message, and nothing is sent.
    if (bytes.isEmpty())
        return;
    if (KQ(KqLPRClient_SerialSend)(m_serial, reinterpret_cast<const unsigned char *>(bytes.constData()),
                                   int32_t(bytes.size()))
        == 0)
        TDemoMessage::Show(this, tr("发送成功!"));
}
