/*
 * Picks the reader for a file and brings its result into the form the caller asked for, a grid or
 * a row at a time. Read and ReadRows both go through ReadFile, which looks at the first bytes
 * before it considers the extension. With a sink, text files deliver their rows during ReadFile;
 * workbooks fill a grid, which ReadRows then walks.
 */
#include "sheets/TSheetReader.h"

#include "sheets/TCsvSheetReader.h"
#include "sheets/TOdsSheetReader.h"
#include "sheets/TSheetFile.h"
#include "sheets/TXlsSheetReader.h"
#include "sheets/TXlsxSheetReader.h"

#include <QFileInfo>

bool TSheetReader::Read(const QString &path, TSheetGrid *grid, QString *error,
                        TCsvEncoding encoding)
{
    return ReadFile(path, grid, nullptr, nullptr, error, encoding);
}

bool TSheetReader::ReadRows(const QString &path, const TSheetRowSink &take,
                            QString *encodingName, QString *error, TCsvEncoding encoding)
{
    TSheetGrid grid;
    // Cleared first, so it stays empty for a workbook, whose readers are not given it.
    encodingName->clear();
    if (!ReadFile(path, &grid, &take, encodingName, error, encoding))
        return false;
    // After a text file the grid is empty, as its rows have already gone to take, so nothing is
    // delivered twice.
    for (size_t i = 0; i < grid.rows.size(); ++i)
        if (!take(grid.firstRow + static_cast<int>(i), grid.rows[i]))
            break;
    return true;
}

bool TSheetReader::ReadFile(const QString &path, TSheetGrid *grid, const TSheetRowSink *take,
                            QString *encodingName, QString *error, TCsvEncoding encoding)
{
    // Plain reads, never a mapping: another program may cut the file short while it is read.
    TSheetFile file(path);
    if (!file.Open(error))
        return false;
    const QString suffix = QFileInfo(path).suffix().toLower();
    // In a zip archive the first member's name starts at byte 30; "mimetype" and the 46 characters
    // of the type after it end at byte 84 when there is no extra field, well within 120.
    const QByteArray head = file.Head(120);
    // The signature goes before the extension, so a workbook named .csv is still read as a
    // workbook.
    if (head.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
        return TXlsSheetReader::Read(path, grid, error);
    if (head.startsWith("PK\x03\x04")) {
        // An OpenDocument package names its kind in its first member, "mimetype".
        const bool ods = head.contains("application/vnd.oasis.opendocument.spreadsheet") ||
                         (suffix == QStringLiteral("ods") && !head.contains("[Content_Types].xml"));
        QByteArray bytes;
        if (!file.ReadAll(&bytes, error))
            return false;
        return ods ? TOdsSheetReader::Read(bytes, grid, error)
                   : TXlsxSheetReader::Read(bytes, grid, error);
    }
    if (suffix == QStringLiteral("csv") || suffix == QStringLiteral("txt")) {
        // Read a piece at a time, rows as they are read.
        if (take)
            return TCsvSheetReader::ReadRows(file, *take, error, encoding, encodingName);
        return TCsvSheetReader::Read(file, grid, error, encoding);
    }
    // The extension promises a workbook but neither signature matched, so the cause names that
    // kind instead of calling it unsupported.
    if (suffix == QStringLiteral("xls") || suffix == QStringLiteral("xlsx") ||
        suffix == QStringLiteral("ods"))
        *error = QStringLiteral("not a .%1 workbook (damaged or of another kind)").arg(suffix);
    else
        *error = QStringLiteral("unsupported kind of file (use .xlsx, .xls, .ods or .csv)");
    return false;
}
