#pragma once

#include "camera/TBlackWhiteDto.h"
#include "infra/TPlateLine.h"
#include "sheets/TSheetGrid.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// One row of the white list as the list view shows it.
struct TWhiteListRow final
{
    int row = 0;         // sheet row number (1-based)
    QString plate;       // column A, trimmed
    QString start;       // column B, trimmed
    QString end;         // column C, trimmed
    bool usable = false; // both dates convert: the row is downloaded
};

// A row that is listed but neither downloaded to a board nor to a camera.
struct TWhiteListProblem final
{
    int row = 0;    // sheet row number (1-based)
    QString reason; // why, e.g. "end date \"2021-13-01\" is not a date"
};

// What one import of a white list file gives.
struct TWhiteListImportResult final
{
    QList<TWhiteListRow> rows;         // every row of the list view, in sheet order
    TPlateLines downloadLines;         // plate, start, end as listed and read, for a board
    QList<TBlackWhiteDto> entries;     // plate without blanks and dates, for a camera
    QList<TWhiteListProblem> problems; // one per listed row that is not downloaded

    // The line under the list: " 共 " + number of rows + " 个".
    QString CountText() const;
};

// The white list import: reads the first worksheet of a file (.xlsx, .xls, .ods, .csv), takes
// the first used row as a header, then walks the rows below it: columns A, B, C are plate,
// start date and end date, each trimmed; the first row with an empty plate ends the walk. Rows
// whose two dates convert (TDateText) become download lines and white list entries; the end
// date of an entry more than 20 calendar years after the current year becomes now + 15 years.
// One object per window or command; not thread-safe (use it on one thread; any thread).
// Errors: Import returns false and Error() names the file and the cause (running out of memory
// too: "not enough memory to read this file"); the result of the previous successful import
// stays as it was.
class TWhiteListImport final
{
public:
    bool Import(const QString &path);

    const TWhiteListImportResult &Result() const { return m_result; }
    QString Error() const { return m_error; }

    // The rules above on a sheet that was read already; "now" decides the far end dates.
    static TWhiteListImportResult Build(const TSheetGrid &grid, const QDateTime &now);

private:
    TWhiteListImportResult m_result;
    QString m_error;
};
