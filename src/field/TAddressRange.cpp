/*
 * Turns typed address text into lists of IPv4 addresses held as 32-bit numbers, and turns such
 * numbers back into dotted text. ParseList splits its input into items and hands each to Parse,
 * which picks the block, range or single-address form and reads the parts with ParseAddress.
 * Blocks and ranges become a first and a last number and share one size check and one loop, while
 * a single address returns early. Nothing is kept between calls, and a failure at any level gives
 * up the whole result.
 */
#include "field/TAddressRange.h"

#include <QRegularExpression>
#include <QSet>

namespace {

bool DeviceAddress(std::uint32_t a)
{
    return a != 0 && a != 0xFFFFFFFFu && (a >> 28) != 0xE;
}

} // namespace

std::optional<std::uint32_t> TAddressRange::ParseAddress(const QString &text)
{
    // Empty parts are kept by this split, so "10..2.7" still has four parts and is refused below
    // for the empty one.
    const QStringList parts = text.trimmed().split(QLatin1Char('.'));
    if (parts.size() != 4)
        return std::nullopt;
    std::uint32_t value = 0;
    for (const QString &part : parts) {
        // The length limit keeps the number at 999 or less, so toInt cannot overflow. Leading
        // zeros are read as decimal: "010" is 10.
        if (part.isEmpty() || part.size() > 3)
            return std::nullopt;
        // toInt alone would accept a sign, such as "+7", so every character must be a plain digit
        // first.
        for (const QChar c : part)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
        const int n = part.toInt();
        if (n > 255)
            return std::nullopt;
        value = (value << 8) | static_cast<std::uint32_t>(n);
    }
    return value;
}

QString TAddressRange::Text(std::uint32_t a)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(a >> 24)
        .arg((a >> 16) & 0xFF)
        .arg((a >> 8) & 0xFF)
        .arg(a & 0xFF);
}

QStringList TAddressRange::Texts(const std::vector<std::uint32_t> &addresses)
{
    QStringList out;
    out.reserve(static_cast<qsizetype>(addresses.size()));
    for (const std::uint32_t a : addresses)
        out << Text(a);
    return out;
}

std::optional<std::vector<std::uint32_t>> TAddressRange::Parse(const QString &input,
                                                               QString *error)
{
    const QString text = input.trimmed();
    // Every refusal leaves through here, so the message quotes the trimmed input in one form. A
    // null error pointer is allowed and drops the message.
    auto fail = [&](const QString &why) -> std::optional<std::vector<std::uint32_t>> {
        if (error)
            *error = QStringLiteral("\"") + text + QStringLiteral("\": ") + why;
        return std::nullopt;
    };
    if (text.isEmpty())
        return fail(QStringLiteral("no address"));
    std::uint32_t first = 0, last = 0;
    bool cidr = false;
    // The slash is looked for before the dash, so text holding both is judged as a block.
    if (const qsizetype slash = text.indexOf(QLatin1Char('/')); slash >= 0) {
        const auto base = ParseAddress(text.left(slash));
        bool ok = false;
        const QString prefixText = text.mid(slash + 1);
        const int prefix = prefixText.toInt(&ok);
        if (!base || !ok || prefixText.size() > 2)
            return fail(QStringLiteral("not an address/prefix block"));
        if (prefix < SmallestPrefix || prefix > 32)
            return fail(QStringLiteral("the block must be /22 to /32"));
        const std::uint32_t mask = prefix == 0 ? 0 : ~std::uint32_t(0) << (32 - prefix);
        first = *base & mask;
        last = first | ~mask;
        // From here on, cidr means that both ends are left out. Blocks of /31 and /32 have only
        // two addresses or one, so they are kept whole.
        cidr = prefix <= 30;
    } else if (const qsizetype dash = text.indexOf(QLatin1Char('-')); dash >= 0) {
        const auto from = ParseAddress(text.left(dash));
        const QString tail = text.mid(dash + 1).trimmed();
        if (!from)
            return fail(QStringLiteral("not an address range"));
        first = *from;
        // A dot in the tail marks a full address; without one the tail is only the last part.
        if (tail.contains(QLatin1Char('.'))) {
            const auto to = ParseAddress(tail);
            if (!to)
                return fail(QStringLiteral("not an address range"));
            last = *to;
        } else {
            bool ok = false;
            const int end = tail.toInt(&ok);
            if (!ok || tail.size() > 3 || end < 0 || end > 255)
                return fail(QStringLiteral("the range's end must be 0 to 255"));
            last = (first & 0xFFFFFF00u) | static_cast<std::uint32_t>(end);
        }
        if (last < first)
            return fail(QStringLiteral("the range ends before it begins"));
    } else {
        const auto one = ParseAddress(text);
        if (!one)
            return fail(QStringLiteral("not an IPv4 address"));
        // A single unusable address is an error, whereas inside a range or block the loop below
        // skips it silently.
        if (!DeviceAddress(*one))
            return fail(QStringLiteral("not the address of one device"));
        return std::vector<std::uint32_t>{*one};
    }
    if (std::uint64_t(last) - first + 1 > MaxAddresses + (cidr ? 2 : 0))
        return fail(QStringLiteral("more than %1 addresses").arg(MaxAddresses));
    std::vector<std::uint32_t> out;
    for (std::uint64_t a = first; a <= last; ++a) {
        if (cidr && (a == first || a == last))
            continue;
        if (DeviceAddress(static_cast<std::uint32_t>(a)))
            out.push_back(static_cast<std::uint32_t>(a));
    }
    if (out.empty())
        return fail(QStringLiteral("no device address in it"));
    return out;
}

std::optional<std::vector<std::uint32_t>> TAddressRange::ParseList(const QString &text,
                                                                   QString *error,
                                                                   std::size_t limit)
{
    static const QRegularExpression separators(QStringLiteral("[,;\\s]+"));
    std::vector<std::uint32_t> out;
    QSet<std::uint32_t> seen;
    const QStringList items = text.split(separators, Qt::SkipEmptyParts);
    if (items.isEmpty()) {
        if (error)
            *error = QStringLiteral("no address");
        return std::nullopt;
    }
    for (const QString &item : items) {
        // One bad item refuses the whole list, and the error is the one Parse wrote for that item.
        const auto addresses = Parse(item, error);
        if (!addresses)
            return std::nullopt;
        for (const std::uint32_t a : *addresses) {
            if (seen.contains(a))
                continue;
            // Only a new address is measured against the limit, so repeats are free and exactly
            // `limit` different addresses are accepted.
            if (out.size() >= limit) {
                if (error)
                    *error = QStringLiteral("more than %1 addresses in all").arg(limit);
                return std::nullopt;
            }
            seen.insert(a);
            out.push_back(a);
        }
    }
    return out;
}
