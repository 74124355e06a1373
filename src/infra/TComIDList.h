#pragma once

#include "infra/TIDDto.h"

#include <QString>
#include <algorithm>
#include <memory>
#include <vector>

// A channel of a card download: one controller (display board) and the cards still to send
// to it, with its counts. The cards wait in one list and travel in groups of groupSize (each a
// data packet), made as they are sent. Owned by the command that downloads it.
struct TComIDList final
{
    int cardCount = 0;
    QString address;
    int kind = 1;
    QString name; // the address
    QString key;  // "0" + address
    int gateNumber = 0;
    int retryCount = 0;
    int successCount = 0;

    // The cards in download order, the first nextCard of them sent already.
    std::vector<TCardDate> cards;
    size_t nextCard = 0;
    // What every group carries besides its cards.
    int groupSize = 10;
    int groupKind = 2;
    int groupGate = 1;
    QString groupParameter;

    // Groups not sent yet.
    size_t GroupCount() const
    {
        const size_t left = cards.size() - nextCard;
        const auto size = static_cast<size_t>(groupSize > 0 ? groupSize : 1);
        return (left + size - 1) / size;
    }
    // The index-th group not sent yet (0: the next one); index < GroupCount().
    TIDDto Group(size_t index) const
    {
        const auto size = static_cast<size_t>(groupSize > 0 ? groupSize : 1);
        const size_t begin = nextCard + index * size;
        const size_t end = std::min(cards.size(), begin + size);
        TIDDto group;
        group.kind = groupKind;
        group.gate = groupGate;
        group.parameter = groupParameter;
        group.cards.assign(cards.begin() + static_cast<std::ptrdiff_t>(begin),
                           cards.begin() + static_cast<std::ptrdiff_t>(end));
        return group;
    }
    // The next group, taken off the list; nothing when every card was sent.
    std::unique_ptr<TIDDto> TakeGroup()
    {
        if (GroupCount() == 0)
            return nullptr;
        auto group = std::make_unique<TIDDto>(Group(0));
        nextCard += group->cards.size();
        if (nextCard == cards.size()) { // every card sent: the list is not needed any more
            cards.clear();
            cards.shrink_to_fit();
            nextCard = 0;
        }
        return group;
    }
};
