#pragma once

#include "sheets/TCsvSheetReader.h"
#include "sheets/TSheetGrid.h"

#include <QString>

// Reads the first worksheet of a white list file into a TSheetGrid. The kind of file is told by
// its first bytes (an OLE2 compound file is an .xls workbook, a zip archive an .xlsx or .ods
// workbook) and otherwise by its extension (.csv, .txt). Workbooks go through TXlsxSheetReader,
// TOdsSheetReader and TXlsSheetReader (libfreexl); text files through TCsvSheetReader.
// Stateless; any thread. Errors: false with a one-line cause in *error (the file name is not
// part of it); nothing is thrown.
class TSheetReader final
{
public:
    // `encoding` applies to text files only (see TCsvSheetReader).
    static bool Read(const QString &path, TSheetGrid *grid, QString *error,
                     TCsvEncoding encoding = TCsvEncoding::Auto);
};
