#pragma once

#include "sheets/TSheetGrid.h"

#include <QByteArrayView>
#include <QString>

// Reads the first sheet of an .ods workbook (an OpenDocument spreadsheet package) into a
// TSheetGrid. A cell shows its value as the file stores it: numbers in plain notation, dates
// as date texts, truth values as TRUE/FALSE, text (and the text result of a formula) as its
// paragraphs joined by line ends; notes on cells are left out. Repeated cells and rows cost the
// same as one: only columns A to C are kept, and the sheet ends at a workbook program's largest
// size, however large a repeat count the file gives. The package is unpacked within
// TZipArchive's bounds and parsed as it unpacks.
// Stateless; any thread. Errors: false with a one-line cause in *error.
class TOdsSheetReader final
{
public:
    static bool Read(QByteArrayView package, TSheetGrid *grid, QString *error);
};
