#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class TFormNetCfg;
}

// "IP配置": a new address, mask and gateway for a camera found by the search, sent to the
// camera of that identity after the texts are checked and the user confirmed. Stays open.
class TFormNetCfg final : public QDialog
{
    Q_OBJECT
public:
    TFormNetCfg(const QString &ip, quint32 idLow, quint32 idHigh, QWidget *parent = nullptr);
    ~TFormNetCfg() override;

private:
    void Save();
    void Send();

    std::unique_ptr<Ui::TFormNetCfg> ui;
    QString m_oldIp;
    quint32 m_idLow;
    quint32 m_idHigh;
};
