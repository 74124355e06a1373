#pragma once

#include <QString>

// What the card download reads of a frame a board sent (the transport's frame record reduced
// to these fields): the board's address, the command code and the payload as frame text. A
// reply's payload starts with the step it answers and a status byte ("00" is success).
struct TCardReply final
{
    QString peerAddress;
    QString command; // "D8" or "07"
    QString payload;
};
