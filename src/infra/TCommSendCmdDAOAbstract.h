#pragma once

#include "infra/TComIDList.h"
#include "infra/TPlateLine.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// The channels of a card download, in download order; each owned.
using TChannelList = std::vector<std::unique_ptr<TComIDList>>;

// Data source of a card download command: turns the command's input into channels and card
// groups. Kinds of download other than ID cards would bring their own data source.
// Not thread-safe; used by the one command that owns it.
class TCommSendCmdDAOAbstract
{
public:
    virtual ~TCommSendCmdDAOAbstract() = default;

    // The controllers the source knows, "1--" + address each.
    virtual QStringList AddressList() const = 0;
    // A new, empty text list.
    virtual QStringList NewList() const { return {}; }
    // The channels and card groups of the input lines.
    virtual TChannelList GetBusinessItems(const TPlateLines &plateLines) = 0;
    // Called after a card group was answered.
    virtual void AfterGroup(TIDDto &group) = 0;

    virtual QString Parameter() const = 0;
};
