#pragma once

#include "sheets/TSheetGrid.h"

#include <QByteArray>
#include <QString>

// Reads a white list saved as delimited text: UTF-8 with or without BOM, UTF-16 with BOM, or
// GBK (GB18030) as a spreadsheet program on a Chinese system writes it. Text without a BOM is
// decoded both as UTF-8 and as GBK, and the decoding under which more rows begin with a valid
// plate (a province character or another plate prefix, after NFKC) wins: a stray byte pair in
// a short UTF-8 list does not turn every plate into GBK mojibake. When both give as many, the
// text is UTF-8 when its multi-byte sequences are mostly valid UTF-8, else GBK. The caller may
// force UTF-8 or GBK instead (TCsvEncoding). The choice is kept in TSheetGrid::encoding. Fields are separated by comma, semicolon or tab, whichever
// occurs most outside quotes in the first non-empty line; fields may be quoted ("" inside
// quotes is one quote; separators and line ends inside quotes belong to the field). Each record
// is one sheet row, numbered from 1; an empty line is an empty row, which costs nothing unless
// a used row follows it; lines beyond row 1,048,576 (the largest sheet) are not read. Only
// columns A to C are decoded into text, each cut to TSheetCellText::MaxChars.
// Stateless; any thread. Errors: false with a one-line cause in *error.
enum class TCsvEncoding { Auto, Utf8, Gbk };

class TCsvSheetReader final
{
public:
    static bool Read(const QByteArray &bytes, TSheetGrid *grid, QString *error,
                     TCsvEncoding encoding = TCsvEncoding::Auto);

    // The bytes as UTF-8 after the encoding rules above (UTF-8 input is handed back as it is);
    // *chosen (when given) names the encoding taken.
    static bool ToUtf8(const QByteArray &bytes, QByteArray *utf8, QString *error,
                       TCsvEncoding encoding = TCsvEncoding::Auto, QString *chosen = nullptr);
    // Rows of the UTF-8 text whose first field looks like a plate.
    static int PlateRows(const QByteArray &utf8);
};
