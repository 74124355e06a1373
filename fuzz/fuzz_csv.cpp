// The .csv reader: delimited text in any of its encodings read into the sheet grid, and the same
// bytes read in pieces of a few bytes (as a file is read, in smaller pieces), which must give
// the same rows, encoding and cause.
#include "sheets/TCsvSheetReader.h"

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    TSheetGrid grid;
    QString error;
    const bool ok = TCsvSheetReader::Read(bytes, &grid, &error);
    QByteArray utf8;
    QString ignored;
    (void)TCsvSheetReader::ToUtf8(bytes, &utf8, &ignored);

    // The same in pieces of 1 to 8 bytes.
    TCsvBytesInput input(bytes, size > 0 ? 1 + data[size - 1] % 8 : 1);
    std::vector<std::array<QString, 3>> rows;
    int firstRow = 0;
    QString chosen, piecesError;
    const bool piecesOk = TCsvSheetReader::ReadRows(
        input,
        [&](int row, const std::array<QString, 3> &cells) {
            if (firstRow == 0)
                firstRow = row;
            rows.resize(static_cast<size_t>(row - firstRow));
            rows.push_back(cells);
            return true;
        },
        &piecesError, TCsvEncoding::Auto, &chosen);
    if (piecesOk != ok || (ok ? chosen != grid.encoding || firstRow != grid.firstRow ||
                                    rows != grid.rows
                              : piecesError != error || !rows.empty()))
        __builtin_trap();
    return 0;
}
