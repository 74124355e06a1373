#pragma once

#include <QString>

// A reader's cause (English, as TSheetReader gives it) in the window's interface language.
namespace TSheetCause {
QString Local(const QString &cause);
}
