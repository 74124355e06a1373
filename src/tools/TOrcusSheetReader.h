#pragma once

#include "tools/TSheetGrid.h"

#include <QString>

// Reads the first worksheet of an .xlsx or .ods workbook through liborcus, straight into a
// TSheetGrid: only columns A to C are kept, the other columns only tell which rows are used.
// Date cells (an .ods date value, or a number whose format shows a date) become date texts.
// Stateless; any thread. Errors: false with a one-line cause in *error; nothing is thrown.
class TOrcusSheetReader final
{
public:
    enum class Kind { Xlsx, Ods };
    static bool Read(const QString &path, Kind kind, TSheetGrid *grid, QString *error);
};
