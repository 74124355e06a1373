#pragma once

#include "infra/TSendCmdAbstract.h"

#include <QDateTime>

// The ID card download (command "D8" for display boards): per channel a start packet, one data
// packet per card group, an end packet, each answered by the board; time-outs, retries (four
// failures give a channel up), per-card results and the closing summary
// " 通道 " + name + " 成功下载ID卡 " + n + " 张,失败下载ID卡 " + m + " 张 " ... + " 下载时间：" + s
// + " 秒".
//
// A lost reply to the end packet is treated like one to a data packet: the end packet is sent
// again, and the fourth failure gives the channel up. A reply whose address is not the
// channel's board, or one that answers a different packet than the one last sent, is logged as
// abnormal and ignored.
// Threading and errors: see TSendCmdAbstract.
class TIDCardSendCmd final : public TSendCmdAbstract
{
    Q_OBJECT

public:
    // cardMode: the process-wide card mode when the command is made; "1" (display board) gives
    // command code "D8", any other mode "07".
    explicit TIDCardSendCmd(const QString &cardMode, QObject *parent = nullptr);
    ~TIDCardSendCmd() override;

    void BeginDownload() override;
    void OnReply(const QString &text) override;
    void Finish() override;
    void OnFailure(const QString &text) override;
    void AttachSource(std::unique_ptr<TCommSendCmdDAOAbstract> source) override;

    // Address of the board being downloaded to; empty when none.
    QString CurrentAddress();
    // Key of the current channel ("0" + address); empty when none.
    QString CurrentKey();
    // Whether a board's answer with this step answers the packet last sent: step 00 the start
    // packet, 01 or 04 a data packet, 02 the end packet. Other answers (late or repeated ones)
    // must not move the conversation on.
    bool ExpectsStep(const QString &step);
    // Takes note of a board's answer (its frame's sequence number and step) before it is
    // handled; false for the answer already taken (the same frame delivered again), which
    // must not be read as the answer to the packet sent since. A sequence of -1 (unknown)
    // is always taken.
    bool TakeReply(int sequence, const QString &step);

    // The data packet body of a group: control byte + command code + length + step + count +
    // 16-byte card records (plate field, start date field, end date field).
    QString BuildGroupFrame(const TIDDto &group, const QString &step) const;
    // Reads a board's answer to a data packet (step, status, entries); false when the board's
    // card store is full. Status "00" keeps every card of the group. Otherwise each entry names
    // a card (its 10-byte plate field) and ends with that card's status: the group keeps only
    // the cards the board named with status 00 (stored); a card the answer does not name, or
    // an answer that cannot be read, counts as not stored.
    static bool ParseGroupReply(const QString &data, TIDDto &group);

private:
    QString ControlByte() const;
    // The transport's reply wait for the command's frames (4600 ms); 0 without a transport.
    int ExchangeWait() const;
    QString StartPacket() const;
    QString EndPacket() const;
    void SendCurrent(const QString &body, const QString &mode);
    void SummariseChannel(bool full);
    void NextChannel();
    void EmitProgress();

    QString m_commandCode;
    std::unique_ptr<TComIDList> m_current;
    std::unique_ptr<TIDDto> m_pending;
    QString m_summary;      // the log file's lines (Chinese)
    QString m_summaryShown; // the same in the interface's language
    std::unique_ptr<TCommSendCmdDAOAbstract> m_source;
    QString m_lastStart;
    int m_lastReplySequence = -1; // the board's last answer taken in this channel
    QString m_lastReplyStep;
    int m_packetNumber = 0;
    QDateTime m_startTime;
    // Progress of the whole task.
    int m_total = 0;
    int m_sent = 0;
    int m_downloaded = 0;
};
