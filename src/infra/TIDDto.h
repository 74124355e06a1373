#pragma once

#include "infra/TCardDate.h"

#include <QString>
#include <QStringList>
#include <vector>

// A card group: the cards (at most 10) that travel in one data packet of a card download.
struct TIDDto final
{
    int kind = 2;
    int gate = 1;
    QStringList texts; // nothing fills it
    std::vector<TCardDate> cards;
    QString parameter; // the task parameter ("all")
};
