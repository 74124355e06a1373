/*
 * Shows the input and output settings of a device and writes them back in five independent parts,
 * each with its own button. The constructor reads the current values, and where a read fails the
 * controls keep their initial state. The output matrix lives in m_matrix: its check boxes edit it
 * directly and SetOutput sends it whole, while the other parts are collected from the controls
 * when their button is pressed. The serial settings are read again whenever another port is
 * chosen.
 */
#include "camdemo/TFormInAndOut.h"

#include "camdemo/TDemoMessage.h"
#include "camdemo/TKqApi.h"
#include "camdemo/TNumberText.h"
#include "camdemo/TSerialParamRules.h"
#include "ui_TFormInAndOut.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QSignalBlocker>

namespace {

// The order is that of the rows in m_matrix, as BuildOutputGrid uses one index for both. The macro
// only marks the texts for translation; tr() translates them when the grid is built.
const char *const RowCaptions[TFormInAndOut::EventRows] = {
    QT_TRANSLATE_NOOP("TFormInAndOut", "识别通过"), QT_TRANSLATE_NOOP("TFormInAndOut", "识别不通过"),
    QT_TRANSLATE_NOOP("TFormInAndOut", "识别无车牌"), QT_TRANSLATE_NOOP("TFormInAndOut", "识别黑名单"),
    QT_TRANSLATE_NOOP("TFormInAndOut", "开关量/电平输入1"),
    QT_TRANSLATE_NOOP("TFormInAndOut", "开关量/电平输入2"),
    QT_TRANSLATE_NOOP("TFormInAndOut", "开关量/电平输入3")};
const char *const ColumnCaptions[TFormInAndOut::OutputColumns] = {
    QT_TRANSLATE_NOOP("TFormInAndOut", "开关量输出1"), QT_TRANSLATE_NOOP("TFormInAndOut", "开关量输出2"),
    QT_TRANSLATE_NOOP("TFormInAndOut", "开关量输出3"), QT_TRANSLATE_NOOP("TFormInAndOut", "开关量输出4"),
    QT_TRANSLATE_NOOP("TFormInAndOut", "电平输出1"), QT_TRANSLATE_NOOP("TFormInAndOut", "电平输出2"),
    "RS485-1", "RS485-2"};

} // namespace

