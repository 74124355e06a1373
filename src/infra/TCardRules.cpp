#include "infra/TCardRules.h"

#include "protocol/TGbk.h"

QString TCardRules::CardNumber(const QString &plate)
{
    QString number = plate;
    number.removeIf([](QChar c) { return c.isSpace(); });
    return number.toUpper();
}

QString TCardRules::PlateProblem(const QString &plate)
{
    const QByteArray utf8 = CardNumber(plate).toUtf8();
    const auto gbk =
        TGbk::Utf8ToGbk(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
    QString why;
    if (!gbk)
        why = QStringLiteral("not GBK once upper-cased");
    else if (gbk->empty())
        why = QStringLiteral("empty");
    else if (gbk->size() > 10)
        why = QStringLiteral("more than 10 bytes");
    else if (gbk->starts_with("00"))
        why = QStringLiteral("begins with 00");
    if (why.isEmpty())
        return {};
    return QStringLiteral("plate \"") + plate + QStringLiteral("\" cannot be stored on a board (") +
           why + QStringLiteral(")");
}

bool TCardRules::DateFieldHolds(const QDate &date)
{
    const int year = date.year();
    return (year >= 2000 && year <= 2099) || date == QDate(1899, 12, 30);
}

QDateTime TCardRules::CappedEnd(const QDateTime &end, const QDateTime &now)
{
    return end.date().year() - now.date().year() > 20 ? now.addYears(15) : end;
}
