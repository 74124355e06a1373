#include "sheets/TXlsSheetReader.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <cmath>
#include <vector>
#include <freexl.h>

namespace {

QString NumberText(double value)
{
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(static_cast<qint64>(value));
    return QString::number(value, 'g', 15);
}

QString FreexlError(int code)
{
    switch (code) {
    case FREEXL_FILE_NOT_FOUND:
        return QStringLiteral("the file cannot be opened");
    case FREEXL_INSUFFICIENT_MEMORY:
        return QStringLiteral("not enough memory");
    case FREEXL_BIFF_OBFUSCATED:
        return QStringLiteral("the workbook is protected by a password");
    case FREEXL_INVALID_CHARACTER:
    case FREEXL_UNSUPPORTED_CHARSET:
        return QStringLiteral("the workbook's text encoding cannot be read");
    default:
        return QStringLiteral("not a readable .xls workbook (damaged or of another kind; code %1)")
            .arg(code);
    }
}

quint32 Le32(QByteArrayView b, qsizetype at)
{
    return static_cast<quint32>(static_cast<quint8>(b[at])) |
           static_cast<quint32>(static_cast<quint8>(b[at + 1])) << 8 |
           static_cast<quint32>(static_cast<quint8>(b[at + 2])) << 16 |
           static_cast<quint32>(static_cast<quint8>(b[at + 3])) << 24;
}

// The directory of the compound file around the workbook, checked where libfreexl trusts it:
// the name length of every used entry (at most 64 bytes, even) goes to iconv unchecked, and a
// larger one reads past the library's buffer. False with a cause when an entry breaks it.
// Files whose structure cannot be followed here are left to the library (and its helper).
bool DirectoryNamesFit(QByteArrayView file, QString *error)
{
    if (file.size() < 512)
        return true;
    const int shift = static_cast<quint8>(file[30]) | static_cast<quint8>(file[31]) << 8;
    if (shift != 9 && shift != 12)
        return true;
    const qsizetype sector = qsizetype(1) << shift;
    auto offsetOf = [&](quint32 id) -> qsizetype {
        const qint64 at = (static_cast<qint64>(id) + 1) * sector;
        return at + sector <= file.size() ? static_cast<qsizetype>(at) : -1;
    };
    // The allocation table, from the sectors the header lists (enough for files up to ~7 MB
    // with 512-byte sectors; beyond, the walk below stops where it loses the chain).
    std::vector<quint32> fat;
    for (int i = 0; i < 109; ++i) {
        const quint32 id = Le32(file, 76 + i * 4);
        if (id >= 0xFFFFFFFAu)
            break;
        const qsizetype at = offsetOf(id);
        if (at < 0)
            return true;
        for (qsizetype k = 0; k < sector; k += 4)
            fat.push_back(Le32(file, at + k));
    }
    quint32 id = Le32(file, 48);
    for (size_t steps = 0; id < 0xFFFFFFFAu && steps <= fat.size(); ++steps) {
        const qsizetype at = offsetOf(id);
        if (at < 0)
            return true;
        for (qsizetype entry = at; entry < at + sector; entry += 128) {
            const int type = static_cast<quint8>(file[entry + 66]);
            const int length = static_cast<quint8>(file[entry + 64]) |
                               static_cast<quint8>(file[entry + 65]) << 8;
            if ((type == 1 || type == 2 || type == 5) && (length > 64 || length % 2 != 0)) {
                *error = QStringLiteral("the workbook's directory is damaged (an entry's name "
                                        "length is %1)")
                             .arg(length);
                return false;
            }
        }
        if (id >= fat.size())
            return true;
        id = fat[id];
    }
    return true;
}

} // namespace

bool TXlsSheetReader::Read(const QString &path, TSheetGrid *grid, QString *error)
{
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            *error = file.errorString();
            return false;
        }
        const uchar *mapped = file.size() > 0 ? file.map(0, file.size()) : nullptr;
        const QByteArray copy = mapped ? QByteArray() : file.readAll();
        const QByteArrayView bytes = mapped ? QByteArrayView(mapped, file.size()) : copy;
        if (!DirectoryNamesFit(bytes, error))
            return false;
    }
    QString helper = QString::fromLocal8Bit(qgetenv("KQ_XLSREAD"));
    if (helper.isEmpty())
        helper = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath() +
                 QStringLiteral("/kq_xlsread");
    if (!QFileInfo(helper).isExecutable()) {
        *error = QStringLiteral("the .xls reader kq_xlsread is not installed beside the program");
        return false;
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(helper, {path});
    QByteArray answer;
    QDeadlineTimer deadline(60000);
    if (!process.waitForStarted(10000)) {
        *error = QStringLiteral("the .xls reader did not start (%1)").arg(process.errorString());
        return false;
    }
    // Drained as it comes, so that a big sheet never fills the pipe.
    while (process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        process.waitForReadyRead(100);
        answer += process.readAllStandardOutput();
    }
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
        *error = QStringLiteral("the .xls reader took too long on this workbook");
        return false;
    }
    answer += process.readAllStandardOutput();
    bool ok = false;
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 ||
        !Decode(answer, &ok, grid, error)) {
        *error = QStringLiteral("the .xls reader stopped on damaged data in this workbook");
        return false;
    }
    return ok;
}

