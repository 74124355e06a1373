/*
 * Downloads cards to boards one channel after another, as a state machine driven by replies and
 * failures. AttachSource fills the channels, BeginDownload opens the first one, and OnReply
 * settles the answered group and sends the next, then the end packet. NextChannel opens the
 * following channel or calls Finish. m_packetNumber holds the stage: 0 before the first group, 1
 * and up for data, -1 once the end packet is out. The handlers call each other with m_lock held,
 * so it has to be a recursive mutex.
 */
#include "infra/TIDCardSendCmd.h"

#include "infra/TBusinessConsts.h"
#include "infra/TCardTransport.h"
#include "infra/WriteLog.h"
#include "protocol/TCommFuncUtils.h"

#include <chrono>
#include <exception>

namespace {

QString Hex2(int value)
{
    // The width is a minimum: 10 gives "0A", but 256 would give three digits and shift the rest of
    // the frame, so a group may hold at most 255 cards.
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
}

QString Hex4(int value)
{
    return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper();
}

std::string DateField(const QDate &value)
{
    int year = 0, month = 0, day = 0;
    value.getDate(&year, &month, &day); // one calendar conversion for the three parts
    return TCommFuncUtils::DateToHexField(std::chrono::year_month_day{
        std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
        std::chrono::day{static_cast<unsigned>(day)}});
}

const QString kCrLf = QStringLiteral("\r\n");

} // namespace

TIDCardSendCmd::TIDCardSendCmd(const QString &cardMode, QObject *parent)
    : TSendCmdAbstract(parent),
      m_commandCode(cardMode == QStringLiteral("1") ? QStringLiteral("D8") : QStringLiteral("07")),
      m_startTime(QDateTime::currentDateTime().addDays(1))
{}

TIDCardSendCmd::~TIDCardSendCmd()
{
    m_timer.stop();
}

void TIDCardSendCmd::AttachSource(std::unique_ptr<TCommSendCmdDAOAbstract> source)
{
    // Reads m_plateLines once, so the lines must be in place before this call. The source must not
    // be null.
    std::lock_guard lock(m_lock);
    m_source = std::move(source);
    m_channels = m_source->GetBusinessItems(m_plateLines);
    m_total = 0;
    for (const auto &channel : m_channels)
        m_total += channel->cardCount;
    m_sent = 0;
    m_downloaded = 0;
}

QString TIDCardSendCmd::CurrentAddress()
{
    // Returns a copy taken under the lock; empty when no channel is being downloaded.
    std::lock_guard lock(m_lock);
    return m_current ? m_current->address : QString();
}

QString TIDCardSendCmd::CurrentKey()
{
    std::lock_guard lock(m_lock);
    return m_current ? m_current->key : QString();
}

bool TIDCardSendCmd::ExpectsStep(const QString &step)
{
    std::lock_guard lock(m_lock);
    // The stage decides which answer fits, so a late reply to the start packet does not match once
    // data is going out.
    if (m_packetNumber == 0)
        return step == QStringLiteral("00");
    if (m_packetNumber == -1)
        return step == QStringLiteral("02");
    return step == QStringLiteral("01") || step == QStringLiteral("04");
}

bool TIDCardSendCmd::TakeReply(int sequence, const QString &step)
{
    std::lock_guard lock(m_lock);
    // A repeated delivery carries the same sequence and step, and acting on it twice would count a
    // group that was not answered yet. A sequence of -1 means unknown and is never taken as a
    // repeat.
    if (sequence >= 0 && sequence == m_lastReplySequence && step == m_lastReplyStep)
        return false;
    m_lastReplySequence = sequence;
    m_lastReplyStep = step;
    return true;
}

QString TIDCardSendCmd::ControlByte() const
{
    // The flags of the channel's gate, type 0: gate 0 gives "80" (asks for an acknowledgement).
    const int gate = m_current ? m_current->gateNumber : 0;
    return m_transport ? m_transport->FlagsFor(QString::number(gate), 0) : QString();
}

