#pragma once

#include <QString>

// Why a command could not be built (the protocol's English cause) in the window's language.
namespace TCommandError {
QString Local(const QString &cause);
}
