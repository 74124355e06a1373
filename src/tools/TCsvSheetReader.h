#pragma once

#include "tools/TSheetGrid.h"

#include <QByteArray>
#include <QString>

// Reads a white list saved as delimited text: UTF-8 with or without BOM, UTF-16 with BOM, or
// GBK (GB18030) when the bytes are not valid UTF-8, as a spreadsheet program on a Chinese
// system writes them. Fields are separated by comma, semicolon or tab, whichever occurs most
// outside quotes in the first non-empty line; fields may be quoted ("" inside quotes is one
// quote; separators and line ends inside quotes belong to the field). Each record is one sheet
// row, numbered from 1; an empty line is an empty row.
// Stateless; any thread. Errors: false with a one-line cause in *error.
class TCsvSheetReader final
{
public:
    static bool Read(const QByteArray &bytes, TSheetGrid *grid, QString *error);

    // The text of the bytes after the encoding rules above.
    static bool Decode(const QByteArray &bytes, QString *text, QString *error);
};