int TIDCardSendCmd::ExchangeWait() const
{
    // Every card frame waits as long; the first payload byte is the step of the packet.
    return m_transport ? m_transport->ExchangeWait(m_commandCode, QStringLiteral("01")) : 0;
}

QString TIDCardSendCmd::StartPacket() const
{
    // Control byte, command, a length of one byte ("0001") and the step "00"; with flags "80" and
    // command D8 this is "80D8000100". The end packet differs only in its step, "02".
    return ControlByte() + m_commandCode + QStringLiteral("0001") + QStringLiteral("00");
}

QString TIDCardSendCmd::EndPacket() const
{
    return ControlByte() + m_commandCode + QStringLiteral("000102");
}

void TIDCardSendCmd::SendCurrent(const QString &body, const QString &mode)
{
    if (m_transport && m_current)
        m_transport->Send(body, m_current->address, mode);
}

void TIDCardSendCmd::EmitProgress()
{
    emit Progress(m_sent, m_downloaded, m_total);
}

void TIDCardSendCmd::BeginDownload()
{
    std::lock_guard lock(m_lock);
    const QDateTime now = QDateTime::currentDateTime();
    // Until a download starts, m_startTime lies a day ahead. The first channel pulls it back to
    // now and later channels leave it alone, so the time in the summary covers the whole download.
    if (m_startTime > now)
        m_startTime = now;
    if (m_channels.empty()) {
        if (m_packetNumber == 0) {
            emit Notice(tr("没有符合条件的ID卡"));
            m_stateCode = kIdle;
        }
        return;
    }
    m_stateCode = kRunning;
    emit BusyChanged(true);
    m_current = std::move(m_channels.front());
    m_channels.erase(m_channels.begin());
    m_packetNumber = 0;
    // Forgets the previous board's last reply, since sequence numbers are each board's own and the
    // next board may use the same one.
    m_lastReplySequence = -1;
    m_lastReplyStep.clear();
    EmitProgress();
    if (m_source && m_source->Parameter().toLower() == QLatin1String(TBusinessConsts::TaskAll)) {
        const QString body = StartPacket();
        SendCurrent(body, QStringLiteral("ID卡信息下载开始包")); // notr: the sender's mode (log file)
        m_timeOut = ExchangeWait();
        StartTimer();
        m_lastStart = body;
    }
}

void TIDCardSendCmd::SummariseChannel(bool full)
{
    const QString &name = m_current->name;
    const QString ok = QString::number(m_current->successCount);
    // Cards that were never sent count as failed too: of 25 cards, 10 stored from the first group
    // and 4 from the second before the store filled up give 14 and 11.
    const QString failed = QString::number(m_current->cardCount - m_current->successCount);
    // The log file keeps the Chinese line; the window shows it in the interface's language.
    m_summary += QStringLiteral(" 通道 ") + name + // notr: log file
                 (full ? QStringLiteral(" ID卡存储已满,") : QString()) + // notr: log file
                 QStringLiteral(" 成功下载ID卡 ") + ok + QStringLiteral(" 张,失败下载ID卡 ") + // notr
                 failed + QStringLiteral(" 张 ") + kCrLf; // notr: log file
    m_summaryShown += (full ? tr(" 通道 %1 ID卡存储已满, 成功下载ID卡 %2 张,失败下载ID卡 %3 张 ")
                            : tr(" 通道 %1 成功下载ID卡 %2 张,失败下载ID卡 %3 张 "))
                          .arg(name, ok, failed) +
                      kCrLf;
}

void TIDCardSendCmd::NextChannel()
{
    // Drops the old channel first, so its summary must have been written already and its
    // unanswered group cannot be sent to the next board.
    m_current.reset();
    m_pending.reset();
    if (!m_channels.empty())
        BeginDownload();
    else
        Finish();
}

