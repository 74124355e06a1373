#pragma once

#include "sheets/TSheetGrid.h"

#include <QString>

// Reads the first worksheet of an .xls workbook (BIFF5/BIFF8) through libfreexl into a
// TSheetGrid. Date cells come as date texts.
//
// libfreexl reads past its own buffers on some damaged workbooks (see docs/upstream-freexl.md):
// Read first checks the compound file's directory names that the library takes unchecked
// ("the workbook's directory is damaged"), and it never runs the library in the calling process: the helper program kq_xlsread (beside the
// running program, or where KQ_XLSREAD points) reads the file and hands the sheet back through
// a pipe. Whatever the library does on a hostile file stays in that process; a helper that dies,
// hangs (60 s) or answers nonsense makes the read fail with a clear cause.
// Stateless; any thread. Errors: false with a one-line cause in *error.
class TXlsSheetReader final
{
public:
    // The most the helper may answer: the largest sheet's columns A to C (1,048,576 rows of
    // three numbers) and its distinct texts; a longer answer ends the read.
    static constexpr qsizetype MaxAnswerBytes = 256LL * 1024 * 1024;

    static bool Read(const QString &path, TSheetGrid *grid, QString *error);

    // The read itself, in this process (what kq_xlsread runs).
    static bool ReadHere(const QString &path, TSheetGrid *grid, QString *error);
    // The sheet (or the cause) as kq_xlsread writes it, and back: each distinct text once,
    // the cells as numbers of texts. Decode checks every count against the bytes it has.
    static QByteArray Encode(bool ok, const TSheetGrid &grid, const QString &error);
    static bool Decode(const QByteArray &bytes, bool *ok, TSheetGrid *grid, QString *error);
};
