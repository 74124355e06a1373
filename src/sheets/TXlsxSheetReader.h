#pragma once

#include "sheets/TSheetGrid.h"

#include <QByteArrayView>
#include <QString>

// Reads the first worksheet of an .xlsx workbook (an Office Open XML package) into a
// TSheetGrid. Every kind of cell is read: shared strings (rich text runs joined, phonetic
// guides left out), inline strings, formula results (text, number, truth value, error), ISO
// dates, and numbers, which show as dates when their number format does (both date systems).
// A cell the reader cannot resolve (a shared string the workbook lacks, a missing sheet part)
// fails the read instead of reading as empty. Parts are unpacked within TZipArchive's bounds
// and parsed as they unpack.
// Stateless; any thread. Errors: false with a one-line cause in *error.
class TXlsxSheetReader final
{
public:
    static bool Read(QByteArrayView package, TSheetGrid *grid, QString *error);
};