void TIDCardSendCmd::OnReply(const QString &text)
{
    std::lock_guard lock(m_lock);
    m_timeOut = ExchangeWait();
    if (m_stateCode == kIdle || !m_current)
        return;
    // A reply naming a board must name this channel's board.
    if (text.contains(QLatin1Char('.')) && text != m_current->address) {
        WriteLog(QStringLiteral("通讯数据异常,不处理该数据包, Data:") + text +
                 QStringLiteral(" -- IndexIP: ") + m_current->key);
        return;
    }
    bool ok = true;
    // Settles the answered group before the next one replaces it. ParseGroupReply has removed the
    // cards that were not stored, so the size left is the number of successes.
    if (m_pending && m_packetNumber > 0) {
        ok = ParseGroupReply(text, *m_pending);
        if (m_source)
            m_source->AfterGroup(*m_pending);
        m_current->successCount += static_cast<int>(m_pending->cards.size());
        m_downloaded += static_cast<int>(m_pending->cards.size());
        m_pending.reset();
        EmitProgress();
    }
    // A full store ends the channel at once: the remaining groups are not sent, and neither is the
    // end packet.
    if (!ok) {
        WriteLog(QStringLiteral(" 通道 ") + m_current->name + QStringLiteral(" ID卡存储已满"));
        SummariseChannel(true);
        NextChannel();
        return;
    }
    if (auto group = m_current->TakeGroup()) {
        // Kept until the reply arrives so that OnFailure can build the same frame again. m_sent
        // grows only here, so repeats do not count twice.
        m_pending = std::move(group);
        ++m_packetNumber;
        const QString body = BuildGroupFrame(*m_pending, QStringLiteral("01"));
        StartTimer();
        m_sent += static_cast<int>(m_pending->cards.size());
        SendCurrent(body, QStringLiteral("第") + QString::number(m_packetNumber) + // notr: mode
                              QStringLiteral("帧ID卡信息"));
        EmitProgress();
        return;
    }
    // The first time the groups run out, the end packet goes out; when its reply comes back here,
    // -1 lets it pass on to the summary.
    if (m_packetNumber != -1) {
        m_packetNumber = -1;
        SendCurrent(EndPacket(), QStringLiteral("ID卡信息下载结束")); // notr: mode
        StartTimer();
        WriteLog(QStringLiteral("IP ") + m_current->address +
                 QStringLiteral(" downloading is over"));
        return;
    }
    SummariseChannel(false);
    NextChannel();
}

void TIDCardSendCmd::OnFailure(const QString &)
{
    std::lock_guard lock(m_lock);
    m_timeOut = ExchangeWait();
    m_timer.stop();
    if (!m_current)
        return;
    // Counts over the whole channel and is not reset by a good reply: three failures are repeated,
    // whichever packets they hit, and the fourth gives up the channel. An unanswered start packet
    // gives it up at once.
    ++m_current->retryCount;
    WriteLog(QStringLiteral("通道 ") + m_current->name + QStringLiteral(" 下载ID卡失败 "));
    if (m_packetNumber == 0 || m_current->retryCount >= 4) {
        SummariseChannel(false);
        NextChannel();
        return;
    }
    if (m_pending) {
        const QString body = BuildGroupFrame(*m_pending, QStringLiteral("01"));
        WriteLog(QStringLiteral("重新下载ID 卡：") + body);
        StartTimer();
        SendCurrent(body, QStringLiteral("第") + QString::number(m_packetNumber) + // notr: mode
                              QStringLiteral("帧ID卡信息"));
    } else if (m_packetNumber == -1) {
        // The end packet's reply was lost: send it again, like a data packet.
        const QString body = EndPacket();
        WriteLog(QStringLiteral("重新下载ID 卡：") + body);
        StartTimer();
        SendCurrent(body, QStringLiteral("ID卡信息下载结束")); // notr: mode
    }
}

