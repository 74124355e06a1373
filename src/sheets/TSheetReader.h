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
    // The same file row by row: every row from the first used one down to the last (blank
    // rows of a workbook too, a text file's blank rows as gaps in the numbers) goes to take,
    // until take says stop. A text file is read that way (TCsvSheetReader::ReadRows), without
    // a grid; a workbook is read whole first. *encodingName: as TSheetGrid::encoding.
    static bool ReadRows(const QString &path, const TSheetRowSink &take, QString *encodingName,
                         QString *error, TCsvEncoding encoding = TCsvEncoding::Auto);

private:
    // A text file goes to *take when given, otherwise every file into *grid.
    static bool ReadFile(const QString &path, TSheetGrid *grid, const TSheetRowSink *take,
                         QString *encodingName, QString *error, TCsvEncoding encoding);
};
