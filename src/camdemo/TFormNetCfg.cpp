/*
 * Gives a found camera a new address, mask and gateway. Save checks the boxes and asks for
 * confirmation, and only the confirmed question leads to Send, which calls the library and reports
 * the result.
 */
#include "camdemo/TFormNetCfg.h"

#include "camdemo/TDemoMessage.h"
#include "camdemo/TKqApi.h"
#include "camdemo/TNetParamCheck.h"
#include "ui_TFormNetCfg.h"

TFormNetCfg::TFormNetCfg(const QString &ip, quint32 idLow, quint32 idHigh, QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TFormNetCfg>())
    , m_oldIp(ip)
    , m_idLow(idLow)
    , m_idHigh(idHigh)
{
    ui->setupUi(this);
    ui->edtIP->setText(ip);
    connect(ui->btnOK, &QPushButton::clicked, this, &TFormNetCfg::Save);
}

TFormNetCfg::~TFormNetCfg() = default;

void TFormNetCfg::Save()
{
    const QString problem = TNetParamCheck::Check(ui->edtIP->text(), ui->edtMask->text(),
                                                  ui->edtGateway->text());
    if (!problem.isEmpty()) {
        TDemoMessage::Show(this, problem);
        return;
    }
    // Send takes no values from here; it reads the boxes again, so it relies on them still holding
    // what was checked.
    TDemoMessage::Ask(this, TNetParamCheck::ConfirmQuestion(m_oldIp, ui->edtIP->text().trimmed()),
                      [this] { Send(); });
}

void TFormNetCfg::Send()
{
    const QByteArray ip = ui->edtIP->text().trimmed().toLatin1();
    const QByteArray gateway = ui->edtGateway->text().trimmed().toLatin1();
    const QByteArray mask = ui->edtMask->text().trimmed().toLatin1();
    // Mind the order: the high id half comes before the low one, unlike in the constructor, and
    // the gateway before the mask, unlike in Check.
    const int result = KQ(KqLPRClient_UpdateNetworkParam)(m_idHigh, m_idLow, ip.constData(),
                                                          gateway.constData(), mask.constData());
    if (result == 2)
        TDemoMessage::Show(this, tr("设备IP跟网关不在同一网段，请重新输入!"));
    else if (result == -1)
        TDemoMessage::Show(this, tr("修改网络参数失败，请重新输入!"));
    else
        TDemoMessage::Show(this, tr("修改网络参数成功!"));
}