TFormInAndOut::TFormInAndOut(int device, QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TFormInAndOut>())
    , m_device(device)
    , m_checkGroup(new QButtonGroup(this))
    , m_modeGroup(new QButtonGroup(this))
    , m_lengthGroup(new QButtonGroup(this))
{
    ui->setupUi(this);
    // The ids in these three groups are the very values exchanged with the device, so they must
    // not be renumbered.
    m_checkGroup->addButton(ui->rbOfflineAuto, 0);
    m_checkGroup->addButton(ui->rbEnable, 1);
    m_checkGroup->addButton(ui->rbDisable, 2);
    m_modeGroup->addButton(ui->rbExact, 0);
    m_modeGroup->addButton(ui->rbSimilar, 1);
    m_modeGroup->addButton(ui->rbNormal, 2);
    m_lengthGroup->addButton(ui->rbLength1, 1);
    m_lengthGroup->addButton(ui->rbLength2, 2);
    m_lengthGroup->addButton(ui->rbLength3, 3);

    // The matrix is not checked: a failed read leaves it zero-filled (boxes unticked).
    KQ(KqLPRClient_GetOutputConfig)(m_device, &m_matrix);
    // Comes after the matrix is read, because each box takes its first state from m_matrix.
    BuildOutputGrid();

    int32_t value = 0;
    if (KQ(KqLPRClient_GetTriggerDelay)(m_device, &value) == 0)
        ui->edtTriggerDelay->setText(QString::number(value));
    // A value without a button selects none, and SetWLCheck would then send 0.
    if (KQ(KqLPRClient_GetWLCheckMethod)(m_device, &value) == 0)
        if (QAbstractButton *button = m_checkGroup->button(value))
            button->setChecked(true);
    int32_t mode = 0, length = 0, ignore = 0;
    // No button has the id -1, so this just clears and disables the lengths, the state that
    // remains when the read below fails.
    SelectFuzzyMode(-1);
    if (KQ(KqLPRClient_GetWLFuzzy)(m_device, &mode, &length, &ignore) == 0) {
        // Must come before the length is selected, since it clears the lengths. For mode 2 and
        // length 3 it first ticks length 1, then the lines below move the tick to 3.
        SelectFuzzyMode(mode);
        // The length read is selected in every mode (disabled in modes 0 and 1), so that
        // "设置" sends back what was read.
        if (QAbstractButton *button = m_lengthGroup->button(length))
            button->setChecked(true);
        ui->chkIgnoreChinese->setChecked(ignore != 0);
    }
    // idClicked comes from clicks and not from setChecked, so SelectFuzzyMode does not call itself
    // again when it ticks a mode button.
    connect(m_modeGroup, &QButtonGroup::idClicked, this, &TFormInAndOut::SelectFuzzyMode);

    ui->cbbSerialPort->addItems(TSerialParamRules::Ports());
    ui->cbbBaudRate->addItems(TSerialParamRules::BaudRates());
    ui->cbbParity->addItems(TSerialParamRules::Parities());
    ui->cbbStopBits->addItems(TSerialParamRules::StopBits());
    ui->cbbDataBits->addItems(TSerialParamRules::DataBits());
    ui->cbbSerialPort->setCurrentIndex(0);
    // The first port is read by hand, as the signal is connected only afterwards; filling the list
    // therefore causes no reads.
    ReadSerial(0);
    connect(ui->cbbSerialPort, &QComboBox::currentIndexChanged, this, &TFormInAndOut::ReadSerial);

    connect(ui->btnSetOutput, &QPushButton::clicked, this, &TFormInAndOut::SetOutput);
    connect(ui->btnSetDelay, &QPushButton::clicked, this, &TFormInAndOut::SetDelay);
    connect(ui->btnSetWLCheck, &QPushButton::clicked, this, &TFormInAndOut::SetWLCheck);
    connect(ui->btnSetFuzzy, &QPushButton::clicked, this, &TFormInAndOut::SetFuzzy);
    connect(ui->btnSetSerial, &QPushButton::clicked, this, &TFormInAndOut::SetSerial);
}

TFormInAndOut::~TFormInAndOut() = default;

void TFormInAndOut::BuildOutputGrid()
{
    // Row 0 and column 0 hold the captions, so matrix word [r][c] sits in cell (r + 1, c + 1).
    auto *grid = new QGridLayout(ui->grdOutput);
    for (int c = 0; c < OutputColumns; ++c)
        grid->addWidget(new QLabel(tr(ColumnCaptions[c]), ui->grdOutput), 0, c + 1);
    for (int r = 0; r < EventRows; ++r) {
        grid->addWidget(new QLabel(tr(RowCaptions[r]), ui->grdOutput), r + 1, 0);
        for (int c = 0; c < OutputColumns; ++c) {
            if (!HasBox(r, c))
                continue; // words 6 and 7 of the input rows go back as they were read
            auto *box = new QCheckBox(ui->grdOutput);
            box->setObjectName(QStringLiteral("chkOut%1_%2").arg(r).arg(c));
            box->setAccessibleName(tr(RowCaptions[r]) + QLatin1Char('-') + tr(ColumnCaptions[c]));
            // Only 1 shows as ticked. Any other word shows unticked but stays in the matrix as
            // read until its box is toggled.
            box->setChecked(m_matrix.rows[r][c] == 1);
            // r and c are captured by value, since the loop variables are gone when the box is
            // toggled.
            connect(box, &QCheckBox::toggled, this,
                    [this, r, c](bool on) { m_matrix.rows[r][c] = on ? 1 : 0; });
            grid->addWidget(box, r + 1, c + 1, Qt::AlignCenter);
        }
    }
}

// Serves both the first fill and later clicks: it ticks the mode, drops the old length and opens
// the lengths for mode 2 alone.
void TFormInAndOut::SelectFuzzyMode(int mode)
{
    if (QAbstractButton *button = m_modeGroup->button(mode))
        button->setChecked(true);
    const bool lengths = mode == 2;
    // An exclusive group refuses to untick its checked button, so exclusivity is lifted while the
    // lengths are cleared. Otherwise the old length would stay ticked and SetFuzzy would send it
    // with the new mode.
    m_lengthGroup->setExclusive(false);
    for (QAbstractButton *button : m_lengthGroup->buttons()) {
        button->setEnabled(lengths);
        button->setChecked(false);
    }
    m_lengthGroup->setExclusive(true);
    // Mode 2 begins with length 1, so a click on it never leaves the length unset.
    if (lengths)
        ui->rbLength1->setChecked(true);
}

