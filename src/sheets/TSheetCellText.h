#pragma once

#include <QByteArrayView>
#include <QDate>
#include <QString>

// How the workbook readers show a cell as text: numbers in plain notation, date cells as
// yyyy-MM-dd with " hh:mm:ss" when they hold a time of day (as TDateText reads them back).
// Stateless; any thread. Every range is checked before any arithmetic, so no value of a
// damaged or hostile file overflows.
class TSheetCellText final
{
public:
    // The longest cell text kept (a plate or a date needs a few dozen characters): longer texts
    // are cut there, and the readers stop collecting a cell's bytes beyond MaxBytes, so that a
    // cell of a hostile file (a repeat count in the billions, a megabyte of text) costs no more.
    static constexpr qsizetype MaxChars = 256;
    static constexpr qsizetype MaxBytes = MaxChars * 8; // UTF-8, or an escape of 7 per character

    // UTF-8 text as a cell shows it: at most MaxChars characters (never half a surrogate pair).
    static QString FromUtf8(QByteArrayView utf8);
    // The text cut to MaxChars characters.
    static QString Cut(QString text);
    // A text of an .xlsx cell with its escapes "_xHHHH_" (a UTF-16 code unit in hexadecimal;
    // "_x005F_" is "_") decoded; anything else, including a malformed escape, stays as it is.
    static QString DecodeEscapes(const QString &text);

    // 12345, 0.5, 1e+20; NaN and infinities as "nan", "inf".
    static QString Number(double value);
    // The date (and time) a serial day number stands for, counted from origin (1899-12-30 in
    // most workbooks, 1904-01-01 in some); a serial outside year 1 to 9999, negative, or not a
    // number, is shown as a number.
    static QString Serial(double serial, const QDate &origin);
    // yyyy-MM-dd[ hh:mm:ss]; secOfDay 0 to 86399.
    static QString DateTime(const QDate &date, int secOfDay);
    // An ISO 8601 date or date-time ("2021-05-18", "2021-05-18T08:30:00.5"); an empty text when
    // it is not one (a year outside 1 to 9999, a time field out of range).
    static QString IsoDateTime(QStringView text);

    // A number format shows a date when its code has a year or day part outside quoted text
    // and bracketed sections (yyyy-mm-dd, d/m/yy, [$-804]yyyy"年"m"月"d"日").
    static bool IsDateFormatCode(const QString &code);
    // The built-in number formats of workbooks that show dates (and date-times).
    static bool IsBuiltinDateFormat(qint64 id);
};
