/*
 * Turns the first worksheet of an .xls workbook into a grid of its first three columns. Read
 * checks the workbook's directory, hands the path to a separate helper process, collects what that
 * prints under a time and a size limit, and unpacks it with Decode. Encode writes the byte layout
 * that Decode takes apart, so the two must change together. ReadHere does the parsing in the
 * calling process: it tries the BIFF8 reader first and falls back to libfreexl only when that one
 * reports another kind of workbook.
 */
#include "sheets/TXlsSheetReader.h"

#include "sheets/TSheetCellText.h"
#include "sheets/TSheetFile.h"
#include "sheets/TXlsBiffReader.h"

#include <QDataStream>
#include <QHash>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <cmath>
#include <vector>
#include <freexl.h>

namespace {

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

// Reads four bytes, lowest first: 00 02 00 00 gives 512. The caller makes sure that at + 3 lies
// within b. Each byte goes through quint8 first, since a char of 0x80 or more could otherwise
// sign-extend and set the higher bits.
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
    // The compound file's header takes 512 bytes. The last header field read below, slot 108 of
    // the table list, ends at byte 76 + 108 * 4 + 3 = 511, so this one check covers every header
    // read.
    if (file.size() < 512)
        return true;
    // The sector size is stored as a power of two: 9 means 512 bytes, 12 means 4096.
    const int shift = static_cast<quint8>(file[30]) | static_cast<quint8>(file[31]) << 8;
    if (shift != 9 && shift != 12)
        return true;
    const qsizetype sector = qsizetype(1) << shift;
    // Sector 0 follows the header, which fills one sector: with 512-byte sectors, id 3 starts at
    // byte 2048. The sum is done in 64 bits so that a large id cannot wrap, and -1 means that the
    // sector does not lie wholly within the file.
    auto offsetOf = [&](quint32 id) -> qsizetype {
        const qint64 at = (static_cast<qint64>(id) + 1) * sector;
        return at + sector <= file.size() ? static_cast<qsizetype>(at) : -1;
    };
    // The allocation table, from the sectors the header lists (enough for files up to ~7 MB
    // with 512-byte sectors; beyond, the walk below stops where it loses the chain).
    std::vector<quint32> fat;
    for (int i = 0; i < 109; ++i) {
        const quint32 id = Le32(file, 76 + i * 4);
        // Values from 0xFFFFFFFA up are markers, not sector numbers; the first one ends the list.
        if (id >= 0xFFFFFFFAu)
            break;
        const qsizetype at = offsetOf(id);
        if (at < 0)
            return true;
        for (qsizetype k = 0; k < sector; k += 4)
            fat.push_back(Le32(file, at + k));
    }
    quint32 id = Le32(file, 48);
    // Follows the directory's chain from its first sector. A chain without a loop cannot have more
    // links than the table has entries, so the step count ends one that runs in a circle.
    for (size_t steps = 0; id < 0xFFFFFFFAu && steps <= fat.size(); ++steps) {
        const qsizetype at = offsetOf(id);
        if (at < 0)
            return true;
        // Directory entries are 128 bytes each, so a 512-byte sector holds four. The name's length
        // in bytes stands at offset 64 and the entry's type at 66.
        for (qsizetype entry = at; entry < at + sector; entry += 128) {
            const int type = static_cast<quint8>(file[entry + 66]);
            const int length = static_cast<quint8>(file[entry + 64]) |
                               static_cast<quint8>(file[entry + 65]) << 8;
            // Types 1, 2 and 5 are storage, stream and root; other entries are unused and their
            // length is ignored. Names are UTF-16, so a length of 65 is refused as odd and 66 as
            // too long.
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

// Returns true only when the helper ended normally, its answer decoded, and the answer itself
// reports success. The grid is written only in that case; otherwise error holds a cause.
bool TXlsSheetReader::Read(const QString &path, TSheetGrid *grid, QString *error)
{
    {
        // Read whole (plain reads, never a mapping: the file may be cut short meanwhile).
        TSheetFile file(path);
        // Only the directory check needs these bytes. The helper gets the path, so the block ends
        // here and frees them before the process starts.
        QByteArray bytes;
        if (!file.Open(error) || !file.ReadAll(&bytes, error) || !DirectoryNamesFit(bytes, error))
            return false;
    }
    // The environment variable overrides the helper's place. Without it, the link /proc/self/exe
    // is resolved to the program's real directory, whatever the working directory is.
    QString helper = QString::fromLocal8Bit(qgetenv("KQ_XLSREAD"));
    if (helper.isEmpty())
        helper = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath() +
                 QStringLiteral("/kq_xlsread");
    if (!QFileInfo(helper).isExecutable()) {
        *error = QStringLiteral("the .xls reader kq_xlsread is not installed beside the program");
        return false;
    }
    QProcess process;
    // Only standard output carries the answer. Keeping the error channel apart stops stray
    // messages from mixing into the binary stream.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(helper, {path});
    QByteArray answer;
    // The 60 seconds start before the launch, so time spent waiting for the start counts against
    // them.
    QDeadlineTimer deadline(60000);
    if (!process.waitForStarted(10000)) {
        *error = QStringLiteral("the .xls reader did not start (%1)").arg(process.errorString());
        return false;
    }
    // Drained as it comes, so that a big sheet never fills the pipe; no more than an answer
    // for the largest sheet can take is kept.
    while (process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        // Returns on new data or after 100 ms, so the deadline and the process state are looked at
        // again even while the helper is silent. A timeout here is normal, and the result is
        // ignored.
        process.waitForReadyRead(100);
        answer += process.readAllStandardOutput();
        if (answer.size() > MaxAnswerBytes) {
            process.kill();
            // Lets the killed process be collected before the QProcess object is destroyed.
            process.waitForFinished(5000);
            *error = QStringLiteral("the .xls reader's answer is larger than %1 MiB")
                         .arg(MaxAnswerBytes / 1024 / 1024);
            return false;
        }
    }
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
        *error = QStringLiteral("the .xls reader took too long on this workbook");
        return false;
    }
    // Output may arrive between the last read in the loop and the exit. It is added here, and the
    // size limit has to be tested once more.
    answer += process.readAllStandardOutput();
    if (answer.size() > MaxAnswerBytes) {
        *error = QStringLiteral("the .xls reader's answer is larger than %1 MiB")
                     .arg(MaxAnswerBytes / 1024 / 1024);
        return false;
    }
    bool ok = false;
    // Decode runs only after a normal exit with code 0. Its false means that the bytes do not form
    // an answer; a read that failed in an orderly way decodes well, leaves ok false and brings its
    // own cause in error.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 ||
        !Decode(answer, &ok, grid, error)) {
        *error = QStringLiteral("the .xls reader stopped on damaged data in this workbook");
        return false;
    }
    return ok;
}

// Writes a tag, the verdict, the cause, the first row, the distinct texts, the row count and then
// three numbers per row. A row "A", "", "A" becomes the texts "" and "A" and the cells 1, 0, 1.
// Both ends use QDataStream's default version, so they must agree on it.
QByteArray TXlsSheetReader::Encode(bool ok, const TSheetGrid &grid, const QString &error)
{
    // Each distinct text once; cells name it by its number (0: the empty text).
    QHash<QString, qint32> numbers;
    // The empty text is always present, so the count is never 0, and Decode refuses an answer
    // where it is. Null and empty strings compare equal, so both become number 0.
    QList<QString> texts{QString()};
    numbers.insert(QString(), 0);
    std::vector<qint32> cells;
    cells.reserve(grid.rows.size() * 3);
    for (const auto &row : grid.rows)
        for (const QString &text : row) {
            auto it = numbers.constFind(text);
            if (it == numbers.constEnd()) {
                it = numbers.insert(text, static_cast<qint32>(texts.size()));
                texts.append(text);
            }
            cells.push_back(*it);
        }
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << QByteArray("kq_xlsread 2") << ok << error << qint32(grid.firstRow)
        << quint32(texts.size());
    for (const QString &text : std::as_const(texts))
        out << text;
    out << quint32(grid.rows.size());
    for (const qint32 cell : cells)
        out << cell;
    return bytes;
}

// Returns false for bytes that are not a well-formed answer, and then ok may already have been
// overwritten. On true, ok tells whether the read succeeded: either grid or error is set, never
// both.
bool TXlsSheetReader::Decode(const QByteArray &bytes, bool *ok, TSheetGrid *grid, QString *error)
{
    QDataStream in(bytes);
    QByteArray magic;
    QString cause;
    qint32 firstRow = 0;
    quint32 count = 0;
    in >> magic >> *ok >> cause >> firstRow >> count;
    // Every text takes 4 bytes at least, every row 12.
    if (in.status() != QDataStream::Ok || magic != "kq_xlsread 2" || count == 0 ||
        count > static_cast<quint64>(bytes.size()) / 4 || firstRow < 0 ||
        firstRow > TSheetGridBuilder::MaxRows)
        return false;
    // The count was held against the answer's size before this allocation: 1000 bytes allow at
    // most 250 texts.
    std::vector<QString> texts(count);
    for (QString &text : texts) {
        in >> text;
        if (in.status() != QDataStream::Ok || text.size() > TSheetCellText::MaxChars)
            return false;
    }
    quint32 rows = 0;
    in >> rows;
    // Three 4-byte cell numbers make 12 bytes a row, so 1200 bytes allow at most 100 rows. Row
    // numbers start at 1, and a grid without rows must carry first row 0; any other pairing is
    // refused.
    if (in.status() != QDataStream::Ok || rows > TSheetGridBuilder::MaxRows ||
        rows > static_cast<quint64>(bytes.size()) / 12 || (rows > 0) != (firstRow > 0))
        return false;
    TSheetGrid result;
    result.firstRow = firstRow;
    result.rows.resize(rows);
    for (auto &row : result.rows)
        for (QString &cell : row) {
            qint32 n = -1;
            in >> n;
            if (in.status() != QDataStream::Ok || n < 0 || static_cast<quint32>(n) >= count)
                return false;
            cell = texts[static_cast<size_t>(n)]; // shared, not copied
        }
    // Left-over bytes mean that the layout was misread, so the whole answer is refused.
    if (!in.atEnd())
        return false;
    if (*ok)
        *grid = std::move(result);
    else
        *error = cause;
    return true;
}

// Returns true for a blank sheet too, with an empty grid.
bool TXlsSheetReader::ReadHere(const QString &path, TSheetGrid *grid, QString *error)
{
    // BIFF8 workbooks by our own reader; the library reads what that one leaves (BIFF5).
    {
        TSheetFile file(path);
        QByteArray bytes;
        if (!file.Open(error) || !file.ReadAll(&bytes, error))
            return false;
        // Damaged ends the read with the cause already in error; the library is not tried on such
        // a workbook. NotBiff8 leaves the block, which frees the bytes before the library opens
        // the path itself.
        switch (TXlsBiffReader::Read(bytes, grid, error)) {
        case TXlsBiffReader::TResult::Done:
            return true;
        case TXlsBiffReader::TResult::Damaged:
            return false;
        case TXlsBiffReader::TResult::NotBiff8:
            break;
        }
    }
    const void *handle = nullptr;
    const QByteArray name = QFile::encodeName(path);
    int rc = freexl_open(name.constData(), &handle);
    // Set up before the result code is looked at, so that every return below closes the workbook.
    // It copies the handle as the open call left it, and a null one is skipped.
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
    // The second call runs only if the first succeeded, so rc holds the code of the one that
    // failed.
    if ((rc = freexl_select_active_worksheet(handle, 0)) != FREEXL_OK ||
        (rc = freexl_worksheet_dimensions(handle, &rows, &cols)) != FREEXL_OK) {
        *error = FreexlError(rc);
        return false;
    }
    // A shared string is one text however many cells show it.
    QHash<const char *, QString> shared;
    // Gives a cell's text as the grid shows it. Returns the library's code, and text is changed
    // only when that is FREEXL_OK.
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
            *text = TSheetCellText::Number(cell.value.double_value);
            break;
        case FREEXL_CELL_SST_TEXT: {
            // The key is the string's address, not its content, so a lookup costs no comparison of
            // texts. This relies on the workbook staying open while the table is in use.
            auto it = shared.constFind(cell.value.text_value);
            if (it == shared.constEnd())
                it = shared.insert(cell.value.text_value,
                                   TSheetCellText::FromUtf8(cell.value.text_value));
            *text = *it;
            break;
        }
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_TIME:
            *text = TSheetCellText::FromUtf8(cell.value.text_value);
            break;
        case FREEXL_CELL_DATETIME: {
            *text = QString::fromUtf8(cell.value.text_value);
            // A date at midnight is shown as a plain date: "2024-03-05 00:00:00" loses its last 9
            // characters and becomes "2024-03-05".
            if (text->endsWith(QStringLiteral(" 00:00:00")))
                text->chop(9);
            break;
        }
        default:
            // The row scan below reuses one string for many cells, so an empty cell must clear it;
            // otherwise the text of an earlier cell would make a blank row look used.
            text->clear();
        }
        return FREEXL_OK;
    };

    TSheetGrid result;
    int first = -1;
    QString text;
    // Looks at all columns, not just the three that are kept: a row with text only in column D
    // still counts as the first one and gives three empty cells.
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
    // Goes up from the bottom to drop trailing blank rows. Row first is known to hold text, so it
    // is not tested again and last falls back to it.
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
    // Rows are counted from 0 here and from 1 in the grid: first 2 and last 5 give firstRow 3 and
    // four rows.
    result.firstRow = first + 1;
    result.rows.resize(static_cast<size_t>(last - first + 1));
    const unsigned short useCols = std::min<unsigned short>(cols, 3);
    // Blank rows in between are kept, so a row's index plus firstRow remains its number in the
    // sheet. With fewer than three columns, the remaining cells stay empty.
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
