#pragma once

#include "sheets/TSheetGrid.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <functional>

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

// Takes a used row of a sheet as a reader meets it, in order: its sheet row number (1-based)
// and the texts of columns A to C (empty where the row has none); false stops the reading.
using TSheetRowSink = std::function<bool(int row, const std::array<QString, 3> &cells)>;

// The bytes of a text in order, a piece at a time: a file (TSheetFile) or bytes in memory.
class TCsvInput
{
public:
    virtual ~TCsvInput() = default;
    // Appends the next bytes to *to: want of them or more, all that are left when fewer are;
    // *end tells whether the text ends with them. False with a cause in *error when the bytes
    // cannot be read (nothing appended then).
    virtual bool Read(qsizetype want, QByteArray *to, bool *end, QString *error) = 0;
    // Back to the first byte.
    virtual bool Rewind(QString *error) = 0;
    // The bytes the reader asks for at a time (more for a row longer than that).
    virtual qsizetype PieceBytes() const { return 256 * 1024; }
};

// Bytes in memory as a TCsvInput: all of them at once (shared, not copied), or, with a piece
// size, as a file hands them out, want bytes at a time.
class TCsvBytesInput final : public TCsvInput
{
public:
    explicit TCsvBytesInput(const QByteArray &bytes, qsizetype piece = 0)
        : m_bytes(bytes), m_piece(piece)
    {
    }
    bool Read(qsizetype want, QByteArray *to, bool *end, QString *error) override;
    bool Rewind(QString *error) override;
    qsizetype PieceBytes() const override
    {
        return m_piece > 0 ? m_piece : TCsvInput::PieceBytes();
    }

private:
    const QByteArray &m_bytes;
    qsizetype m_piece;
    qsizetype m_at = 0;
};

class TCsvSheetReader final
{
public:
    static bool Read(const QByteArray &bytes, TSheetGrid *grid, QString *error,
                     TCsvEncoding encoding = TCsvEncoding::Auto);
    static bool Read(TCsvInput &input, TSheetGrid *grid, QString *error,
                     TCsvEncoding encoding = TCsvEncoding::Auto);
    // The same reading, row by row: each used row (one with a non-empty field, in any column)
    // goes to take as it is read, and nothing else is kept; blank rows are the gaps between
    // the row numbers. *chosen (when given) names the encoding taken. True when the text was
    // read (to its end or until take said stop).
    static bool ReadRows(const QByteArray &bytes, const TSheetRowSink &take, QString *error,
                         TCsvEncoding encoding = TCsvEncoding::Auto, QString *chosen = nullptr);
    // The same from an input read twice, 256 KiB at a time: once to choose the encoding (and to
    // find binary data or text that does not decode, before any row is taken), once for the
    // rows. Only a piece of the text and what a row needs of the piece before are held, so a
    // big file does not stay in memory beside the rows read from it; a cause of the input
    // (e.g. a file that changed) ends the reading.
    static bool ReadRows(TCsvInput &input, const TSheetRowSink &take, QString *error,
                         TCsvEncoding encoding = TCsvEncoding::Auto, QString *chosen = nullptr);

    // The bytes as UTF-8 after the encoding rules above (UTF-8 input is handed back as it is,
    // without its byte order mark; *utf8 may then share the storage of bytes, so keep bytes
    // while *utf8 is used); *chosen (when given) names the encoding taken.
    static bool ToUtf8(const QByteArray &bytes, QByteArray *utf8, QString *error,
                       TCsvEncoding encoding = TCsvEncoding::Auto, QString *chosen = nullptr);
    // Rows of the UTF-8 text whose first field looks like a plate.
    static int PlateRows(const QByteArray &utf8);
};
