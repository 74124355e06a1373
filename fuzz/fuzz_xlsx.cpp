// The .xlsx reader: a package in memory read into the sheet grid.
#include "sheets/TXlsxSheetReader.h"

#include <QByteArrayView>
#include <QString>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    TSheetGrid grid;
    QString error;
    (void)TXlsxSheetReader::Read(QByteArrayView(data, static_cast<qsizetype>(size)), &grid, &error);
    return 0;
}
