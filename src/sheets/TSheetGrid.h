#pragma once

#include "sheets/TSheetCellText.h"

#include <QString>
#include <algorithm>
#include <array>
#include <vector>

// The part of a worksheet the white list import needs: the rows from the sheet's first used
// row down to its last used row, and of each the texts of columns A, B and C as the cells show
// them (numbers in plain notation, date cells as yyyy-MM-dd[ hh:mm:ss]). A plain value.
struct TSheetGrid final
{
    // Sheet row number (1-based, as a spreadsheet program shows it) of rows[0]; 0 when the
    // sheet has no used row.
    int firstRow = 0;
    std::vector<std::array<QString, 3>> rows;
    // How a text file was decoded ("UTF-8", "GBK", "UTF-16"); empty for workbooks.
    QString encoding;
};

// Collects the cells of a sheet as a reader meets them (in any order) into a TSheetGrid: every
// non-empty cell marks its row used; only columns A to C are kept, each cut to
// TSheetCellText::MaxChars. Rows and columns are
// 0-based here. Not thread-safe.
class TSheetGridBuilder final
{
public:
    // The largest sheet a workbook program makes.
    static constexpr qint64 MaxRows = 1048576;
    static constexpr qint64 MaxColumns = 16384;

    void Put(qint64 row, qint64 column, QString text)
    {
        if (text.isEmpty() || row < 0 || row >= MaxRows || column < 0)
            return;
        if (m_first < 0 || row < m_first)
            m_first = row;
        if (row > m_last)
            m_last = row;
        if (column > 2)
            return;
        if (static_cast<size_t>(row) >= m_rows.size())
            m_rows.resize(static_cast<size_t>(row) + 1);
        m_rows[static_cast<size_t>(row)][static_cast<size_t>(column)] =
            TSheetCellText::Cut(std::move(text));
    }

    TSheetGrid Take()
    {
        TSheetGrid grid;
        if (m_first < 0)
            return grid;
        grid.firstRow = static_cast<int>(m_first) + 1;
        grid.rows.resize(static_cast<size_t>(m_last - m_first + 1));
        for (qint64 r = m_first; r <= m_last && static_cast<size_t>(r) < m_rows.size(); ++r)
            grid.rows[static_cast<size_t>(r - m_first)] = std::move(m_rows[static_cast<size_t>(r)]);
        m_rows.clear();
        m_first = m_last = -1;
        return grid;
    }

private:
    std::vector<std::array<QString, 3>> m_rows;
    qint64 m_first = -1;
    qint64 m_last = -1;
};

// A cell of columns A to C that shows a shared string of a workbook (0-based row and column),
// noted while the sheet is read and resolved once the strings are known.
struct TSharedCell final
{
    quint32 row;
    quint32 column;
    quint32 index;
};

// Of the notes for one cell the last one wins (a cell written again replaces the earlier one);
// the cells end in row and column order.
inline void KeepLastPerCell(std::vector<TSharedCell> *cells)
{
    std::stable_sort(cells->begin(), cells->end(), [](const TSharedCell &a, const TSharedCell &b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    });
    std::vector<TSharedCell> kept;
    kept.reserve(cells->size());
    for (size_t i = 0; i < cells->size(); ++i)
        if (i + 1 == cells->size() || (*cells)[i + 1].row != (*cells)[i].row ||
            (*cells)[i + 1].column != (*cells)[i].column)
            kept.push_back((*cells)[i]);
    *cells = std::move(kept);
}
