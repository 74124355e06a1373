#include "infra/TIDCardSendCmdDAO.h"

#include "infra/TCardRules.h"
#include "infra/TDateText.h"
#include "infra/WriteLog.h"
#include "protocol/TCommFuncUtils.h"

#include <exception>

namespace {

QDateTime DateOrToday(const QString &text)
{
    QDateTime value;
    if (TDateText::ToDateTime(text, &value))
        return value;
    return QDateTime(QDate::currentDate(), QTime(0, 0));
}

// Part n of a line split at "--": 0 before the first, 1 between the first and the second,
// 2 after the second.
QString LinePart(const QString &line, int n)
{
    const QString sep = QStringLiteral("--");
    const qsizetype first = line.indexOf(sep);
    if (n == 0)
        return first < 0 ? line : line.left(first);
    if (first < 0)
        return {};
    const qsizetype second = line.indexOf(sep, first + 2);
    if (n == 1)
        return second < 0 ? line.mid(first + 2) : line.mid(first + 2, second - first - 2);
    return second < 0 ? QString() : line.mid(second + 2);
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
    return cardKind == 1 ? 1 : 10;
}

TChannelList TIDCardSendCmdDAO::GetBusinessItems(const QStringList &plateLines)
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

        for (const QString &line : plateLines) {
            // Blanks inside a plate ("京A 12345") would reach the board as byte 20, which its
            // plate field reads as a province index; they are dropped as for the cameras.
            QString number = LinePart(line, 0).trimmed();
            number.removeIf([](QChar c) { return c.isSpace(); });
            const QString startText = LinePart(line, 1).trimmed();
            const QString endText = LinePart(line, 2).trimmed();

            // The number is checked in the form it is sent (upper-cased: a lower-case letter
            // that GBK has may have an upper-case form GBK lacks).
            QString hexNumber;
            if (TCardRules::PlateProblem(number).isEmpty()) {
                const QByteArray upper = TCardRules::CardNumber(number).toUtf8();
                hexNumber = QString::fromStdString(TCommFuncUtils::TextToHexPadded(
                    std::string_view(upper.constData(), static_cast<size_t>(upper.size()))));
            }
            if (hexNumber.isEmpty()) {
                WriteLog(QStringLiteral("Abormal CardNo: ") + number);
                continue;
            }
            const QDateTime start = DateOrToday(startText);
            // The date field holds years 2000 to 2099 only; another year would reach the board
            // changed, or break the packet. An end date beyond is capped as the import caps the
            // cameras' end dates; any other date out of range leaves the card out.
            QDateTime end = DateOrToday(endText);
            if (!TCardRules::DateFieldHolds(end.date()))
                end = TCardRules::CappedEnd(end, now);
            if (!TCardRules::DateFieldHolds(start.date()) ||
                !TCardRules::DateFieldHolds(end.date())) {
                WriteLog(QStringLiteral("Abormal CardDate: ") + number + QStringLiteral(" ") +
                         startText + QStringLiteral(" ") + endText);
                continue;
            }

            TCardDate card{hexNumber, start, end};
            const int size = GroupSize(2);
            TIDDto *group = nullptr;
            for (auto &g : ch.groups)
                if (static_cast<int>(g->cards.size()) < size && g->kind == 2 && g->gate == 1) {
                    group = g.get();
                    break;
                }
            if (!group) {
                auto made = std::make_unique<TIDDto>();
                made->kind = 2;
                made->gate = 1;
                made->parameter = m_parameter;
                group = made.get();
                ch.groups.push_back(std::move(made));
            }
            group->cards.push_back(std::move(card));
            ++ch.cardCount;
        }
    } catch (const std::exception &e) {
        WriteLog(QStringLiteral("ID GetBusinessItems exception: ") + QString::fromUtf8(e.what()));
    }
    std::erase_if(channels, [](const std::unique_ptr<TComIDList> &c) { return c->cardCount == 0; });
    return channels;
}

void TIDCardSendCmdDAO::AfterGroup(TIDDto &) {}
