// kq_xlsread FILE: reads the first worksheet of an .xls workbook and writes it to stdout in the
// form TXlsSheetReader::Decode takes. Run by TXlsSheetReader::Read, so that what libfreexl does
// on a damaged workbook stays in this process.
#include "sheets/TXlsSheetReader.h"

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fputs("usage: kq_xlsread FILE\n", stderr);
        return 2;
    }
    TSheetGrid grid;
    QString error;
    const bool ok = TXlsSheetReader::ReadHere(QString::fromLocal8Bit(argv[1]), &grid, &error);
    const QByteArray answer = TXlsSheetReader::Encode(ok, grid, error);
    return std::fwrite(answer.constData(), 1, static_cast<size_t>(answer.size()), stdout) ==
                       static_cast<size_t>(answer.size()) &&
                   std::fflush(stdout) == 0
               ? 0
               : 1;
}