void TIDCardSendCmd::Finish()
{
    std::lock_guard lock(m_lock);
    m_timer.stop();
    m_packetNumber = 0;
    emit BusyChanged(false);
    const QDateTime now = QDateTime::currentDateTime();
    const qint64 seconds = m_startTime.secsTo(now);
    // notr: the log file's summary
    const QString summary = m_summary.trimmed() + QStringLiteral(" 下载时间：") +
                            QString::number(seconds) + QStringLiteral(" 秒");
    const QString shown =
        tr("%1 下载时间：%2 秒").arg(m_summaryShown.trimmed(), QString::number(seconds));
    // Puts the start mark a day ahead again, so the next download sets its own start time.
    m_startTime = now.addDays(1);
    WriteLog(QStringLiteral("手动下载提示: ") + summary);
    // Idle is set before SummaryReady goes out, so a directly connected slot already finds the
    // command idle.
    m_stateCode = kIdle;
    emit SummaryReady(shown, m_downloaded, m_total);
}

QString TIDCardSendCmd::BuildGroupFrame(const TIDDto &group, const QString &step) const
{
    // Hex digits only: built as bytes, turned into a QString once.
    std::string records;
    records.reserve(group.cards.size() * 32);
    for (const TCardDate &card : group.cards) {
        const QByteArray number = card.CardNumber().toLatin1();
        records += TCommFuncUtils::EncodePlateField(
            std::string_view(number.constData(), static_cast<size_t>(number.size())));
        records += DateField(card.StartDate());
        records += DateField(card.EndDate());
    }
    // Data is the step, the card count and one record per card: number, start date, end date. The
    // length field counts bytes at two digits each, so 324 digits give 162, written "00A2".
    const QString data = step + Hex2(static_cast<int>(group.cards.size())) +
                         QString::fromLatin1(records.data(), static_cast<qsizetype>(records.size()));
    return ControlByte() + m_commandCode + Hex4(static_cast<int>(data.size() / 2)) + data;
}

bool TIDCardSendCmd::ParseGroupReply(const QString &data, TIDDto &group)
{
    // The two digits after the step are either "00", meaning the whole group was stored, or the
    // number of entries that follow in hex.
    const QString status = data.mid(2, 2);
    if (status == QStringLiteral("00"))
        return true;
    bool ok = false;
    const int n = status.toInt(&ok, 16);
    const QString rest = data.mid(4);
    // Entries must share the rest evenly and have room for their status. With "02" and 44 digits,
    // each entry is 22 digits: a field of 20 and a status of 2.
    if (!ok || n <= 0 || rest.size() % n != 0 || rest.size() / n < 2) {
        // An answer that cannot be read: none of the group's cards counts as downloaded.
        WriteLog(QStringLiteral("ID CardNo Download Fails... : ") + rest +
                 QStringLiteral(" State: ") + status);
        // Returning true lets the download go on with the next group; the emptied group adds
        // nothing to the successes.
        group.cards.clear();
        return true;
    }
    bool result = true;
    const qsizetype width = rest.size() / n;
    QStringList stored; // plate fields the board named with status 00
    for (int i = 0; i < n; ++i) {
        const QString entry = rest.mid(i * width, width);
        const QString entryStatus = entry.right(2);
        const QString field = entry.left(entry.size() - 2).toUpper();
        if (entryStatus == QStringLiteral("00")) {
            stored << field;
            continue;
        }
        // Makes the result false, which OnReply takes as a full store. The loop still runs on, so
        // entries stored in the same packet are counted.
        if (entryStatus == QStringLiteral("02"))
            result = false;
        WriteLog(QStringLiteral("ID CardNo Download Fails... : ") + field +
                 QStringLiteral(" State: ") + entryStatus);
    }
    // Only what the board said it stored counts (a store that fills up in the middle of a
    // packet keeps the cards before that point).
    std::erase_if(group.cards, [&](const TCardDate &card) {
        // Encoded just as in BuildGroupFrame, so that it can match the field the board sends back.
        // A card the board did not name is removed as well.
        const QByteArray number = card.CardNumber().toLatin1();
        const QString field = QString::fromStdString(TCommFuncUtils::EncodePlateField(
                                  std::string_view(number.constData(),
                                                   static_cast<size_t>(number.size()))))
                                  .toUpper();
        const qsizetype at = stored.indexOf(field);
        if (at < 0)
            return true;
        stored.removeAt(at); // one entry stands for one card
        return false;
    });
    return result;
}
