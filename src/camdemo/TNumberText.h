#pragma once

#include <QString>
#include <optional>

// Decimal number boxes of the camdemo dialogs: what converts and the message shown when a
// text does not ("'abc' 不是有效的整数").
class TNumberText final
{
public:
    // A decimal int32, blanks around it allowed; nothing for any other text.
    static std::optional<int> ToInt(const QString &text);
    static QString NotANumberMessage(const QString &text);
};