void TFormInAndOut::ReadSerial(int port)
{
    KqLPRSerialParameter parameter{};
    // On a failed read the lists keep what they showed before.
    if (KQ(KqLPRClient_GetSerialParameter)(m_device, port, &parameter) != 0)
        return;
    const int baud = TSerialParamRules::BaudPositionOf(parameter.baudRate);
    // A rate missing from the list has a negative position and leaves the selection alone.
    if (baud >= 0)
        ui->cbbBaudRate->setCurrentIndex(baud);
    ui->cbbParity->setCurrentIndex(TSerialParamRules::ParityPositionOf(parameter.parity));
    ui->cbbStopBits->setCurrentIndex(TSerialParamRules::StopBitPositionOf(parameter.stopBits));
    if (parameter.dataBits == 8)
        ui->cbbDataBits->setCurrentIndex(0);
}

void TFormInAndOut::SetOutput()
{
    // The whole matrix goes out, including the words that have no box.
    const bool ok = KQ(KqLPRClient_SetOutputConfig)(m_device, &m_matrix) == 0;
    TDemoMessage::Show(this, ok ? tr("设置输出配置成功!") : tr("设置输出配置失败!"));
}

void TFormInAndOut::SetDelay()
{
    // Text that is no number gives an empty result, and nothing is sent to the device.
    const std::optional<int> delay = TNumberText::ToInt(ui->edtTriggerDelay->text());
    if (!delay) {
        TDemoMessage::Show(this, TNumberText::NotANumberMessage(ui->edtTriggerDelay->text()));
        return;
    }
    const bool ok = KQ(KqLPRClient_SetTriggerDelay)(m_device, *delay) == 0;
    TDemoMessage::Show(this, ok ? tr("设置触发延迟时间成功 !")
                                : tr("设置触发延迟时间失败 !"));
}

void TFormInAndOut::SetWLCheck()
{
    // checkedId() is -1 when no button is ticked; 0 is sent instead.
    const int value = m_checkGroup->checkedId() < 0 ? 0 : m_checkGroup->checkedId();
    const bool ok = KQ(KqLPRClient_SetWLCheckMethod)(m_device, value) == 0;
    TDemoMessage::Show(this, ok ? tr("设置白名单启用条件成功 !")
                                : tr("设置白名单启用条件失败 !"));
}

void TFormInAndOut::SetFuzzy()
{
    const int mode = m_modeGroup->checkedId() < 0 ? 0 : m_modeGroup->checkedId();
    // Clicking mode 0 or 1 clears the lengths, so 0 is sent. If the device reported mode 0 with
    // length 2 and no mode was clicked, the 2 goes back.
    const int length = m_lengthGroup->checkedId() < 0 ? 0 : m_lengthGroup->checkedId();
    const int ignore = ui->chkIgnoreChinese->isChecked() ? 1 : 0;
    const bool ok = KQ(KqLPRClient_SetWLFuzzy)(m_device, mode, length, ignore) == 0;
    TDemoMessage::Show(this, ok ? tr("设置模糊查询方式成功 !")
                                : tr("设置模糊查询方式失败 !"));
}

void TFormInAndOut::SetSerial()
{
    // Parity is sent as its position in the list, while the stop bits go through StopBitsOf, the
    // counterpart of StopBitPositionOf in ReadSerial. The data bits are fixed at 8, the one value
    // ReadSerial selects.
    const KqLPRSerialParameter parameter{
        ui->cbbBaudRate->currentText().toInt(), ui->cbbParity->currentIndex(), 8,
        TSerialParamRules::StopBitsOf(ui->cbbStopBits->currentIndex())};
    // The position in the list is the port number, counted from 0 just as in ReadSerial.
    const bool ok = KQ(KqLPRClient_SetSerialParameter)(m_device, ui->cbbSerialPort->currentIndex(),
                                                       &parameter)
                    == 0;
    TDemoMessage::Show(this, ok ? tr("设置串口参数成功!") : tr("设置串口参数失败!"));
}
