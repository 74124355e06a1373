#include "infra/TIDCardSendCmdDAO.h"

#include "infra/TBusinessConsts.h"
#include "infra/TCardRules.h"
#include "infra/WriteLog.h"
#include "protocol/TCommFuncUtils.h"

#include <exception>

namespace {

QDateTime OrToday(const QDateTime &value)
{
    return value.isValid() ? value : QDateTime(QDate::currentDate(), QTime(0, 0));
}

} // namespace

TIDCardSendCmdDAO::TIDCardSendCmdDAO(const QString &parameter, const QString &address)
    : m_address(address), m_parameter(parameter)
{}

QStringList TIDCardSendCmdDAO::AddressList() const
{
    return {QStringLiteral("1--") + m_address};
}

int TIDCardSendCmdDAO::GroupSize(int cardKind)
{
    return cardKind == 1 ? TBusinessConsts::GroupSizeKind1 : TBusinessConsts::GroupSize;
}

TChannelList TIDCardSendCmdDAO::GetBusinessItems(const TPlateLines &plateLines)
{
    TChannelList channels;
    if (plateLines.isEmpty())
        return channels;
    const QDateTime now = QDateTime::currentDateTime();
    try {
        auto channel = std::make_unique<TComIDList>();
        channel->address = m_address;
        channel->kind = 1;
        channel->name = m_address;
        channel->key = QStringLiteral("0") + m_address;
        channel->gateNumber = 0;
        channels.push_back(std::move(channel));
        TComIDList &ch = *channels.back();

        // The cards wait in one list and are sent in groups of kind 2, gate 1.
        ch.groupSize = GroupSize(2);
        ch.groupKind = 2;
        ch.groupGate = 1;
        ch.groupParameter = m_parameter;
        ch.cards.reserve(static_cast<size_t>(plateLines.size()));
        for (const TPlateLine &line : plateLines) {
            // Blanks inside a plate ("京A 12345") would reach the board as byte 20, which its
            // plate field reads as a province index; they are dropped as for the cameras.
            QString number = line.plate;
            number.removeIf([](QChar c) { return c.isSpace(); });

            // The number is checked in the form it is sent (upper-cased: a lower-case letter
            // that GBK has may have an upper-case form GBK lacks); its GBK bytes, made once
            // for the check, become the card's number.
            const std::optional<std::string> bytes = TCardRules::CardBytes(number);
            if (!bytes || bytes->empty() || bytes->size() > 10) {
                WriteLog(QStringLiteral("Abormal CardNo: ") + number);
                continue;
            }
            // The date field holds years 2000 to 2099 only; another year would reach the board
            // changed, or break the packet. An end date beyond is capped as the import caps the
            // cameras' end dates; any other date out of range leaves the card out.
            const QDateTime start = OrToday(line.start);
            QDateTime end = OrToday(line.end);
            if (!TCardRules::DateFieldHolds(end.date()))
                end = TCardRules::CappedEnd(end, now);
            // (nothing when a date is one the card's date field cannot hold)
            const std::optional<TCardDate> card = TCardDate::Make(*bytes, start.date(), end.date());
            if (!card) {
                WriteLog(QStringLiteral("Abormal CardDate: ") + number + QStringLiteral(" ") +
                         line.startText + QStringLiteral(" ") + line.endText);
                continue;
            }
            ch.cards.push_back(*card);
            ++ch.cardCount;
        }
        // Room reserved for cards that were left out is given back.
        if (ch.cards.capacity() - ch.cards.size() > ch.cards.size() / 8)
            ch.cards.shrink_to_fit();
    } catch (const std::exception &e) {
        WriteLog(QStringLiteral("ID GetBusinessItems exception: ") + QString::fromUtf8(e.what()));
    }
    std::erase_if(channels, [](const std::unique_ptr<TComIDList> &c) { return c->cardCount == 0; });
    return channels;
}

void TIDCardSendCmdDAO::AfterGroup(TIDDto &) {}
