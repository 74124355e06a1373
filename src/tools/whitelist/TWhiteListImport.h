#pragma once

#include "infra/TIndexIterator.h"
#include "camera/TBlackWhiteDto.h"
#include "infra/TPlateLine.h"
#include "sheets/TCsvSheetReader.h"
#include "sheets/TSheetGrid.h"

#include <QBitArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <iterator>

// One row of the white list as the list view shows it.
struct TWhiteListRow final
{
    int row = 0;         // sheet row number (1-based)
    QString plate;       // column A, trimmed
    QString start;       // column B, trimmed
    QString end;         // column C, trimmed
    bool usable = false; // both dates convert: the row is downloaded
};

// The rows of the list view in sheet order, kept compactly (each a line of plate and date texts
// in one TPlateLines, the usable flags as bits, the row numbers counted from the first);
// handed out by value. A value with implicitly shared storage: copies are cheap.
class TWhiteListRows final
{
public:
    using const_iterator = TIndexIterator<TWhiteListRows, TWhiteListRow>;

    qsizetype size() const { return m_lines.size(); }
    bool isEmpty() const { return m_lines.isEmpty(); }
    // index < size().
    TWhiteListRow at(qsizetype index) const;
    TWhiteListRow operator[](qsizetype index) const { return at(index); }
    // An empty row when index is out of range.
    TWhiteListRow value(qsizetype index) const;
    // size() > 0.
    TWhiteListRow first() const { return at(0); }
    TWhiteListRow last() const { return at(size() - 1); }
    bool Usable(qsizetype index) const { return m_usable.testBit(index); }
    void SetUsable(qsizetype index, bool usable) { m_usable.setBit(index, usable); }
    int RowNumber(qsizetype index) const { return m_firstRow + static_cast<int>(index); }
    // Plate, start and end texts as listed, and the dates they convert to.
    const TPlateLines &Lines() const { return m_lines; }

    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size()); }

private:
    friend class TWhiteListImport;
    friend class TWhiteListBuilder;

    TPlateLines m_lines;
    QBitArray m_usable;
    int m_firstRow = 0; // sheet row number of the first row
};

// A row that is listed but neither downloaded to a board nor to a camera.
struct TWhiteListProblem final
{
    int row = 0;    // sheet row number (1-based)
    QString reason; // why, for logs and ledctl, e.g. "end date \"2021-13-01\" is not a date"
    QString text;   // why, as the window shows it, e.g. "结束日期 \"2021-13-01\" 不是日期"
};

// A plate that gives the same card as an earlier row's (after NFKC, blanks removed,
// upper-cased): only the earlier row is downloaded.
struct TWhiteListDuplicate final
{
    int firstRow = 0; // sheet row of the plate's first appearance
    int row = 0;      // sheet row of the repeat
    QString card;     // the card number both give
};

// What one import of a white list file gives.
struct TWhiteListImportResult final
{
    TWhiteListRows rows;               // every row of the list view, in sheet order
    TPlateLines downloadLines;         // plate, start, end as listed and read, for a board
    QList<TWhiteListProblem> problems; // one per listed row that is not downloaded
    QList<TWhiteListDuplicate> duplicates; // each also among the problems
    QString encoding;                  // of a text file ("UTF-8", "GBK"); empty for workbooks

    // The line under the list: " 共 " + number of rows + " 个".
    QString CountText() const;
    // CountText, then "  编码: UTF-8" for a text file and the number of duplicates, if any.
    QString SummaryText() const;

    // For a camera: the plate without blanks (after NFKC) and the dates of each row a board
    // download takes or would take but for the board's plate limits (LimitToBoard), in row
    // order; an end date more than 20 calendar years after the import's year becomes the
    // import's moment + 15 years. Made on each call.
    QList<TBlackWhiteDto> Entries() const;
    qsizetype EntryCount() const { return m_entryLines.size(); }

private:
    friend class TWhiteListBuilder;
    TPlateLines m_entryLines; // the download lines before LimitToBoard (shared texts)
    QDateTime m_now;          // when the import ran
};

// The white list import: reads the first worksheet of a file (.xlsx, .xls, .ods, .csv), takes
// the first used row as a header, then walks the rows below it: columns A, B, C are plate,
// start date and end date, each trimmed; the first row with an empty plate ends the walk. Rows
// whose two dates convert (TDateText) become download lines and white list entries, except a
// plate whose card (TCardRules::CardNumber: NFKC, so full-width letters and digits are ASCII)
// an earlier row already gives: that row is a duplicate, reported with both row numbers; the end
// date of an entry more than 20 calendar years after the current year becomes now + 15 years.
// A text file is read row by row into the result (no sheet of cells is made on the way); the
// result keeps each plate once and each distinct date text once.
// One object per window or command; not thread-safe (use it on one thread; any thread).
// Errors: Import returns false and Error() names the file and the cause (running out of memory
// too: "not enough memory to read this file"); the result of the previous successful import
// stays as it was.
class TWhiteListImport final
{
public:
    bool Import(const QString &path, TCsvEncoding encoding = TCsvEncoding::Auto);

    const TWhiteListImportResult &Result() const { return m_result; }
    QString Error() const { return m_error; }
    // The error as the window shows it: "无法读取文件 \"" + path + "\": " + cause.
    QString Message() const { return m_message; }

    // For a download to a display board: a usable row whose plate the board cannot store
    // (TCardRules: more than 10 GBK bytes, begins with "00", not GBK) is not downloaded: it
    // leaves the download lines and becomes a problem, in row order with the others. The
    // camera entries stay as they are (cameras store longer plates).
    static void LimitToBoard(TWhiteListImportResult *result);

    // The rules above on a sheet that was read already; "now" decides the far end dates.
    static TWhiteListImportResult Build(const TSheetGrid &grid, const QDateTime &now);

private:
    TWhiteListImportResult m_result;
    QString m_error;
    QString m_message;
};
