#pragma once

#include "infra/TSendComplexCmd.h"

// The card download worker of the ID card kind: reads the boards' answers (command "D8" or
// "07"; step and status in the first two payload bytes) and drives the running command:
// step 00 (prepare), 01/04 (cards), 02 (complete), 03 (delete). Each answer is reported as
// "Controller :" + address + a status text (" ID卡准备接收Ok ", " ID卡下载Ok", ...).
// A reply from an address other than the board being downloaded to, or one whose step does not
// answer the packet last sent (a late or repeated answer, a delete answer), is logged as abnormal
// and ignored, and does not stop the reply timer.
// Threading and errors: see TSendComplexCmd.
class TSendIDCard final : public TSendComplexCmd
{
    Q_OBJECT

public:
    // Starts the worker thread (40 ms cycle).
    TSendIDCard(const QString &keyword, const QString &parameter, TStatusCallback status = {},
                QObject *parent = nullptr);
    ~TSendIDCard() override;

protected:
    void HandleReply(const TCardReply &reply) override;
};
