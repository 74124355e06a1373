#include "sheets/TSheetReader.h"

#include "sheets/TCsvSheetReader.h"
#include "sheets/TOdsSheetReader.h"
#include "sheets/TXlsSheetReader.h"
#include "sheets/TXlsxSheetReader.h"

#include <QFile>
#include <QFileInfo>

namespace {

// Larger white list files are refused rather than read into memory.
constexpr qint64 kMaxFileBytes = 256LL * 1024 * 1024;

} // namespace

bool TSheetReader::Read(const QString &path, TSheetGrid *grid, QString *error,
                        TCsvEncoding encoding)
{
    return ReadFile(path, grid, nullptr, nullptr, error, encoding);
}

bool TSheetReader::ReadRows(const QString &path, const TSheetRowSink &take,
                            QString *encodingName, QString *error, TCsvEncoding encoding)
{
    TSheetGrid grid;
    encodingName->clear();
    if (!ReadFile(path, &grid, &take, encodingName, error, encoding))
        return false;
    for (size_t i = 0; i < grid.rows.size(); ++i)
        if (!take(grid.firstRow + static_cast<int>(i), grid.rows[i]))
            break;
    return true;
}

bool TSheetReader::ReadFile(const QString &path, TSheetGrid *grid, const TSheetRowSink *take,
                            QString *encodingName, QString *error, TCsvEncoding encoding)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return false;
    }
    if (file.size() > kMaxFileBytes) {
        *error = QStringLiteral("the file is larger than %1 MiB").arg(kMaxFileBytes / 1024 / 1024);
        return false;
    }
    const QString suffix = QFileInfo(path).suffix().toLower();
    const QByteArray head = file.peek(120);
    if (head.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) {
        file.close();
        return TXlsSheetReader::Read(path, grid, error);
    }
    if (head.startsWith("PK\x03\x04")) {
        // An OpenDocument package names its kind in its first member, "mimetype".
        const bool ods = head.contains("application/vnd.oasis.opendocument.spreadsheet") ||
                         (suffix == QStringLiteral("ods") && !head.contains("[Content_Types].xml"));
        QByteArray copy;
        QByteArrayView bytes;
        if (const uchar *mapped = file.map(0, file.size()))
            bytes = QByteArrayView(mapped, file.size());
        else
            bytes = copy = file.readAll();
        return ods ? TOdsSheetReader::Read(bytes, grid, error)
                   : TXlsxSheetReader::Read(bytes, grid, error);
    }
    if (suffix == QStringLiteral("csv") || suffix == QStringLiteral("txt")) {
        if (take && file.size() > 0) {
            // Read through a mapping whose pages the reader gives back as it goes.
            if (const uchar *mapped = file.map(0, file.size()))
                return TCsvSheetReader::ReadRows(
                    QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), file.size()),
                    *take, error, encoding, encodingName, true);
        }
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            *error = file.errorString();
            return false;
        }
        if (take)
            return TCsvSheetReader::ReadRows(bytes, *take, error, encoding, encodingName);
        return TCsvSheetReader::Read(bytes, grid, error, encoding);
    }
    if (suffix == QStringLiteral("xls") || suffix == QStringLiteral("xlsx") ||
        suffix == QStringLiteral("ods"))
        *error = QStringLiteral("not a .%1 workbook (damaged or of another kind)").arg(suffix);
    else
        *error = QStringLiteral("unsupported kind of file (use .xlsx, .xls, .ods or .csv)");
    return false;
}
