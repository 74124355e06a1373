#pragma once

#include "sheets/TSheetGrid.h"

#include <QByteArrayView>
#include <QString>

// Reads the first worksheet of an .xls workbook (BIFF8, Excel 97 and later) from the bytes of
// its compound file: the "Workbook" stream (through the allocation table, or the small-stream
// table for a workbook under 4096 bytes), its globals (date system, number formats, cell
// formats, shared strings, sheets) and the first worksheet's cells: numbers, RK and MULRK
// numbers, shared and inline strings, truth values and errors, and formulas by their cached
// results (number, text, truth value, error). A number whose cell format shows a date is a date
// text (TSheetCellText::Serial: rounded to the second like the .xlsx reader, the calendar's
// own leap years). Shared strings are kept only where columns A to C show them; a string is
// read across CONTINUE records however long it is, and cut to TSheetCellText::MaxChars.
//
// Every count, length and chain of the file is checked against the bytes there are: a damaged
// file gives an error, never a read beyond the bytes or a loop.
// Stateless; any thread. Read: Done with the grid; NotBiff8 when the file holds no BIFF8
// workbook (a BIFF5 one, "Book"), for another reader to try; Damaged with a one-line cause.
class TXlsBiffReader final
{
public:
    enum class TResult { Done, NotBiff8, Damaged };
    static TResult Read(QByteArrayView file, TSheetGrid *grid, QString *error);
};
