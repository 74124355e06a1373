#pragma once

#include <QString>

// What the card download reads of a frame a board sent (the transport's frame record reduced
// to these fields): the board's address, the command code and the payload as frame text. A
// reply's payload starts with the step it answers and a status byte ("00" is success). The
// sequence number is the board's own frame number: the same reply delivered twice carries the
// same one; -1 when it is not known.
struct TCardReply final
{
    QString peerAddress;
    QString command; // "D8" or "07"
    QString payload;
    int sequence = -1;
};