QByteArray TXlsSheetReader::Encode(bool ok, const TSheetGrid &grid, const QString &error)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << QByteArray("kq_xlsread 1") << ok << error << qint32(grid.firstRow)
        << quint64(grid.rows.size());
    for (const auto &row : grid.rows)
        out << row[0] << row[1] << row[2];
    return bytes;
}

bool TXlsSheetReader::Decode(const QByteArray &bytes, bool *ok, TSheetGrid *grid, QString *error)
{
    QDataStream in(bytes);
    QByteArray magic;
    QString cause;
    qint32 firstRow = 0;
    quint64 rows = 0;
    in >> magic >> *ok >> cause >> firstRow >> rows;
    if (in.status() != QDataStream::Ok || magic != "kq_xlsread 1" ||
        rows > static_cast<quint64>(bytes.size()))
        return false;
    TSheetGrid result;
    result.firstRow = firstRow;
    result.rows.resize(static_cast<size_t>(rows));
    for (auto &row : result.rows)
        in >> row[0] >> row[1] >> row[2];
    if (in.status() != QDataStream::Ok || !in.atEnd())
        return false;
    if (*ok)
        *grid = std::move(result);
    else
        *error = cause;
    return true;
}

bool TXlsSheetReader::ReadHere(const QString &path, TSheetGrid *grid, QString *error)
{
    const void *handle = nullptr;
    const QByteArray name = QFile::encodeName(path);
    int rc = freexl_open(name.constData(), &handle);
    struct Closer
    {
        const void *h;
        ~Closer()
        {
            if (h)
                freexl_close(h);
        }
    } closer{handle};
    if (rc != FREEXL_OK) {
        *error = FreexlError(rc);
        return false;
    }
    if (!handle) {
        // The reader refuses some workbooks without an error code (e.g. one holding an empty
        // text cell).
        *error = QStringLiteral(
            "the .xls reader cannot take this workbook (damaged, or a form it does not "
            "support; save it as .xlsx or .csv)");
        return false;
    }
    unsigned int password = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &password) == FREEXL_OK &&
        password == FREEXL_BIFF_OBFUSCATED) {
        *error = FreexlError(FREEXL_BIFF_OBFUSCATED);
        return false;
    }
    unsigned int sheets = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheets == 0) {
        *error = QStringLiteral("the workbook has no worksheet");
        return false;
    }
    unsigned int rows = 0;
    unsigned short cols = 0;
    if ((rc = freexl_select_active_worksheet(handle, 0)) != FREEXL_OK ||
        (rc = freexl_worksheet_dimensions(handle, &rows, &cols)) != FREEXL_OK) {
        *error = FreexlError(rc);
        return false;
    }
    auto cellText = [&](unsigned int row, unsigned short col, QString *text) -> int {
        FreeXL_CellValue cell;
        const int r = freexl_get_cell_value(handle, row, col, &cell);
        if (r != FREEXL_OK)
            return r;
        switch (cell.type) {
        case FREEXL_CELL_INT:
            *text = QString::number(cell.value.int_value);
            break;
        case FREEXL_CELL_DOUBLE:
            *text = NumberText(cell.value.double_value);
            break;
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_TIME:
            *text = QString::fromUtf8(cell.value.text_value);
            break;
        case FREEXL_CELL_DATETIME: {
            *text = QString::fromUtf8(cell.value.text_value);
            if (text->endsWith(QStringLiteral(" 00:00:00")))
                text->chop(9);
            break;
        }
        default:
            text->clear();
        }
        return FREEXL_OK;
    };

    TSheetGrid result;
    int first = -1;
    QString text;
    for (unsigned int row = 0; row < rows && first < 0; ++row)
        for (unsigned short col = 0; col < cols; ++col) {
            if ((rc = cellText(row, col, &text)) != FREEXL_OK) {
                *error = FreexlError(rc);
                return false;
            }
            if (!text.isEmpty()) {
                first = static_cast<int>(row);
                break;
            }
        }
    if (first < 0) {
        *grid = result;
        return true;
    }
    // The last row that holds anything.
    int last = first;
    for (int row = static_cast<int>(rows) - 1; row > first; --row) {
        bool used = false;
        for (unsigned short col = 0; col < cols && !used; ++col) {
            if ((rc = cellText(static_cast<unsigned int>(row), col, &text)) != FREEXL_OK) {
                *error = FreexlError(rc);
                return false;
            }
            used = !text.isEmpty();
        }
        if (used) {
            last = row;
            break;
        }
    }
    result.firstRow = first + 1;
    result.rows.resize(static_cast<size_t>(last - first + 1));
    const unsigned short useCols = std::min<unsigned short>(cols, 3);
    for (int row = first; row <= last; ++row)
        for (unsigned short col = 0; col < useCols; ++col) {
            if ((rc = cellText(static_cast<unsigned int>(row), col,
                               &result.rows[static_cast<size_t>(row - first)][col])) != FREEXL_OK) {
                *error = FreexlError(rc);
                return false;
            }
        }
    *grid = std::move(result);
    return true;
}
