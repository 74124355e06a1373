/*
 * Validates a camera's new address, mask and gateway and returns the message for the first rule
 * broken. Texts become 32-bit numbers with the first octet on top, so that the subnet rules are
 * plain bit operations. All three must parse before any of them are compared.
 */
#include "camdemo/TNetParamCheck.h"

#include <QCoreApplication>

#include <QStringList>
#include <optional>

namespace {

std::optional<quint32> ParseIPv4(const QString &text)
{
    const QStringList parts = text.trimmed().split(QLatin1Char('.'));
    if (parts.size() != 4)
        return std::nullopt;
    quint32 value = 0;
    for (const QString &part : parts) {
        // At most three digits also keeps toInt below from overflowing.
        if (part.isEmpty() || part.size() > 3)
            return std::nullopt;
        for (const QChar c : part)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
        const int octet = part.toInt();
        if (octet > 255)
            return std::nullopt;
        value = value << 8 | quint32(octet);
    }
    return value;
}

bool OrdinaryHost(quint32 address, quint32 mask)
{
    const quint32 first = address >> 24;
    // The upper bound takes in everything from 224 up, not just multicast.
    if (first == 0 || first == 127 || first >= 224)
        return false;
    const quint32 host = address & ~mask;
    return host != 0 && host != ~mask;
}

} // namespace

QString TNetParamCheck::Check(const QString &ip, const QString &mask, const QString &gateway)
{
    const auto address = ParseIPv4(ip);
    if (!address)
        return QCoreApplication::translate("TNetParamCheck", "IP地址格式不正确，请重新输入!");
    const auto netmask = ParseIPv4(mask);
    // Contiguous ones from the top: the complement plus one is a power of two. /31 and /32
    // leave no ordinary host.
    if (!netmask || *netmask == 0 || ((~*netmask + 1) & ~*netmask) != 0 || (~*netmask) < 3)
        return QCoreApplication::translate("TNetParamCheck", "子网掩码格式不正确，请重新输入!");
    const auto gate = ParseIPv4(gateway);
    if (!gate)
        return QCoreApplication::translate("TNetParamCheck", "默认网关格式不正确，请重新输入!");
    if (!OrdinaryHost(*address, *netmask))
        return QCoreApplication::translate("TNetParamCheck", "IP地址格式不正确，请重新输入!");
    if (!OrdinaryHost(*gate, *netmask))
        return QCoreApplication::translate("TNetParamCheck", "默认网关格式不正确，请重新输入!");
    if ((*address & *netmask) != (*gate & *netmask))
        return QCoreApplication::translate("TNetParamCheck", "设备IP跟网关不在同一网段，请重新输入!");
    if (*address == *gate)
        return QCoreApplication::translate("TNetParamCheck", "设备IP不能与网关相同，请重新输入!");
    return {};
}

QString TNetParamCheck::ConfirmQuestion(const QString &oldIp, const QString &ip)
{
    return QCoreApplication::translate("TNetParamCheck", "确定把设备 %1 的IP改为 %2 吗?").arg(oldIp, ip);
}
