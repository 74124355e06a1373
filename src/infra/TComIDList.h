#pragma once

#include "infra/TIDDto.h"

#include <QString>
#include <deque>
#include <memory>

// A channel of a card download: one controller (display board) and the card groups still to
// send to it, with its counts. Owned by the command that downloads it.
struct TComIDList final
{
    int cardCount = 0;
    QString address;
    int kind = 1;
    QString name; // the address
    QString key;  // "0" + address
    int gateNumber = 0;
    std::deque<std::unique_ptr<TIDDto>> groups;
    int retryCount = 0;
    int successCount = 0;
};
