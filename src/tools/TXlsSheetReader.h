#pragma once

#include "tools/TSheetGrid.h"

#include <QString>

// Reads the first worksheet of an .xls workbook (BIFF5/BIFF8) through libfreexl into a
// TSheetGrid. Date cells come as date texts.
// Stateless; any thread. Errors: false with a one-line cause in *error.
class TXlsSheetReader final
{
public:
    static bool Read(const QString &path, TSheetGrid *grid, QString *error);
};
