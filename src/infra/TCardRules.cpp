/*
 * Brings a plate into the one form that is compared and sent, then tests whether a card record can
 * hold it. CardBytes does the work for both plate checks, so the reason shown to a user and the
 * decision to refuse cannot drift apart.
 */
#include "infra/TCardRules.h"

#include "protocol/TGbk.h"

QString TCardRules::CardNumber(const QString &plate)
{
    // Full-width letters and digits (an input method's "京Ａ12345") are the same card as ASCII.
    QString number = plate.normalized(QString::NormalizationForm_KC);
    number.removeIf([](QChar c) { return c.isSpace(); });
    return number.toUpper();
}

QString TCardRules::PlateProblem(const QString &plate)
{
    // Stays empty on success because CardBytes writes the text only when it refuses the plate.
    QString problem;
    CardBytes(plate, &problem);
    return problem;
}

std::optional<std::string> TCardRules::CardBytes(const QString &plate, QString *problem)
{
    const QByteArray utf8 = CardNumber(plate).toUtf8();
    auto gbk =
        TGbk::Utf8ToGbk(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
    const char *why = nullptr;
    // The limit counts bytes, not characters: "京A12345" takes 2 + 7 - 1 = 8 of the 10.
    if (!gbk)
        why = "not GBK once upper-cased";
    else if (gbk->empty())
        why = "empty";
    else if (gbk->size() > 10)
        why = "more than 10 bytes";
    else if (gbk->starts_with("00"))
        why = "begins with 00";
    if (!why)
        return gbk;
    if (problem)
        *problem = QStringLiteral("plate \"") + plate +
                   QStringLiteral("\" cannot be stored on a board (") + QLatin1String(why) +
                   QStringLiteral(")");
    return std::nullopt;
}

bool TCardRules::DateFieldHolds(const QDate &date)
{
    const int year = date.year();
    return (year >= 2000 && year <= 2099) || date == QDate(1899, 12, 30);
}

QDateTime TCardRules::CappedEnd(const QDateTime &end, const QDateTime &now)
{
    // Only the calendar years count: with now in June 2024, an end in December 2044 stays, while
    // one in January 2045 becomes June 2039.
    return end.date().year() - now.date().year() > 20 ? now.addYears(15) : end;
}
