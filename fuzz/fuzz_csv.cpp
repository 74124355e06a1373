// The .csv reader: delimited text in any of its encodings read into the sheet grid.
#include "sheets/TCsvSheetReader.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    TSheetGrid grid;
    QString error;
    (void)TCsvSheetReader::Read(bytes, &grid, &error);
    QByteArray utf8;
    (void)TCsvSheetReader::ToUtf8(bytes, &utf8, &error);
    return 0;
}
