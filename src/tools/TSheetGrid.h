#pragma once

#include <QString>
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
};
