#pragma once

#include "infra/TCommSendCmdDAOAbstract.h"

#include <QDateTime>

// The data source of the ID card download: one channel for the board's address, holding the
// plates of the white list as cards in groups of at most 10.
//
// A plate line (TPlateLine, read once by whoever made it) gives a card: blanks inside the plate
// are dropped (the board's plate field has no blank); a plate whose GBK text is longer than 10
// bytes, begins with "00" or cannot be written in GBK is logged as "Abormal CardNo: " + plate
// and left out, and so is a plate that GBK cannot write once upper-cased, the form it is sent in
// (TCardRules); dates that did not convert become today; an end date beyond 2099 is capped
// (TCardRules::CappedEnd); a card whose dates the date field still cannot hold (years 2000 to
// 2099) is logged as "Abormal CardDate: " and left out. The group size comes from
// TBusinessConsts. Cost per line is constant, so a list of any length takes linear time.
// Not thread-safe; used by the one command that owns it.
class TIDCardSendCmdDAO final : public TCommSendCmdDAOAbstract
{
public:
    TIDCardSendCmdDAO(const QString &parameter, const QString &address);

    QStringList AddressList() const override;
    TChannelList GetBusinessItems(const TPlateLines &plateLines) override;
    void AfterGroup(TIDDto &group) override;
    QString Parameter() const override { return m_parameter; }

    // Cards per group for a card kind: 1 for kind 1, 10 for every other kind.
    static int GroupSize(int cardKind);

private:
    QString m_address;
    QString m_parameter;
};
