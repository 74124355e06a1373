#include "infra/TIDCardSendCmdDAO.h"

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

            QString hexNumber;
            try {
                const QByteArray utf8 = number.toUtf8();
                if (TCommFuncUtils::IsValidPlateField(
                        std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())))) {
                    const QByteArray upper = number.toUpper().trimmed().toUtf8();
                    hexNumber = QString::fromStdString(TCommFuncUtils::TextToHexPadded(
                        std::string_view(upper.constData(), static_cast<size_t>(upper.size()))));
                }
            } catch (const std::exception &) {
                hexNumber.clear(); // not writable in GBK: no card number for the board
            }
            if (hexNumber.isEmpty()) {
                WriteLog(QStringLiteral("Abormal CardNo: ") + number);
                continue;
            }

            TCardDate card{hexNumber, DateOrToday(startText), DateOrToday(endText)};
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
